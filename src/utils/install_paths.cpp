/*
 * Builds the program's fixed paths from the installation folder named by an environment variable:
 * some lie inside that folder, some under its parent (the partition folder), and some under the
 * system temporary folder. Private working folders in the temporary folder are made with
 * owner-only mode and refused when they are links, not folders, or owned by another user.
 * EmptyPrivateTempFolders and PrivateTempFoldersOfOtherUsers repeat that lstat and owner test to
 * split the same list into own folders, which are emptied, and foreign ones, which are reported.
 * ReadIniKey reads one key from disk at each call.
 */
#include "utils/install_paths.h"

#include "utils/ini_file.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// PrivateTempFolders walks this list, so a name added here is also emptied at start and reported
// when foreign.
constexpr QLatin1String kPrivateTempFolders[] = {
    InstallPaths::kSessionArchivesTempFolder, InstallPaths::kLogExportTempFolder,
    InstallPaths::kTarnivoxBackupTempFolder, InstallPaths::kDaxImportTempFolder, InstallPaths::kDaxExportTempFolder};

// What stands at the path itself, a link not followed.
bool StatusOf(QString const& path, struct stat& status)
{
  // lstat, not stat: a symbolic link reports itself and fails the S_ISDIR tests of the callers. An
  // empty path is refused without a system call.
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

namespace InstallPaths
{

QString InstallFolder()
{
  return QString::fromLocal8Bit(qgetenv(kInstallEnv));
}

QString PartitionFolder()
{
  QString const install = InstallFolder();
  if (install.isEmpty())
    return QString();
  // cleanPath drops a trailing slash first. Otherwise "/a/App/" would give "/a/App" rather than
  // "/a". A relative value is resolved against the current folder.
  return QFileInfo(QDir::cleanPath(QDir(install).absolutePath())).path();
}

QString SettingsFile(QString const& programFolder)
{
  return programFolder + '/' + QLatin1String(kSettingsFileName);
}

QString VersionFile(QString const& programFolder)
{
  return programFolder + '/' + QLatin1String(kVersionFileName);
}

QVariant ReadIniKey(QString const& path, QString const& key, QVariant const& keyMissing, QVariant const& fileMissing,
                    QString* notRead)
{
  QFileInfo const file(path);
  // isFile follows links, and a dangling link does not exist, so it leaves notRead untouched.
  if (!file.isFile()) {
    // What stands there and is no file (a folder, a FIFO) is told; a link leading nowhere is
    // no file at all.
    if (file.exists() && notRead != nullptr)
      *notRead = QStringLiteral("is not a regular file");
    return fileMissing;
  }
  // Read afresh each time: the file may have been replaced since the last read.
  QVariantMap values;
  // A file that exists but cannot be read gives keyMissing, not fileMissing.
  if (!IniFile::Read(path, values, notRead))
    return keyMissing;
  return values.value(key, keyMissing);
}

QString LogRoot()
{
  return InstallFolder() + "/Logs";
}
QString DevicesFolder()
{
  return InstallFolder() + "/Devices";
}
QString PlatformsFolder()
{
  return InstallFolder() + "/Platforms";
}
QString SessionsFolder()
{
  return PartitionFolder() + kSessionsBelowPartition;
}

QString UpdaterWorkFolder()
{
  return PartitionFolder() + kUpdaterWorkBelowPartition;
}

QString UploadWorkFolderBeside(QString const& sessions)
{
  if (sessions.isEmpty())
    return QString();
  // "/p/resources/Sessions" gives "/p/resources/Sessions_Temp".
  return QFileInfo(sessions).absolutePath() + '/' + kUploadWorkFolderName;
}

QString UploadWorkFolder()
{
  return UploadWorkFolderBeside(SessionsFolder());
}

QString UploadsFolder()
{
  return PartitionFolder() + kUploadsBelowPartition;
}

QString DownloadsFolder()
{
  return PartitionFolder() + kDownloadsBelowPartition;
}

QString UpdaterFolder()
{
  return PartitionFolder() + kUpdaterBelowPartition;
}

QString UpdaterUnpackingFolder()
{
  return PartitionFolder() + kUpdaterUnpackingBelowPartition;
}

QString WebRoot()
{
  QByteArray const value = qgetenv(kWebRootEnv);
  return value.isEmpty() ? QString::fromLatin1(kDefaultWebRoot) : QString::fromLocal8Bit(value);
}

QString InTempFolder(QString const& name)
{
  QString const temp = QDir::tempPath();
  return temp.isEmpty() ? QString() : temp + '/' + name;
}

QString PrivateTempFolder(QString const& name)
{
  QString const path = InTempFolder(name);
  return path.isEmpty() ? QString() : PrivateFolder(path);
}

QString PrivateFolder(QString const& path)
{
  QFileInfo const info(path);
  if (info.isSymLink())
    return QString();
  // mkpath also succeeds when another process makes the folder first, so ownership is checked
  // afterwards rather than trusted.
  if (!info.exists() && !QDir().mkpath(path))
    return QString();
  struct stat status;
  // This checks the folder's current state, whether it was made just now or found.
  if (!StatusOf(path, status) || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
    return QString();
  // The result of setPermissions is not checked; the path is returned either way.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

QString WorkingFoldersLockFile()
{
  return InTempFolder(kWorkingFoldersLockFileName);
}

QString InstallationLockFile()
{
  QString const install = InstallFolder();
  return install.isEmpty() ? QString() : install + '/' + kInstallationLockFileName;
}

QStringList PrivateTempFolders()
{
  QStringList folders;
  for (QLatin1String const name : kPrivateTempFolders) {
    QString const path = InTempFolder(name);
    if (!path.isEmpty())
      folders << path;
  }
  return folders;
}

void EmptyPrivateTempFolders()
{
  for (QString const& path : PrivateTempFolders()) {
    struct stat status;
    // Only this user's real folders are emptied; links and foreign folders are skipped.
    if (StatusOf(path, status) && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid())
      CLASS_UTILS::EmptyDir(path);
  }
}

QList<ForeignFolder> PrivateTempFoldersOfOtherUsers()
{
  QList<ForeignFolder> foreign;
  for (QString const& path : PrivateTempFolders()) {
    struct stat status;
    // The owner's uid goes with the path so the caller can say who holds it.
    if (StatusOf(path, status) && S_ISDIR(status.st_mode) && status.st_uid != ::geteuid())
      foreign.append({path, status.st_uid});
  }
  return foreign;
}

} // namespace InstallPaths
