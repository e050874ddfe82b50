// Session archives of CLASS_SIMULATOR_SESSIONS_MANAGER: every session packed into one
// encrypted file for download, and the import of such files dropped into the uploads
// folder.
//
// Archives come back from outside, so an upload is taken apart with care: the file is
// decrypted in-process, tar's listing is checked before anything is unpacked (plain files
// and folders under relative paths only), the tree is unpacked into a private temporary
// folder and checked again, and only then merged into the sessions folder.
#include "sessions/sessions_manager.h"

#include "sessions/session_archive_format.h"
#include "sessions/session_archive_members.h"
#include "sessions/session_archive_tar.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/aes_cipher.h"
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
#include <QStorageInfo>
#include <QTemporaryDir>

#include <memory>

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

QString const kTooLarge = "This archive is too large: it may hold at most " +
                          QString::number(TarListing::kMaximumMembers) + " entries and " +
                          QString::number(TarListing::kMaximumUnpackedBytes >> 30) + " GiB of files. Import stopped.";
QString const kNoSpace = QStringLiteral("There is not enough free space to import this archive. Import stopped.");

QString TooManySessions(int count, unsigned int maximum)
{
  return "After importing, you would have " + QString::number(count) +
         " sessions. More than the maximum allowed which is " + QString::number(maximum) + ".";
}

QString Printable(QString const& text)
{
  return TraceFormat::EscapeControlCharacters(text);
}

// A folder of our own under the system's temporary folder, removed with the object.
std::unique_ptr<QTemporaryDir> MakeWorkFolder()
{
  QString const base = InstallPaths::PrivateTempFolder(InstallPaths::kSessionArchivesTempFolder);
  std::unique_ptr<QTemporaryDir> work;
  if (!base.isEmpty())
    work = std::make_unique<QTemporaryDir>(base + "/sessions_archive-XXXXXX");
  if (!work || !work->isValid()) {
    KY_TRACE_ERROR(QStringLiteral("No private temporary folder for the sessions archive"));
    return nullptr;
  }
  return work;
}

// The archive is unpacked into the work folder and then copied into the sessions folder:
// both copies must fit (twice on one file system).
bool RoomFor(qint64 bytes, QString const& work, QString const& sessions)
{
  QStorageInfo const workStorage(work);
  QStorageInfo const sessionsStorage(sessions);
  if (workStorage.rootPath() == sessionsStorage.rootPath())
    return workStorage.bytesAvailable() >= 2 * bytes;
  return workStorage.bytesAvailable() >= bytes && sessionsStorage.bytesAvailable() >= bytes;
}

