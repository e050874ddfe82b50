// The steps of a new update request: decryption, unpacking with its checks, and the
// emptying of the work folder.
#include "gateway/updater.h"

#include "gateway/work_folder_snapshot.h"

#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/archive_members.h"
#include "utils/archive_tree.h"
#include "utils/install_paths.h"
#include "utils/process_runner.h"
#include "utils/tar_listing.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace
{

// Exit code given in the trace of a step that ran no child (decryption) or whose child
// could not be started.
constexpr int kNoExitCode = -1;

int ExitCodeOf(ProcessResult const& result)
{
  return result.started && !result.crashed ? result.exitCode : kNoExitCode;
}

QByteArray OutputOf(ProcessResult const& result)
{
  if (!result.started)
    return "the command could not be started";
  if (result.timedOut)
    return "the command did not finish in time";
  return result.standardOutput + result.standardError;
}

} // namespace

QString CLASS_UPDATER::CommandFailureText(int code, QByteArray const& output, QString const& ending)
{
  return "Error code: '" + QString::number(code) + " - Error message: '" + QString::fromLocal8Bit(output) + ending;
}

bool CLASS_UPDATER::Synchronize()
{
  ProcessResult const result = ProcessRunner::Run(QStringLiteral("sync"), {}, QString(), ProcessRunner::kNoTimeout);
  if (result.ok())
    return true;
  m_currentUpdaterState = UPDATER_STATE_SYNC_FAILED;
  QByteArray const output = result.started && !result.timedOut ? result.standardOutput : OutputOf(result);
  KY_TRACE_ERROR(CommandFailureText(ExitCodeOf(result), output, QStringLiteral("' during the synchronization.")));
  return false;
}

void CLASS_UPDATER::UnCryptUpdaterFile(QStringList const& i_files, QString& o_archivePath)
{
  if (i_files.size() != 1) {
    m_currentUpdaterState = UPDATER_STATE_NOT_ONE_PACKAGE;
    KY_TRACE_ERROR("More than one update file in: " + m_updaterDirPath + ".");
    return;
  }
  QString const packagePath = m_updaterDirPath + "/" + i_files.first();
  m_kyUpdaterFilePath = m_updaterWorkDirPath + "/" + i_files.first() + ".tar.gz";
  o_archivePath = m_kyUpdaterFilePath;
  ClearDir(m_updaterWorkDirPath);

  // In-process AES-256-CBC: the same files as "openssl enc -d" with the published key.
  if (!AesCipher::DecryptFile(packagePath, o_archivePath, m_settings.key.key, m_settings.key.iv)) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    KY_TRACE_ERROR(CommandFailureText(kNoExitCode, "the package does not decrypt with the update key",
                                      QStringLiteral("' during the uncryption.")));
    return;
  }
  if (!Synchronize())
    return;
  if (!QFile::remove(packagePath)) {
    m_currentUpdaterState = UPDATER_STATE_CANNOT_REMOVE;
    KY_TRACE_ERROR("Can not remove the file: " + packagePath);
    return;
  }
  m_currentUpdaterState = UPDATER_STATE_STEP_DONE;
}

bool CLASS_UPDATER::ClearDir(QString const& i_dir)
{
  // Hidden entries stay (the updater program may keep its own there); a refused package
  // removes what it made and nothing else, see UnCompressUpdaterFile.
  QDir const dir(i_dir);
  QDir::Filters const common = QDir::NoDotAndDotDot | QDir::System;
  for (QString const& name : dir.entryList(QDir::Files | common, QDir::Name | QDir::IgnoreCase))
    if (!QFile::remove(dir.filePath(name)))
      KY_TRACE_ERROR("Error during the suppression of the sub-folder: " + name);
  for (QString const& name : dir.entryList(QDir::Dirs | common, QDir::Name | QDir::IgnoreCase))
    if (!CLASS_UTILS::RemoveDir(dir.filePath(name)))
      KY_TRACE_ERROR("Error during the suppression of the sub-folder: " + name);
  return true;
}

bool CLASS_UPDATER::MemberNamesStayInside(QString const& i_archivePath, QString const& i_plainPath)
{
  // Decompressed once into a plain tar file, counted as it comes: a small package that
  // inflates without end is stopped at what a package within the bounds could take. The
  // listing of that file is then read as it comes, names exactly as stored (no stripping
  // of "/" or ".."), and stopped at the first member refused or beyond a bound.
  TarListing::Bounds const& bounds = m_settings.listingBounds;
  TarListing::Result result =
      TarListing::Decompress(i_archivePath, i_plainPath, TarListing::StreamBytes(bounds), m_settings.unpackTimeoutMs);
  if (result.outcome == TarListing::Outcome::Listed) {
    QString const root = QFileInfo(m_updaterWorkDirPath).canonicalFilePath();
    // Devices, pipes and sockets are not even made: only files, folders and links are
    // unpacked (links are checked once unpacked).
    auto const check = [this, &root](TarListing::Member const& member, QString& problem) {
      QString const name = QString::fromLocal8Bit(member.name);
      if (!QByteArray("-dlh").contains(member.type)) {
        problem = "its member \"" + name + "\" is not a file, folder or link";
        return false;
      }
      // tar keeps a backslash as a byte of the name, and takes any name but one with NUL.
      if (!ArchiveMembers::IsSafePath(member.name, ArchiveMembers::Backslash::IsAByte,
                                      ArchiveMembers::ControlCharacters::Taken) ||
          !LandsInside(name, root)) {
        problem = "its member \"" + name + "\" leaves " + m_updaterWorkDirPath;
        return false;
      }
      return true;
    };
    result = TarListing::List(i_plainPath, bounds, check, m_settings.unpackTimeoutMs);
  }
  if (result.outcome != TarListing::Outcome::Listed) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    if (result.outcome == TarListing::Outcome::Failed)
      KY_TRACE_ERROR(CommandFailureText(ExitCodeOf(result.process), result.problem.toLocal8Bit(),
                                        QStringLiteral("' during the uncrompress.")));
    else
      KY_TRACE_ERROR("The update package is refused: " + result.problem);
    return false;
  }
  if (QStorageInfo(m_updaterWorkDirPath).bytesAvailable() < result.totals.bytes) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    KY_TRACE_ERROR("The update package is refused: its " + QString::number(result.totals.bytes) +
                   " bytes do not fit in " + m_updaterWorkDirPath);
    return false;
  }
  return true;
}

