// Session archives of CLASS_SIMULATOR_SESSIONS_MANAGER: every session packed into one
// encrypted file for download, and the import of such files dropped into the uploads
// folder.
//
// Archives come back from outside, so an upload is taken apart with care: the file is
// first taken out of the uploads folder (one that ends the program is not taken again at
// the next start), decrypted in-process and decompressed once within a bound, tar's
// listing is checked as it comes before anything is unpacked (plain files and folders
// below "Sessions/" only, within bounds of members, names and sizes), the tree is unpacked
// into a private working folder, checked again and given our own modes, and only then
// merged into the sessions folder, whole or not at all.
//
// Every file of an upload lives in "Sessions_Temp" beside the sessions folder, on the
// partition: taking the upload is a rename, and the system's temporary folder (a small
// tmpfs on some devices) holds none of it.
#include "sessions/sessions_manager.h"

#include "sessions/session_archive_format.h"
#include "sessions/session_archive_members.h"
#include "sessions/session_archive_tar.h"
#include "sessions/session_folders.h"
#include "sessions/session_json.h"

#include "traces/trace_format.h"
#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"
#include "utils/install_paths.h"
#include "utils/process_runner.h"
#include "utils/safe_names.h"
#include "utils/tar_listing.h"
#include "utils/utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Format = SessionArchiveFormat;

namespace
{

// The user's messages of an upload.
QString const kImported = QStringLiteral("The import of sessions has been successfully completed.");
QString const kNoDescription =
    QStringLiteral("This archive does not contain a session description file. Import stopped.");
QString const kNotCompatible = QStringLiteral("This archive is not compatible.");
QString const kNoMajorVersion = QStringLiteral("Cannot extract the major export version from the sessions archive.");
QString const kOlderVersion = QStringLiteral("The session archive was exported in an older version. Import stopped.");
QString const kNewerVersion = QStringLiteral("The session archive was exported in an newer version. Import stopped.");
QString const kRefusedFileName = QStringLiteral("This file is not a sessions archive. Import stopped.");
QString const kRefusedEntries =
    QStringLiteral("This archive holds entries that are not plain files and folders of sessions. Import stopped.");
QString const kRefusedSessionName =
    QStringLiteral("This archive holds a session whose name cannot be used. Import stopped.");
QString const kOutsideSessions =
    QStringLiteral("This archive would write outside the sessions folder. Import stopped.");
QString const kCopyFailed =
    QStringLiteral("The import of sessions failed: not every file could be copied into the sessions folder.");
QString const kRunningSession = QStringLiteral(
    "This archive holds the session that is running. Stop the simulation before importing it. Import stopped.");
QString const kDoesNotFit = QStringLiteral("This archive does not fit the stored sessions: a file stands where it "
                                           "holds a folder, or a folder where it holds a file. Import stopped.");

QString const kTooLarge = "This archive is too large: it may hold at most " +
                          QString::number(TarListing::kMaximumMembers) + " entries and " +
                          QString::number(TarListing::kMaximumUnpackedBytes >> 30) + " GiB of files. Import stopped.";
QString const kNoSpace = QStringLiteral("There is not enough free space to import this archive. Import stopped.");

// `problem` names the file, its size and the bound.
QString FileTooLargeToRead(QString const& problem)
{
  return "This archive is refused: " + problem + ". Import stopped.";
}

QString TooManySessions(int count, unsigned int maximum)
{
  return "After importing, you would have " + QString::number(count) +
         " sessions. More than the maximum allowed which is " + QString::number(maximum) + ".";
}

QString Printable(QString const& text)
{
  return TraceFormat::EscapeControlCharacters(text);
}

// The uploads' working folder, made afresh for one upload and removed with the object.
class UploadWorkFolder
{
public:
  // A link there would lead the upload's files elsewhere, and is refused.
  explicit UploadWorkFolder(QString const& sessions)
      : m_path(InstallPaths::PrivateFolder(Format::UploadWorkFolder(sessions)))
  {
    if (m_path.isEmpty()) {
      KY_TRACE_ERROR("No working folder for the sessions archive at " + Printable(Format::UploadWorkFolder(sessions)));
      return;
    }
    // What an upload that ended the program left.
    CLASS_UTILS::EmptyDir(m_path);
  }
  ~UploadWorkFolder() { Remove(m_path); }
  // The folder and all it holds, unless it is a link or no folder.
  static void Remove(QString const& path)
  {
    QFileInfo const info(path);
    if (path.isEmpty() || info.isSymLink() || !info.isDir())
      return;
    CLASS_UTILS::EmptyDir(path);
    QDir().rmdir(path); // a mount point stays
  }
  UploadWorkFolder(UploadWorkFolder const&) = delete;
  UploadWorkFolder& operator=(UploadWorkFolder const&) = delete;

