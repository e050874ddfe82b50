/*
 * Folder helpers that list subfolders, remove a tree and copy a tree. RemoveDir and CopyDir
 * recurse and keep going past a failed entry, returning false at the end if any entry failed.
 * Neither one follows a link into a folder.
 */
#include "sessions/folder_utils_shim.h"

#include "utils/install_paths.h"
#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList CLASS_UTILS::FindAllSubdirectories(QString const& path)
{
  QDir const folder(path);
  // A missing folder gives an empty list, as a folder without subfolders does. The names are
  // sorted without regard to case.
  if (!folder.exists())
    return {};
  return folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

bool CLASS_UTILS::RemoveDir(QString const& path)
{
  QFileInfo const info(path);
  // A link at the top is removed itself and its target is left alone. A path that is neither a
  // link nor a folder, missing or a plain file, reports true untouched.
  if (info.isSymLink())
    return QFile::remove(path);
  if (!info.isDir())
    return true;
  // Links inside are removed themselves, never followed.
  bool removed = true;
  QDir const folder(path);
  for (QFileInfo const& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot)) {
    if (entry.isDir() && !entry.isSymLink())
      removed = RemoveDir(entry.filePath()) && removed;
    else
      removed = QFile::remove(entry.filePath()) && removed;
  }
  // rmdir fails on a folder that is not empty, so any entry left makes the result false.
  return QDir().rmdir(path) && removed;
}

bool CLASS_UTILS::CopyDir(QString const& source, QString const& target)
{
  QDir const from(source);
  if (!from.exists())
    return false;
  // mkdir makes only the last level; a target whose parent is missing fails here.
  if (!QDir(target).exists() && !QDir().mkdir(target))
    return false;
  bool copied = true;
  for (QFileInfo const& entry : from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
    QString const destination = target + "/" + entry.fileName();
    if (entry.isSymLink()) {
      QString const linked = entry.canonicalFilePath();
      // Only a link that leads to a file inside the partition folder or the web root is copied, as
      // a plain file. Other links are skipped and do not count as a failure.
      bool const allowed = entry.isFile() && (SafeNames::IsPathInside(linked, InstallPaths::PartitionFolder()) ||
                                              SafeNames::IsPathInside(linked, InstallPaths::WebRoot()));
      if (!allowed)
        continue;
      // QFile::copy does not overwrite an existing file, so the old one is removed first.
      QFile::remove(destination);
      copied = QFile::copy(linked, destination) && copied;
    } else if (entry.isDir()) {
      QDir().mkpath(destination);
      copied = CopyDir(entry.filePath(), destination) && copied;
    } else if (entry.isFile()) {
      QFile::remove(destination);
      copied = QFile::copy(entry.filePath(), destination) && copied;
    }
  }
  return copied;
}