bool CLASS_UPDATER::LandsInside(QString const& i_memberName, QString const& i_root) const
{
  // tar follows a link that stood in the work folder before the package (a hidden one of an
  // earlier updater program is kept there): a member below it must still land inside.
  int const parentEnd = i_memberName.lastIndexOf(QLatin1Char('/'), i_memberName.endsWith('/') ? -2 : -1);
  return parentEnd <= 0 || ArchiveTree::LeadsInside(m_updaterWorkDirPath + "/" + i_memberName.left(parentEnd), i_root);
}

QString CLASS_UPDATER::MakeUnpackingDir()
{
  // Beside the work folder, on the partition, so a package needs no room in the system's
  // temporary folder; out of the work folder, where a member of the same name would write
  // over it. What a killed request left there goes first.
  QString const folder = InstallPaths::PrivateFolder(m_updaterUnpackingDirPath);
  if (!folder.isEmpty())
    CLASS_UTILS::EmptyDir(folder);
  return folder;
}

bool CLASS_UPDATER::UnpackedTreeStaysInside(WorkFolderSnapshot const& i_before)
{
  // A link must lead inside the work folder; what it leads to may not exist yet (the
  // updater program may make it). What stood there before the package is not the package's.
  QString const refused = ArchiveTree::SweepEntries(m_updaterWorkDirPath, i_before.Changes(),
                                                    {ArchiveTree::Unsafe::Refused, ArchiveTree::Links::KeptWhenInside});
  if (refused.isEmpty())
    return true;
  m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
  KY_TRACE_ERROR("The update package is refused: its member \"" + QDir(m_updaterWorkDirPath).relativeFilePath(refused) +
                 "\" is a link that leaves " + m_updaterWorkDirPath + " or not a plain file or folder");
  return false;
}

bool CLASS_UPDATER::UnpackWithinTheWorkFolder(QString const& i_archivePath, WorkFolderSnapshot const& i_before)
{
  QString const unpackingDir = MakeUnpackingDir();
  if (unpackingDir.isEmpty()) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    KY_TRACE_ERROR(CommandFailureText(kNoExitCode,
                                      "cannot make the private folder " + m_updaterUnpackingDirPath.toLocal8Bit(),
                                      QStringLiteral("' during the uncrompress.")));
    return false;
  }
  QString const plainPath = unpackingDir + "/package.tar";
  bool unpacked = MemberNamesStayInside(i_archivePath, plainPath);
  if (unpacked) {
    QString const folder = QFileInfo(i_archivePath).absolutePath();
    // Owners are not taken from the package; GNU tar keeps a link from being followed by a
    // later member of the same package.
    ProcessResult const unpack = ProcessRunner::Run(
        QStringLiteral("tar"),
        {QStringLiteral("-xf"), plainPath, QStringLiteral("-C"), folder, QStringLiteral("--no-same-owner")}, QString(),
        m_settings.unpackTimeoutMs);
    unpacked = unpack.ok();
    if (!unpacked) {
      m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
      KY_TRACE_ERROR(
          CommandFailureText(ExitCodeOf(unpack), OutputOf(unpack), QStringLiteral("' during the uncrompress.")));
    }
  }
  CLASS_UTILS::RemoveDir(unpackingDir);
  return unpacked && UnpackedTreeStaysInside(i_before);
}

void CLASS_UPDATER::UnCompressUpdaterFile(QString const& i_archivePath)
{
  // Nothing of a package that fails to unpack, or is refused, is kept for the updater
  // program (a partial tree may hold a link that leads out of the folder); what stood in
  // the work folder before it stays.
  WorkFolderSnapshot const before(m_updaterWorkDirPath);
  if (!UnpackWithinTheWorkFolder(i_archivePath, before)) {
    before.RemoveChanges();
    QFile::remove(i_archivePath);
    return;
  }
  if (!Synchronize())
    return;
  if (!QFile::remove(i_archivePath)) {
    m_currentUpdaterState = UPDATER_STATE_CANNOT_REMOVE;
    KY_TRACE_ERROR("Can not remove the file: " + i_archivePath);
    return;
  }
  m_currentUpdaterState = UPDATER_STATE_STEP_DONE;
}
