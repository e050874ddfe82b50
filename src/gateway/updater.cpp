#include "gateway/updater.h"

#include "traces/traces.h"
#include "utils/install_paths.h"

#include <QFileInfo>

CLASS_UPDATER::CLASS_UPDATER(QObject* parent) : QObject(parent) {}

void CLASS_UPDATER::SetPartitionPath(QString const& i_partitionPath)
{
  m_updaterDirPath = i_partitionPath + "/html/updater";
  m_partitionPath = i_partitionPath;
  m_updaterProgramName = QStringLiteral("Varudududu_Updater");
  m_updaterWorkDirPath = i_partitionPath + "/Updater_Work";
  m_updaterProgramPath = m_updaterWorkDirPath + "/" + m_updaterProgramName;
}

void CLASS_UPDATER::UpdaterNewRequest(QString& o_version)
{
  Q_UNUSED(o_version)
  m_currentUpdaterState = UPDATER_STATE_COMMAND_FAILED;
  KY_TRACE_ERROR("Update packages cannot be unpacked by this version; " + m_updaterDirPath + " left untouched");
}

void CLASS_UPDATER::UpdaterApplyRequest()
{
  m_currentUpdaterState = UPDATER_STATE_NO_PROGRAM;
  KY_TRACE_ERROR("Update packages cannot be applied by this version; " + m_updaterProgramPath + " was not run");
}

void CLASS_UPDATER::GetUpdaterPackageVersion(QString const& i_path, QString& o_version)
{
  QString const versionFile = InstallPaths::VersionFile(QFileInfo(i_path).absolutePath());
  if (!QFileInfo::exists(versionFile)) {
    m_currentUpdaterState = UPDATER_STATE_NO_VERSION_FILE;
    KY_TRACE_ERROR(QStringLiteral("Version file doesn't exist in the updater package!"));
    return;
  }
  o_version = InstallPaths::ReadIniKey(versionFile, QStringLiteral("version"), QString()).toString();
}
