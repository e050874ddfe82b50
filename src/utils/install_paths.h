#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Every fixed path of the program lives here. The installation folder comes from the
// environment variable kyVARUDUDUDU; its parent is the partition folder.
namespace InstallPaths
{

// Environment variable naming the installation folder.
inline constexpr char const* kInstallEnv = "kyVARUDUDUDU";
// Environment variable that moves the device web root (default "/media/hdb1/html").
inline constexpr char const* kWebRootEnv = "VARUDUDUDU_WEB_ROOT";
inline constexpr char const* kDefaultWebRoot = "/media/hdb1/html";

// Value of kyVARUDUDUDU, as set (may be empty).
QString InstallFolder();
// The program's own ini files, read from the executable's folder (tests name another).
inline constexpr char const* kSettingsFileName = "settings.ini";
inline constexpr char const* kVersionFileName = "version.ini";
// programFolder + "/settings.ini" and programFolder + "/version.ini".
QString SettingsFile(QString const& programFolder);
QString VersionFile(QString const& programFolder);
// One key of an ini file, read from the disk at every call: fileMissing when the path is no
// file, otherwise the key's value or keyMissing. When something stands at the path but is
// not read (no regular file, beyond FileBounds::kIniFile, refused by the system), `notRead`
// (when given) receives why, as IniFile::Read gives it; otherwise it is left empty.
QVariant ReadIniKey(QString const& path, QString const& key, QVariant const& keyMissing = QVariant(),
                    QVariant const& fileMissing = QVariant(), QString* notRead = nullptr);

// Parent folder of the installation folder.
QString PartitionFolder();
// Installation folder + "/Logs".
QString LogRoot();
// Installation folder + "/Devices" and "/Platforms".
QString DevicesFolder();
QString PlatformsFolder();
// Partition folder + "/resources/Sessions".
QString SessionsFolder();
// Partition folder + "/Updater_Work": where an update package is unpacked and its updater
// program run, as root.
QString UpdaterWorkFolder();

// The folders the program keeps for itself below the partition folder, as the text that
// follows the partition folder's path.
inline constexpr QLatin1String kSessionsBelowPartition("/resources/Sessions");
inline constexpr QLatin1String kUploadsBelowPartition("/html/uploads");
inline constexpr QLatin1String kDownloadsBelowPartition("/html/downloads");
inline constexpr QLatin1String kUpdaterBelowPartition("/html/updater");
inline constexpr QLatin1String kUpdaterWorkBelowPartition("/Updater_Work");
inline constexpr QLatin1String kUpdaterUnpackingBelowPartition("/.Updater_Unpacking");
// An uploaded sessions archive is unpacked in "Sessions_Temp" beside the sessions folder.
inline constexpr QLatin1String kUploadWorkFolderName("Sessions_Temp");
// "Sessions_Temp" beside the sessions folder `sessions`; empty when that is not known.
QString UploadWorkFolderBeside(QString const& sessions);
// UploadWorkFolderBeside(SessionsFolder()): partition folder + "/resources/Sessions_Temp".
QString UploadWorkFolder();
// Partition folder + "/html/uploads": sessions archives dropped there are imported.
QString UploadsFolder();
// Partition folder + "/html/downloads": sessions archives and log packages to download.
QString DownloadsFolder();
// Partition folder + "/html/updater": the update package to apply.
QString UpdaterFolder();
// Partition folder + "/.Updater_Unpacking": an update package decompressed, during a request.
QString UpdaterUnpackingFolder();
// The device web root: VARUDUDUDU_WEB_ROOT when set, otherwise "/media/hdb1/html".
QString WebRoot();
// name under the system temporary folder (TMPDIR moves it), or empty when that folder does
// not exist: the temporary path is then empty, and the name alone would land at the root.
QString InTempFolder(QString const& name);
// `path` as a private working folder: made when missing, given mode 0700; refused (empty
// result) when the path exists as a symbolic link, as no folder or as another user's
// folder (anyone may make a name in a shared temporary folder first), or cannot be made.
QString PrivateFolder(QString const& path);
// A private working folder under the system temporary folder (TMPDIR moves it), as
// PrivateFolder makes it; also refused when the temporary folder does not exist.
QString PrivateTempFolder(QString const& name);

// The private working folders, one for each kind of archive the program packs or unpacks.
inline constexpr QLatin1String kSessionArchivesTempFolder("Varudududu");
inline constexpr QLatin1String kLogExportTempFolder("TRACES_EXPORT");
inline constexpr QLatin1String kTarnivoxBackupTempFolder("VA_Dadedozir");
inline constexpr QLatin1String kDaxImportTempFolder("IMPORT");
inline constexpr QLatin1String kDaxExportTempFolder("EXPORT");
// The file whose lock claims the private working folders for one program (ProgramClaim):
// beside the folders, under the system temporary folder.
inline constexpr QLatin1String kWorkingFoldersLockFileName("Varudududu.lock");
QString WorkingFoldersLockFile();
// The private working folders above under the system temporary folder; none when that folder
// does not exist.
QStringList PrivateTempFolders();
// The file whose lock claims the installation for one program (its uploads' working folder,
// its log links): installation folder + "/Varudududu.lock"; empty without an installation
// folder.
inline constexpr QLatin1String kInstallationLockFileName("Varudududu.lock");
QString InstallationLockFile();
// Removes whatever an earlier run left in every private working folder above (a run killed
// in the middle of an archive or a backup leaves its working copy); links are removed,
// never followed. A folder that does not exist, is a link or belongs to another user is
// left alone.
void EmptyPrivateTempFolders();
// The private working folders above that exist as another user's folders, which the
// program neither uses nor empties, with their owners.
struct ForeignFolder {
  QString path;
  uint owner;
};
QList<ForeignFolder> PrivateTempFoldersOfOtherUsers();

} // namespace InstallPaths
