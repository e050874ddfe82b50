#include "utils/archive_tree.h"

#include "utils/safe_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ArchiveTree
{

bool LeadsInside(QString const& path, QString const& root)
{
  QString const target = SafeNames::ResolvedPath(path);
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