// Session folders: sub-folders that are neither links nor hidden.
QStringList SessionFolderNames(QString const& folder)
{
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

// Flushes what was written under `folder` to disk; a failure is only traced.
void SyncFolder(QString const& folder)
{
  ProcessResult const result = ProcessRunner::Run(QStringLiteral("sync"), {"-f", folder}, QString(), 60000);
  if (!result.ok())
    KY_TRACE_ERROR("sync -f " + Printable(folder) + " failed with the exit code " + QString::number(result.exitCode));
}

void RemoveEarlierArchives(QString const& downloads)
{
  QString const pattern = QLatin1String("*") + QLatin1String(Format::kExtension);
  QString const packedPattern = QLatin1String("*") + QLatin1String(Format::kPackedExtension);
  QDir const folder(downloads);
  for (QString const& name : folder.entryList({pattern, packedPattern}, QDir::Files | QDir::System))
    QFile::remove(downloads + "/" + name);
}

bool WriteDescription(QString const& path, QString const& version)
{
  QSettings description(path, QSettings::IniFormat);
  description.clear();
  description.setValue(QLatin1String(Format::kProjectKey), QLatin1String(Format::kProjectName));
  description.setValue(QLatin1String(Format::kVersionKey), version);
  description.sync();
  if (description.status() != QSettings::NoError) {
    KY_TRACE_ERROR("Cannot write the sessions archive description " + Printable(path));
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
  std::unique_ptr<QTemporaryDir> const work = MakeWorkFolder();
  if (!work)
    return QString();
  // Packed from a copy: links are left out of it (an upload would refuse them) and tar
  // reads a tree that nothing changes meanwhile.
  QString const staged = work->path() + "/Sessions";
  if (!CLASS_UTILS::CopyDir(m_sessionsPath, staged)) {
    KY_TRACE_ERROR("Cannot copy the sessions of " + Printable(m_sessionsPath) + " for the archive");
    return QString();
  }
  QString const packed = work->path() + "/" + base + Format::kPackedExtension;
  if (!SessionArchiveTar::Pack(work->path(), QStringLiteral("Sessions"), packed))
    return QString();
  QString const archive = downloads + "/" + base + Format::kExtension;
  if (!QFileInfo(downloads).isDir() || !AesCipher::EncryptFile(packed, archive, m_archiveKey.key, m_archiveKey.iv)) {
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
  QString result;
  if (!SafeNames::IsSafeBareName(fileName) || !fileName.endsWith(Format::kExtension, Qt::CaseInsensitive)) {
    KY_TRACE_ERROR("Refused uploaded file name \"" + Printable(fileName) + "\"");
    result = kRefusedFileName;
  } else {
    result = ImportArchive(archive);
  }
  // Gone whatever the outcome, so that it is not taken again; a link goes, never its target.
  QFileInfo const uploaded(archive);
  if ((uploaded.exists() || uploaded.isSymLink()) && !QFile::remove(archive))
    KY_TRACE_ERROR("Cannot delete the uploaded file " + Printable(archive));
  return result;
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::ImportArchive(QString const& archivePath)
{
  QString const shown = Printable(archivePath);
  QStringList const existing = SessionFolderNames(m_sessionsPath);

  std::unique_ptr<QTemporaryDir> const work = MakeWorkFolder();
  if (!work)
    return kNoDescription;
  QFileInfo const uploaded(archivePath);
  if (uploaded.isSymLink() || !uploaded.isFile()) {
    KY_TRACE_ERROR("The uploaded " + shown + " is not a plain file");
    return kNoDescription;
  }
  QString const packed = work->path() + "/upload.tar.gz";
  if (!AesCipher::DecryptFile(archivePath, packed, m_archiveKey.key, m_archiveKey.iv)) {
    KY_TRACE_ERROR("The uploaded " + shown + " is not a sessions archive: it cannot be decrypted");
    return kNoDescription;
  }
  QByteArray names;
  QByteArray verbose;
  if (!SessionArchiveTar::List(packed, names, verbose))
    return kNoDescription;
  QString problem;
  if (!SessionArchiveMembers::CheckListing(names, verbose, problem)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + Printable(problem));
    return kRefusedEntries;
  }
  TarListing::Totals const totals = TarListing::Measure(verbose);
  if (!TarListing::IsWithinBounds(totals, m_uploadMaximumMembers, m_uploadMaximumBytes)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + QString::number(totals.members) +
                   " entries of at least " + QString::number(totals.bytes) + " bytes");
    return kTooLarge;
  }
  QDir().mkpath(m_sessionsPath);
  if (!RoomFor(totals.bytes, work->path(), m_sessionsPath)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": no room for its " + QString::number(totals.bytes) +
                   " bytes");
    return kNoSpace;
  }
  QString const unpacked = work->path() + "/unpacked";
  if (!QDir().mkdir(unpacked) || !SessionArchiveTar::Extract(packed, unpacked))
    return kNoDescription;
  // tar may still have made what its listing did not show as such.
  if (!SessionArchiveMembers::CheckExtractedTree(unpacked, problem)) {
    KY_TRACE_ERROR("Refused sessions archive " + shown + ": " + Printable(problem));
    return kRefusedEntries;
  }

  QString const extracted = unpacked + "/Sessions";
  QStringList const descriptions =
      QDir(extracted).entryList({QLatin1String(Format::kDescriptionFileName)}, QDir::Files | QDir::NoSymLinks);
  if (descriptions.size() != 1)
    return kNoDescription;
  // Read afresh: the description of an earlier archive may have had the same size and time.
  QString const description = extracted + "/" + descriptions.first();
  if (InstallPaths::ReadIniKey(description, QLatin1String(Format::kProjectKey)).toString() !=
      QLatin1String(Format::kProjectName))
    return kNotCompatible;
  QString const version = InstallPaths::ReadIniKey(description, QLatin1String(Format::kVersionKey)).toString();
  if (!version.contains('.'))
    return kNoMajorVersion;
  int const major = version.left(version.indexOf('.')).toInt(); // not a number: 0
  if (major < Format::kMajorVersion)
    return kOlderVersion;
  if (major > Format::kMajorVersion)
    return kNewerVersion;

  // Hidden folders are no sessions but are copied all the same.
  for (QString const& name : QDir(extracted).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    bool const hidden = name.startsWith('.');
    if (hidden ? !SafeNames::IsSafeBareName(name) : !SafeNames::IsSafeSessionName(name)) {
      KY_TRACE_ERROR("Refused sessions archive " + shown + ": session name \"" + Printable(name) + "\"");
      return kRefusedSessionName;
    }
  }
  QSet<QString> all(existing.begin(), existing.end());
  for (QString const& name : SessionFolderNames(extracted))
    all.insert(name);
  if (static_cast<unsigned int>(all.size()) > m_maximumNumberOfSessions)
    return TooManySessions(all.size(), m_maximumNumberOfSessions);
  return MergeUnpackedSessions(extracted);
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::MergeUnpackedSessions(QString const& unpackedSessions)
{
  if (!QDir().mkpath(m_sessionsPath)) {
    KY_TRACE_ERROR("Cannot create the sessions folder " + Printable(m_sessionsPath));
    return kCopyFailed;
  }
  // A stored session folder (or anything below it) may be a link: the merge writes only
  // where the path stays inside the sessions folder once links are resolved.
  QDirIterator entries(unpackedSessions, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    QString const target = m_sessionsPath + entries.next().mid(unpackedSessions.size());
    if (!SafeNames::IsPathInside(target, m_sessionsPath)) {
      KY_TRACE_ERROR("Refused sessions archive: " + Printable(target) + " leads out of the sessions folder");
      return kOutsideSessions;
    }
  }
  bool const copied = CLASS_UTILS::CopyRecursively(unpackedSessions, m_sessionsPath);
  SyncFolder(m_sessionsPath);
  if (!copied) {
    KY_TRACE_ERROR("The sessions of an uploaded archive could not all be copied into " + Printable(m_sessionsPath));
    return kCopyFailed;
  }
  return kImported;
}
