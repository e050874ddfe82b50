#include "utils/archive_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveTree
{

namespace
{

QByteArray LinkText(QString const& path)
{
  QByteArray const name = QFile::encodeName(path);
  QByteArray target(PATH_MAX, '\0');
  ssize_t const size = readlink(name.constData(), target.data(), static_cast<size_t>(target.size()));
  return size > 0 && size < target.size() ? target.left(static_cast<int>(size)) : QByteArray();
}

// The absolute path the system reaches for that absolute path, link by link, with a tail that
// does not exist yet appended as it stands. Empty when that cannot be told: a loop of links,
// an unreadable link, or ".." after a missing component (it depends on what is made there).
QString WhereThePathLeads(QString const& path)
{
  constexpr int kMaximumLinks = 40; // the system's own bound
  QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString reached; // no link in it; empty is the root
  bool missing = false;
  int links = 0;
  while (!pending.isEmpty()) {
    QString const part = pending.takeFirst();
    if (part == QLatin1String("."))
      continue;
    if (part == QLatin1String("..")) {
      if (missing)
        return QString();
      reached = reached.left(qMax(0, reached.lastIndexOf(QLatin1Char('/'))));
      continue;
    }
    QString const next = reached + "/" + part;
    struct stat status;
    if (missing || lstat(QFile::encodeName(next).constData(), &status) != 0) {
      missing = true;
      reached = next;
      continue;
    }
    if (!S_ISLNK(status.st_mode)) {
      reached = next;
      continue;
    }
    QByteArray const target = LinkText(next);
    if (target.isEmpty() || ++links > kMaximumLinks)
      return QString();
    pending = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    if (target.startsWith('/'))
      reached.clear();
  }
  return reached.isEmpty() ? QStringLiteral("/") : reached;
}

} // namespace

bool LeadsInside(QString const& path, QString const& root)
{
  QString const target = WhereThePathLeads(path);
  return !target.isEmpty() && !root.isEmpty() && (target == root || target.startsWith(root + "/"));
}

namespace
{

// Walks each start (judged itself when `startsJudged`) and everything below it, links
// never followed; the path of the entry refused, or empty.
QString SweepFrom(QString const& folder, QStringList const& starts, bool startsJudged, Policy const& policy)
{
  QString const root = policy.links == Links::KeptWhenInside ? QFileInfo(folder).canonicalFilePath() : QString();
  QStringList unsafe;
  // True to go on.
  auto const judge = [&](QString const& path, QString& refused) {
    QFileInfo const entry(path);
    bool const safe = entry.isSymLink()
                          ? policy.links == Links::KeptWhenInside && LeadsInside(entry.absoluteFilePath(), root)
                          : entry.isFile() || entry.isDir();
    if (safe)
      return true;
    if (policy.unsafe == Unsafe::Refused) {
      refused = path;
      return false;
    }
    unsafe << path;
    return true;
  };
  QString refused;
  for (QString const& start : starts) {
    if (startsJudged && !judge(start, refused))
      return refused;
    if (startsJudged && (QFileInfo(start).isSymLink() || !QFileInfo(start).isDir()))
      continue;
    QDirIterator entries(start, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
      if (!judge(entries.next(), refused))
        return refused;
  }
  // Removed once the walk is over, so the iterator never meets a hole.
  for (QString const& path : unsafe)
    QFile::remove(path);
  return QString();
}

} // namespace

QString Sweep(QString const& folder, Policy const& policy)
{
  return SweepFrom(folder, {folder}, false, policy);
}

QString SweepEntries(QString const& folder, QStringList const& entries, Policy const& policy)
{
  return SweepFrom(folder, entries, true, policy);
}

} // namespace ArchiveTree
