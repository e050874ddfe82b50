#include "utils/safe_names.h"

#include <QDir>
#include <QFileInfo>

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
// The canonical form when the path exists, otherwise the canonical form of its nearest
// existing ancestor with the remaining components appended.
QString resolved(QString const& path)
{
  QString const clean = QDir::cleanPath(QDir(path).absolutePath());
  QString existing = clean;
  QString rest;
  while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
    int const slash = existing.lastIndexOf('/');
    if (slash < 0)
      return clean;
    rest = existing.mid(slash) + rest;
    existing = existing.left(slash);
  }
  QString const canonical = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
  return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}
} // namespace

bool IsPathInside(QString const& path, QString const& folder)
{
  if (path.isEmpty() || folder.isEmpty())
    return false;
  QString const target = resolved(path);
  QString const base = resolved(folder);
  return target == base || target.startsWith(base.endsWith('/') ? base : base + '/');
}

} // namespace SafeNames