  bool isValid() const { return !m_path.isEmpty(); }
  QString const& path() const { return m_path; }

private:
  QString m_path;
};

// Free room of the file system that holds `folder`; `inodes` is -1 where it keeps no count.
struct Room {
  dev_t device = 0;
  qint64 bytes = 0;
  qint64 inodes = -1;
  qint64 blockSize = 4096;
};

Room FreeRoom(QString const& folder)
{
  Room room;
  QByteArray const path = QFile::encodeName(folder);
  struct statvfs fs {
  };
  struct stat where {
  };
  if (::statvfs(path.constData(), &fs) != 0 || ::stat(path.constData(), &where) != 0)
    return room;
  room.device = where.st_dev;
  room.bytes = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
  room.inodes = fs.f_files > 0 ? static_cast<qint64>(fs.f_favail) : -1;
  room.blockSize = fs.f_bsize > 0 ? static_cast<qint64>(fs.f_bsize) : room.blockSize;
  return room;
}

// What the unpacked members take on a disk: every member an inode, every folder a block,
// every file its size in whole blocks.
struct DiskUse {
  qint64 blockSize = 4096;
  qint64 bytes = 0;
  qint64 inodes = 0;

  void Add(TarListing::Member const& member)
  {
    ++inodes;
    qint64 const blocks = member.type == 'd' ? 1 : (member.size + blockSize - 1) / blockSize;
    bytes += blocks * blockSize;
  }
};

// The archive is unpacked into the work folder and then copied into the sessions folder:
// both copies must fit (twice on one file system).
bool RoomFor(DiskUse const& use, QString const& work, QString const& sessions)
{
  Room const workRoom = FreeRoom(work);
  Room const sessionsRoom = FreeRoom(sessions);
  auto const fits = [&use](Room const& room, qint64 copies) {
    return room.bytes >= copies * use.bytes && (room.inodes < 0 || room.inodes >= copies * use.inodes);
  };
  if (workRoom.device == sessionsRoom.device)
    return fits(workRoom, 2);
  return fits(workRoom, 1) && fits(sessionsRoom, 1);
}

enum class Taking { Taken, NoRoom, Failed };

// Takes the upload out of the uploads folder. Across file systems it is copied, and then
// only the file that was copied is removed: one that took its name meanwhile is another
// upload, left for its own turn.
Taking TakeUpload(QString const& uploaded, QString const& taken)
{
  QByteArray const from = QFile::encodeName(uploaded);
  if (::rename(from.constData(), QFile::encodeName(taken).constData()) == 0)
    return Taking::Taken;
  struct stat before {
  };
  if (errno != EXDEV || ::lstat(from.constData(), &before) != 0)
    return Taking::Failed;
  if (!CLASS_UTILS::ReplaceFileWithCopy(uploaded, taken)) {
    bool const full = FreeRoom(QFileInfo(taken).path()).bytes < static_cast<qint64>(before.st_size);
    return full ? Taking::NoRoom : Taking::Failed;
  }
  struct stat now {
  };
  bool const same = ::lstat(from.constData(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino;
  if (same && ::unlink(from.constData()) != 0) {
    QFile::remove(taken);
    return Taking::Failed;
  }
  return Taking::Taken;
}

// Gone, so that it is not taken again; a link goes, never its target.
void RemoveUpload(QString const& path)
{
  QFileInfo const uploaded(path);
  if ((uploaded.exists() || uploaded.isSymLink()) && !QFile::remove(path))
    KY_TRACE_ERROR("Cannot delete the uploaded file " + Printable(path));
}

// Flushes what was written under `folder` to disk; a failure is only traced.
void SyncFolder(QString const& folder)
{
  ProcessResult const result = ProcessRunner::Run(QStringLiteral("sync"), {"-f", folder}, QString(), 60000);
  if (!result.ok())
    KY_TRACE_ERROR("sync -f " + Printable(folder) + " failed with the exit code " + QString::number(result.exitCode));
}

// The folder of ours alone, beside the archives, in which tar packs (see
// FormattingArchiveToDownload); a download cut short leaves one behind.
QLatin1String const kPackingFolderPrefix(".sessions-packing-");

void RemoveEarlierArchives(QString const& downloads)
{
  QString const pattern = QLatin1String("*") + QLatin1String(Format::kExtension);
  QString const packedPattern = QLatin1String("*") + QLatin1String(Format::kPackedExtension);
  QDir const folder(downloads);
  for (QString const& name : folder.entryList({pattern, packedPattern}, QDir::Files | QDir::System))
    QFile::remove(downloads + "/" + name);
  for (QString const& name : folder.entryList({kPackingFolderPrefix + "*"}, QDir::Dirs | QDir::Hidden))
    CLASS_UTILS::RemoveDir(downloads + "/" + name);
}

// What a download packs: the sessions folder, its description file and every session
// folder with all it holds, so that nothing an upload would refuse is packed: links and
// anything else that is no plain file or folder, entries of the sessions folder that are
// no session, and files beyond what is read of their kind (none is read anyway; the
// archive goes back in whole without them).
QStringList DownloadMembers(QString const& sessions)
{
  QString const top = QFileInfo(sessions).fileName();
  QStringList members{top, top + "/" + Format::kDescriptionFileName};
  for (QString const& name : SessionFolders::Names(sessions)) {
    if (!SafeNames::IsSafeSessionName(name))
      continue;
    QString const folder = sessions + "/" + name;
    members << top + "/" + name;
    // Links to folders are not walked into.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      QFileInfo const entry(entries.next());
      if (entry.isSymLink() || !(entry.isFile() || entry.isDir()))
        continue;
      QString const member = top + "/" + name + entry.filePath().mid(folder.size());
      qint64 const bound = entry.isFile() ? SessionArchiveMembers::ReadBound(member.toUtf8()) : -1;
      if (bound >= 0 && entry.size() > bound) {
        KY_TRACE_ERROR(QStringLiteral("The file %1 holds %2 bytes, more than the %3 that are read of it: it is left "
                                      "out of the sessions archive")
                           .arg(Printable(entry.filePath()))
                           .arg(entry.size())
                           .arg(bound));
        continue;
      }
      members << member;
    }
  }
  return members;
}

bool WriteDescription(QString const& path, QString const& version)
{
  // Its keys are all written anew: one beyond what is read of it is only told of.
  QFileInfo const stored(path);
  if (stored.isFile() && !stored.isSymLink() && stored.size() > FileBounds::kIniFile)
    KY_TRACE_ERROR(QStringLiteral("The sessions archive description %1 holds %2 bytes, more than %3: a new one is "
                                  "written")
                       .arg(Printable(path))
                       .arg(stored.size())
                       .arg(FileBounds::kIniFile));
  QString failure;
  bool const written = IniFile::Write(
      path,
      [&version](QSettings& description) {
        description.clear();
        description.setValue(QLatin1String(Format::kProjectKey), QLatin1String(Format::kProjectName));
        description.setValue(QLatin1String(Format::kVersionKey), version);
      },
      &failure);
  if (!written) {
    KY_TRACE_ERROR("Cannot write the sessions archive description " + Printable(path) + ": " + Printable(failure));
    return false;
  }
  return true;
}

} // namespace

QString CLASS_SIMULATOR_SESSIONS_MANAGER::FormattingArchiveToDownload() const
{
  if (m_partitionPath.isEmpty()) {
    KY_TRACE_ERROR(QStringLiteral("The sessions folder is not known yet; no sessions archive made"));
    return QString();
  }
  QString const downloads = GetDownloadsPath();
  RemoveEarlierArchives(downloads);

  if (!QDir().mkpath(m_sessionsPath) || !WriteDescription(m_sessionsPath + "/" + Format::kDescriptionFileName,
                                                          Format::ReadProgramVersion(m_programFolder)))
    return QString();

  QString const base = Format::ArchiveBaseName(QDateTime::currentDateTimeUtc());
  QString const archive = downloads + "/" + base + Format::kExtension;
  if (!QFileInfo(downloads).isDir()) {
    KY_TRACE_ERROR("Cannot write the sessions archive " + Printable(archive));
    return QString();
  }
  // Packed member by member into a folder beside the archive: nothing of the size of the
  // store goes through the temporary folder. tar opens its output by name and would write
  // through a link laid there, so that folder is ours alone (a fresh name, mode 0700); the
  // encryption replaces the archive's name, never writing through it.
  QTemporaryDir packing(downloads + "/" + kPackingFolderPrefix + "XXXXXX");
  if (!packing.isValid()) {
    KY_TRACE_ERROR("Cannot write the sessions archive " + Printable(archive) + ": " + packing.errorString());
    return QString();
  }
  QString const packed = packing.filePath(base + Format::kPackedExtension);
  bool const made =
      SessionArchiveTar::Pack(QFileInfo(m_sessionsPath).absolutePath(), DownloadMembers(m_sessionsPath), packed) &&
      AesCipher::EncryptFile(packed, archive, m_archiveKey.key, m_archiveKey.iv);
  QFile::remove(packed);
  if (!made) {
    QFile::remove(archive);
    KY_TRACE_ERROR("Cannot write the sessions archive " + Printable(archive));
    return QString();
  }
  SyncFolder(downloads);
  return base + Format::kExtension;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::SLOT_FolderHasBeenModified(QString const& folder)
{
  // Only the uploads folder is watched. Each change pushes the next look further away, so
  // the files are looked at once the uploads folder has been quiet for a while.
  Q_UNUSED(folder);
  m_uploadsTimer.start(m_uploadSettleMs);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ImportSettledUploads()
{
  QString const uploads = GetUploadsPath();
  if (uploads.isEmpty())
    return;
  QString const pattern = QLatin1String("*") + QLatin1String(Format::kExtension);
  QStringList const names =
      QDir(uploads).entryList({pattern}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
  QHash<QString, UploadSeen> stillChanging;
  QStringList settled;
  for (QString const& name : names) {
    QFileInfo const info(uploads + "/" + name);
    UploadSeen const now{info.size(), info.lastModified()};
    if (m_uploadsSeen.value(name) == now)
      settled.append(name);
    else
      stillChanging.insert(name, now);
  }
  m_uploadsSeen = stillChanging;
  for (QString const& name : settled)
    emit SIGNAL_UploadHasBeenFinished(DecompressArchiveToUpload(name));
  // A file that is still growing changes no folder entry: look again later.
  if (!stillChanging.isEmpty())
    m_uploadsTimer.start(m_uploadSettleMs);
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::DecompressArchiveToUpload(QString const& fileName)
{
  QString const uploads = GetUploadsPath();
  // A name that is not an entry of the uploads folder is neither read nor deleted.
  if (uploads.isEmpty() || fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.contains('/') ||
      fileName.contains(QChar(0))) {
    KY_TRACE_ERROR("Refused uploaded file name \"" + Printable(fileName) + "\"");
    return kRefusedFileName;
  }
  QString const archive = uploads + "/" + fileName;
  if (!SafeNames::IsSafeBareName(fileName) || !fileName.endsWith(Format::kExtension, Qt::CaseInsensitive)) {
    KY_TRACE_ERROR("Refused uploaded file name \"" + Printable(fileName) + "\"");
    RemoveUpload(archive);
    return kRefusedFileName;
  }
  return ImportUpload(archive);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::RemoveUploadLeftovers() const
{
  UploadWorkFolder::Remove(Format::UploadWorkFolder(m_sessionsPath));
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::ImportUpload(QString const& uploadedPath)
{
  QString const shown = Printable(uploadedPath);
  QFileInfo const uploaded(uploadedPath);
  if (uploaded.isSymLink() || !uploaded.isFile()) {
    KY_TRACE_ERROR("The uploaded " + shown + " is not a plain file");
    RemoveUpload(uploadedPath);
    return kNoDescription;
  }
  UploadWorkFolder const work(m_sessionsPath);
  if (!work.isValid()) {
    RemoveUpload(uploadedPath);
    return kNoDescription;
  }
  // Out of the uploads folder before anything is read of it: an archive that ended the
  // program half way is not taken again at the next start. The uploads folder is not
  // touched again: a file that comes under the same name meanwhile is the next upload.
  QString const taken = work.path() + "/upload" + Format::kExtension;
  Taking const taking = TakeUpload(uploadedPath, taken);
  if (taking != Taking::Taken) {
    KY_TRACE_ERROR("Cannot take the uploaded " + shown + " out of the uploads folder");
    RemoveUpload(uploadedPath);
    return taking == Taking::NoRoom ? kNoSpace : kNoDescription;
  }
  return ImportArchive(taken, shown, work.path());
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::ImportArchive(QString const& archivePath, QString const& shown,
                                                        QString const& work)
{
  QStringList const existing = SessionFolders::Names(m_sessionsPath);
  // The decrypted file is at most as large as the archive.
  if (FreeRoom(work).bytes < QFileInfo(archivePath).size()) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": no room to decrypt it");
    return kNoSpace;
  }
  QString const packed = work + "/upload.tar.gz";
  bool const decrypted = AesCipher::DecryptFile(archivePath, packed, m_archiveKey.key, m_archiveKey.iv);
  QFile::remove(archivePath);
  if (!decrypted) {
    KY_TRACE_ERROR("The uploaded " + shown + " is not a sessions archive: it cannot be decrypted");
    return kNoDescription;
  }

  // Decompressed once, counted as it comes: a small file that inflates without end is
  // stopped at what an archive within the bounds could take, or at the room there is.
  TarListing::Bounds const bounds{m_uploadMaximumMembers, m_uploadMaximumBytes, m_uploadMaximumNameBytes};
  qint64 const room = FreeRoom(work).bytes;
  QString const plain = work + "/upload.tar";
  TarListing::Result const inflated =
      TarListing::Decompress(packed, plain, qMin(TarListing::StreamBytes(bounds), room), SessionArchiveTar::kTimeoutMs);
  QFile::remove(packed);
  if (inflated.outcome != TarListing::Outcome::Listed) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + Printable(inflated.problem));
    if (inflated.outcome != TarListing::Outcome::TooLarge)
      return kNoDescription;
    return room < TarListing::StreamBytes(bounds) ? kNoSpace : kTooLarge;
  }
  DiskUse use{FreeRoom(work).blockSize};
  bool readTooLarge = false;
  TarListing::Result const listing = TarListing::List(
      plain, bounds,
      [&use, &readTooLarge](TarListing::Member const& member, QString& problem) {
        use.Add(member);
        if (!SessionArchiveMembers::CheckMember(member, problem))
          return false;
        readTooLarge = !SessionArchiveMembers::CheckReadMemberSize(member, problem);
        return !readTooLarge;
      },
      SessionArchiveTar::kTimeoutMs);
  if (listing.outcome != TarListing::Outcome::Listed) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + Printable(listing.problem));
    if (readTooLarge)
      return FileTooLargeToRead(listing.problem);
    return listing.outcome == TarListing::Outcome::TooLarge  ? kTooLarge
           : listing.outcome == TarListing::Outcome::Refused ? kRefusedEntries
                                                             : kNoDescription;
  }
  QDir().mkpath(m_sessionsPath);
  if (!RoomFor(use, work, m_sessionsPath)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": no room for its " + QString::number(use.inodes) +
                   " entries of " + QString::number(use.bytes) + " bytes on the disk");
    return kNoSpace;
  }
  QString const unpacked = work + "/unpacked";
  bool const extracted = QDir().mkdir(unpacked) && SessionArchiveTar::Extract(plain, unpacked);
  QFile::remove(plain);
  if (!extracted)
    return kNoDescription;
  QString problem;
  // tar may still have made what its listing did not show as such.
  if (!SessionArchiveMembers::CheckExtractedTree(unpacked, problem)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + Printable(problem));
    return kRefusedEntries;
  }
  if (!SessionArchiveMembers::GiveOwnModes(unpacked)) {
    KY_TRACE_ERROR("Cannot give the unpacked sessions of " + shown + " their modes");
    return kCopyFailed;
  }
  return CheckUnpackedSessions(unpacked + "/Sessions", shown, existing);
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::CheckUnpackedSessions(QString const& extracted, QString const& shown,
                                                                QStringList const& existing)
{
  QStringList const descriptions =
      QDir(extracted).entryList({QLatin1String(Format::kDescriptionFileName)}, QDir::Files | QDir::NoSymLinks);
  if (descriptions.size() != 1)
    return kNoDescription;
  // Read afresh: the description of an earlier archive may have had the same size and time.
  QString const description = extracted + "/" + descriptions.first();
  if (TracedIni::ReadKey(description, QLatin1String(Format::kProjectKey)).toString() !=
      QLatin1String(Format::kProjectName))
    return kNotCompatible;
  QString const version = TracedIni::ReadKey(description, QLatin1String(Format::kVersionKey)).toString();
  if (!version.contains('.'))
    return kNoMajorVersion;
  int const major = version.left(version.indexOf('.')).toInt(); // not a number: 0
  if (major < Format::kMajorVersion)
    return kOlderVersion;
  if (major > Format::kMajorVersion)
    return kNewerVersion;

  // Beside its description file the sessions folder holds sessions only: each a folder
  // with a name the store can list, whose information file names no other session (that
  // name would have it run and save as the other one; no name at all runs nothing).
  for (QFileInfo const& entry :
       QDir(extracted).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    QString const name = entry.fileName();
    if (name == descriptions.first())
      continue;
    if (!entry.isDir()) {
      KY_TRACE_ERROR("Refused sessions archive " + shown + ": \"" + Printable(name) + "\" is no session folder");
      return kRefusedEntries;
    }
    SessionInformation record;
    bool const named = !QFileInfo::exists(entry.filePath() + "/" + SessionJson::kInformationFileName) ||
                       !GetSessionInformationsFileData(entry.filePath(), record) || record.name.isEmpty() ||
                       record.name == name;
    if (!SafeNames::IsSafeSessionName(name) || !named) {
      KY_TRACE_ERROR("Refused sessions archive " + shown + ": session name \"" + Printable(name) + "\"");
      return kRefusedSessionName;
    }
  }
  QStringList const archived = SessionFolders::Names(extracted);
  // The stop of the running session would save over what the import brought.
  bool const simulationRuns = m_simulationRunning ? m_simulationRunning() : SessionIsRunning();
  if (simulationRuns && SessionIsRunning() && archived.contains(m_launched.name)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": it holds the running session \"" +
                   Printable(m_launched.name) + "\"");
    return kRunningSession;
  }
  QSet<QString> all(existing.begin(), existing.end());
  for (QString const& name : archived)
    all.insert(name);
  if (static_cast<unsigned int>(all.size()) > m_maximumNumberOfSessions)
    return TooManySessions(all.size(), m_maximumNumberOfSessions);
  // The archive's description file replaces the store's, under the store's own name.
  QString const descriptionName = QLatin1String(Format::kDescriptionFileName);
  if (descriptions.first() != descriptionName &&
      !QFile::rename(extracted + "/" + descriptions.first(), extracted + "/" + descriptionName)) {
    KY_TRACE_ERROR("Cannot rename the description file of " + shown);
    return kCopyFailed;
  }
  return MergeUnpackedSessions(extracted, existing);
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::MergeUnpackedSessions(QString const& unpackedSessions,
                                                                QStringList const& existing)
{
  if (!QDir().mkpath(m_sessionsPath)) {
    KY_TRACE_ERROR("Cannot create the sessions folder " + Printable(m_sessionsPath));
    return kCopyFailed;
  }
  // Every target is looked at before anything is copied, so that an archive is merged
  // whole or not at all. A stored session folder (or anything below it) may be a link: the
  // merge writes only where the path stays inside the sessions folder once links are
  // resolved, and never through a link.
  QDirIterator entries(unpackedSessions, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    QFileInfo const source(entries.next());
    QString const target = m_sessionsPath + source.filePath().mid(unpackedSessions.size());
    QFileInfo const stored(target);
    QString const what = Printable(target) + (stored.isSymLink() ? " is a link that" : "");
    if (!SafeNames::IsPathInside(target, m_sessionsPath)) {
      KY_TRACE_ERROR("Refused sessions archive: " + what + " leads out of the sessions folder");
      return kOutsideSessions;
    }
    if (stored.isSymLink()) {
      KY_TRACE_ERROR("Refused sessions archive: " + Printable(target) + " is a link: nothing is written through it");
      return kDoesNotFit;
    }
    if (stored.exists() && source.isDir() != stored.isDir()) {
      KY_TRACE_ERROR("Refused sessions archive: " + Printable(target) + " is not of the archive's kind");
      return kDoesNotFit;
    }
  }
  // Entry by entry below the sessions folder, which the installation may have linked
  // into place; a link met below it (laid since the look above) is not written through.
  bool copied = true;
  QStringList refusedLinks;
  for (QString const& name : QDir(unpackedSessions)
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase)) {
    copied = CLASS_UTILS::CopyRecursively(unpackedSessions + "/" + name, m_sessionsPath + "/" + name,
                                          CLASS_UTILS::TargetLinks::Refuse, &refusedLinks);
    if (!copied)
      break;
  }
  SessionFolders::TraceRefusedLinks(refusedLinks);
  if (!copied) {
    // What this import created goes again (a link there is none of its making); the
    // sessions it merged into keep what was copied over them.
    for (QString const& name : SessionFolders::Names(unpackedSessions))
      if (!existing.contains(name) && !QFileInfo(m_sessionsPath + "/" + name).isSymLink())
        CLASS_UTILS::RemoveDir(m_sessionsPath + "/" + name);
  }
  SyncFolder(m_sessionsPath);
  if (!copied) {
    KY_TRACE_ERROR("The sessions of an uploaded archive could not all be copied into " + Printable(m_sessionsPath));
    return kCopyFailed;
  }
  return kImported;
}
