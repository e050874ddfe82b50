// The steps of a new update request: decryption, unpacking with its checks, and the
// emptying of the work folder.
#include "gateway/updater.h"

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
#include <QTemporaryDir>

#include <memory>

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
  // leaves none, see RemoveRefusedPackage.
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
    // Devices, pipes and sockets are not even made: only files, folders and links are
    // unpacked (links are checked once unpacked).
    auto const check = [this](TarListing::Member const& member, QString& problem) {
      QString const name = QString::fromLocal8Bit(member.name);
      if (!QByteArray("-dlh").contains(member.type)) {
        problem = "its member \"" + name + "\" is not a file, folder or link";
        return false;
      }
      // tar keeps a backslash as a byte of the name.
      if (!ArchiveMembers::IsSafePath(member.name, ArchiveMembers::Backslash::IsAByte)) {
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

void CLASS_UPDATER::RemoveRefusedPackage()
{
  CLASS_UTILS::EmptyDir(m_updaterWorkDirPath);
}

bool CLASS_UPDATER::UnpackedTreeStaysInside()
{
  // A link must lead inside the work folder; what it leads to may not exist yet (the
  // updater program may make it).
  QString const refused =
      ArchiveTree::Sweep(m_updaterWorkDirPath, {ArchiveTree::Unsafe::Refused, ArchiveTree::Links::KeptWhenInside});
  if (refused.isEmpty())
    return true;
  m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
  KY_TRACE_ERROR("The update package is refused: its member \"" + QDir(m_updaterWorkDirPath).relativeFilePath(refused) +
                 "\" is a link that leaves " + m_updaterWorkDirPath + " or not a plain file or folder");
  return false;
}

void CLASS_UPDATER::UnCompressUpdaterFile(QString const& i_archivePath)
{
  // The decompressed package stays out of the folder it is unpacked into, where a member
  // of the same name would write over it.
  QString const privateFolder = InstallPaths::PrivateTempFolder(InstallPaths::kSessionArchivesTempFolder);
  std::unique_ptr<QTemporaryDir> plainFolder;
  if (!privateFolder.isEmpty())
    plainFolder = std::make_unique<QTemporaryDir>(privateFolder + "/update_package-XXXXXX");
  if (!plainFolder || !plainFolder->isValid()) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    KY_TRACE_ERROR(CommandFailureText(kNoExitCode, "no private temporary folder to decompress the package in",
                                      QStringLiteral("' during the uncrompress.")));
    RemoveRefusedPackage();
    return;
  }
  QString const plainPath = plainFolder->filePath(QStringLiteral("package.tar"));
  // Nothing of a package that fails to unpack, or is refused, is kept for the updater
  // program: a partial tree may hold a link that leads out of the folder.
  if (!MemberNamesStayInside(i_archivePath, plainPath)) {
    RemoveRefusedPackage();
    return;
  }
  QString const folder = QFileInfo(i_archivePath).absolutePath();
  // Owners are not taken from the package; GNU tar keeps a link from being followed by a
  // later member of the same package.
  ProcessResult const unpack = ProcessRunner::Run(
      QStringLiteral("tar"),
      {QStringLiteral("-xf"), plainPath, QStringLiteral("-C"), folder, QStringLiteral("--no-same-owner")}, QString(),
      m_settings.unpackTimeoutMs);
  if (!unpack.ok()) {
    m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
    KY_TRACE_ERROR(
        CommandFailureText(ExitCodeOf(unpack), OutputOf(unpack), QStringLiteral("' during the uncrompress.")));
    RemoveRefusedPackage();
    return;
  }
  if (!UnpackedTreeStaysInside()) {
    RemoveRefusedPackage();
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
