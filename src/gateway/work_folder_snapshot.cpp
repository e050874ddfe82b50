/*
 * Records every entry under a folder at construction, by its path relative to that folder, with
 * the device, inode, type and change time that lstat gives. Changes lists the folder again and
 * compares each entry now present with that record. Entries removed since then are not reported.
 * RemoveChanges works from a fresh call to Changes, so it judges what to remove at the moment it
 * runs.
 */
#include "gateway/work_folder_snapshot.h"

#include "utils/utils.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

WorkFolderSnapshot::WorkFolderSnapshot(QString const& folder) : m_folder(folder)
{
  // An empty relative path stands for the folder itself.
  Record(QString());
}

bool WorkFolderSnapshot::Read(QString const& path, Identity& identity)
{
  struct stat status;
  if (lstat(QFile::encodeName(path).constData(), &status) != 0)
    return false;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.type = status.st_mode & S_IFMT;
  identity.changeSeconds = status.st_ctim.tv_sec;
  identity.changeNanoseconds = status.st_ctim.tv_nsec;
  return true;
}

QStringList WorkFolderSnapshot::Names(QString const& folder)
{
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString WorkFolderSnapshot::AbsolutePath(QString const& relative) const
{
  return relative.isEmpty() ? m_folder : m_folder + "/" + relative;
}

void WorkFolderSnapshot::Record(QString const& relativeFolder)
{
  for (QString const& name : Names(AbsolutePath(relativeFolder))) {
    QString const relative = relativeFolder.isEmpty() ? name : relativeFolder + "/" + name;
    Identity identity;
    if (!Read(AbsolutePath(relative), identity))
      continue;
    m_entries.insert(relative, identity);
    // lstat gives a link its own type, so a link to a folder is never descended into.
    if (identity.type == S_IFDIR)
      Record(relative);
  }
}

void WorkFolderSnapshot::CollectChanges(QString const& relativeFolder, QStringList& changes) const
{
  for (QString const& name : Names(AbsolutePath(relativeFolder))) {
    QString const relative = relativeFolder.isEmpty() ? name : relativeFolder + "/" + name;
    Identity now;
    if (!Read(AbsolutePath(relative), now))
      continue;
    auto const before = m_entries.constFind(relative);
    // An entry with the same name but another device, inode or type counts as replaced and is
    // reported whole, even when it is a folder.
    bool const stood = before != m_entries.constEnd() && before->device == now.device && before->inode == now.inode &&
                       before->type == now.type;
    // What a folder holds changes its change time; what it holds is looked at one by one.
    if (stood && now.type == S_IFDIR) {
      CollectChanges(relative, changes);
      continue;
    }
    // Example: a file rewritten in place keeps its inode, but its change time moves, so it is
    // reported.
    if (stood && before->changeSeconds == now.changeSeconds && before->changeNanoseconds == now.changeNanoseconds)
      continue;
    changes << AbsolutePath(relative);
  }
}

QStringList WorkFolderSnapshot::Changes() const
{
  QStringList changes;
  CollectChanges(QString(), changes);
  return changes;
}

void WorkFolderSnapshot::RemoveChanges() const
{
  for (QString const& path : Changes()) {
    Identity identity;
    // A folder goes with all it holds; anything else, a link included, goes as a single entry.
    if (Read(path, identity) && identity.type == S_IFDIR)
      CLASS_UTILS::RemoveDir(path);
    else
      QFile::remove(path);
  }
}
