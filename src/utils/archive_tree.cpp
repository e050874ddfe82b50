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

QString Sweep(QString const& folder, Policy const& policy)
{
  QString const root = policy.links == Links::KeptWhenInside ? QFileInfo(folder).canonicalFilePath() : QString();
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  QStringList unsafe;
  while (entries.hasNext()) {
    QString const path = entries.next();
    QFileInfo const entry(path);
    bool const safe = entry.isSymLink()
                          ? policy.links == Links::KeptWhenInside && LeadsInside(entry.absoluteFilePath(), root)
                          : entry.isFile() || entry.isDir();
    if (safe)
      continue;
    if (policy.unsafe == Unsafe::Refused)
      return path;
    unsafe << path;
  }
  // Removed once the walk is over, so the iterator never meets a hole.
  for (QString const& path : unsafe)
    QFile::remove(path);
  return QString();
}

} // namespace ArchiveTree
