#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeNames
{

bool IsSafeBareName(QString const& name)
{
  if (name.isEmpty() || name == "." || name == ".." || name.startsWith('-'))
    return false;
  for (int i = 0; i < name.size(); ++i) {
    QChar const c = name.at(i);
    if (c == '/' || c == '\\')
      return false;
    uint codePoint = c.unicode();
    if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
      codePoint = QChar::surrogateToUcs4(c, name.at(i + 1));
      ++i;
    } else if (c.isSurrogate()) {
      // A lone half has no UTF-8 form: two such names could land in one folder.
      return false;
    }
    QChar::Category const category = QChar::category(codePoint);
    if (category == QChar::Other_Control || category == QChar::Other_Format)
      return false;
  }
  return true;
}

bool IsSafeSessionName(QString const& name)
{
  return IsSafeBareName(name) && !name.startsWith('.') && name.toUtf8().size() <= MaxSessionNameBytes;
}

namespace
{

// The system's own bound on the links met in one lookup.
constexpr int kMaxLinkHops = 40;

QByteArray LinkText(QString const& path)
{
  QByteArray target(PATH_MAX, '\0');
  ssize_t const size =
      ::readlink(QFile::encodeName(path).constData(), target.data(), static_cast<size_t>(target.size()));
  return size > 0 && size < target.size() ? target.left(static_cast<int>(size)) : QByteArray();
}

} // namespace

QString ResolvedPath(QString const& path, LastLink lastLink)
{
  if (path.isEmpty() || path.contains(QChar(0)))
    return QString();
  QString const absolute = path.startsWith('/') ? path : QDir::currentPath() + '/' + path;
  QStringList pending = absolute.split('/', Qt::SkipEmptyParts);
  QString reached; // holds no link; empty is the root
  bool missing = false;
  int links = 0;
  while (!pending.isEmpty()) {
    QString const part = pending.takeFirst();
    if (part == "." || part == "..") {
      // Below a missing component they name nothing yet: what they lead to depends on what
      // is made there later.
      if (missing)
        return QString();
      if (part == "..")
        reached.truncate(qMax(0, reached.lastIndexOf('/')));
      continue;
    }
    QString const next = reached + '/' + part;
    struct stat status;
    if (missing || ::lstat(QFile::encodeName(next).constData(), &status) != 0) {
      missing = true;
      reached = next;
      continue;
    }
    if (!S_ISLNK(status.st_mode) || (pending.isEmpty() && lastLink == LastLink::Kept)) {
      // A file met before the last component stops the system's lookup: whatever follows
      // it is missing.
      missing = !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode);
      reached = next;
      continue;
    }
    QByteArray const target = LinkText(next);
    if (target.isEmpty() || ++links > kMaxLinkHops)
      return QString();
    pending = QFile::decodeName(target).split('/', Qt::SkipEmptyParts) + pending;
    if (target.startsWith('/'))
      reached.clear();
  }
  return reached.isEmpty() ? QStringLiteral("/") : reached;
}

bool IsPathInside(QString const& path, QString const& folder)
{
  QString const target = ResolvedPath(path);
  QString const base = ResolvedPath(folder);
  if (target.isEmpty() || base.isEmpty())
    return false;
  return target == base || target.startsWith(base.endsWith('/') ? base : base + '/');
}

} // namespace SafeNames
