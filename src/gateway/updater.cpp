/*
 * Runs a new update request as a chain of steps, each of which sets m_currentUpdaterState, and
 * stops at the first step that leaves it other than STEP_DONE. SetPartitionPath must come first,
 * since every folder and the program path are built from the partition. A request collects the
 * ".kyu" files of the updater folder, has the package decrypted and unpacked into the work folder,
 * reads the version beside the archive, and ends as PACKAGE_READY or NO_PROGRAM. An apply later
 * runs the program in the work folder and records whether it succeeded.
 */
#include "gateway/updater.h"

#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFileInfo>

CLASS_UPDATER::CLASS_UPDATER(QObject* parent) : QObject(parent) {}

void CLASS_UPDATER::SetPartitionPath(QString const& i_partitionPath)
{
  m_updaterDirPath = i_partitionPath + InstallPaths::kUpdaterBelowPartition;
  m_partitionPath = i_partitionPath;
  m_updaterProgramName = QStringLiteral("Varudududu_Updater");
  m_updaterWorkDirPath = i_partitionPath + InstallPaths::kUpdaterWorkBelowPartition;
  // The program is looked for in the work folder, where the unpacked package put it, not in the
  // updater folder.
  m_updaterProgramPath = m_updaterWorkDirPath + "/" + m_updaterProgramName;
  m_updaterUnpackingDirPath = i_partitionPath + InstallPaths::kUpdaterUnpackingBelowPartition;
}

void CLASS_UPDATER::UpdaterNewRequest(QString& o_version)
{
  // Without the folder, o_version is left as the caller passed it.
  if (!QFileInfo(m_updaterDirPath).isDir()) {
    m_currentUpdaterState = UPDATER_STATE_NO_UPDATER_FOLDER;
    KY_TRACE_ERROR("Updater directory ( " + m_updaterDirPath + ") doesn't exist.");
    return;
  }
  QStringList packages;
  // Links are left out below, so a link named "x.kyu" is not counted as a package.
  QFileInfoList const entries = QDir(m_updaterDirPath).entryInfoList({QStringLiteral("*.kyu")}, QDir::Files);
  for (QFileInfo const& entry : entries)
    if (!entry.isSymLink())
      packages.append(entry.fileName());

  QString archivePath;
  // Zero or several names end here as NOT_ONE_PACKAGE; archivePath is set only when there is
  // exactly one.
  UnCryptUpdaterFile(packages, archivePath);
  if (m_currentUpdaterState != UPDATER_STATE_STEP_DONE)
    return;
  UnCompressUpdaterFile(archivePath);
  if (m_currentUpdaterState != UPDATER_STATE_STEP_DONE)
    return;
  // The archive sits in the work folder, so the "version.ini" read is the one the package unpacked
  // there.
  GetUpdaterPackageVersion(archivePath, o_version);
  if (m_currentUpdaterState != UPDATER_STATE_STEP_DONE)
    return;
  m_currentUpdaterState = FoundTheUpdaterProgram() ? UPDATER_STATE_PACKAGE_READY : UPDATER_STATE_NO_PROGRAM;
}

void CLASS_UPDATER::UpdaterApplyRequest()
{
  LaunchTheUpdaterProgramWithArguments(QStringLiteral("--update true"));
}

void CLASS_UPDATER::GetUpdaterPackageVersion(QString const& i_path, QString& o_version)
{
  QString const versionFile = InstallPaths::VersionFile(QFileInfo(i_path).absolutePath());
  if (!QFileInfo::exists(versionFile)) {
    m_currentUpdaterState = UPDATER_STATE_NO_VERSION_FILE;
    KY_TRACE_ERROR(QStringLiteral("Version file doesn't exist in the updater package!"));
    return;
  }
  // A file without the key yields an empty version, and the state stays STEP_DONE.
  o_version = TracedIni::ReadKey(versionFile, QStringLiteral("version"), QString()).toString();
}

bool CLASS_UPDATER::FoundTheUpdaterProgram() const
{
  QFileInfo const program(m_updaterProgramPath);
  // exists() follows a link, so isSymLink() also accepts a link whose target is missing.
  return !m_updaterProgramPath.isEmpty() && (program.exists() || program.isSymLink());
}

void CLASS_UPDATER::LaunchTheUpdaterProgramWithArguments(QString const& i_arguments)
{
  if (!FoundTheUpdaterProgram()) {
    m_currentUpdaterState = UPDATER_STATE_NO_PROGRAM;
    KY_TRACE_ERROR("Updater program doesn't exist in the updater package ( " + m_updaterProgramPath + "!");
    return;
  }
  // Run from the work folder, beside the files it installs, and waited for to its end:
  // an installer killed half way leaves a half-updated installation.
  ProcessResult const result =
      ProcessRunner::Run(m_updaterProgramPath, i_arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                         m_updaterWorkDirPath, ProcessRunner::kNoTimeout);
  if (result.ok()) {
    m_currentUpdaterState = UPDATER_STATE_PROGRAM_SUCCEEDED;
    return;
  }
  m_currentUpdaterState = UPDATER_STATE_PROGRAM_FAILED;
  KY_TRACE_ERROR("Updater program cannot be launched at path '" + m_updaterProgramPath + " " + i_arguments + "'!");
}
