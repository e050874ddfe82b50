// The front-end's session requests (delete, state, duplicate, rename, create, download),
// the session upgrade and the report of an uploaded session archive.

#include "gateway/interface_message_manager.h"
#include "gateway/simulator_gateway.h"

#include "traces/traces.h"
#include "utils/safe_names.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

namespace
{

using Messages = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

QStringList StringList(QJsonValue const& value)
{
  QStringList list;
  for (QJsonValue const& element : value.toArray())
    list.append(element.toString());
  return list;
}

} // namespace

void CLASS_SIMULATOR_GATEWAY::SendSessionsList()
{
  Send(Messages::GetSessionsUpdateInfoInterfaceMessage(m_sessions.GetAllSessionsAvailable(), &m_devices, &m_platforms));
}

bool CLASS_SIMULATOR_GATEWAY::CheckSessionName(QString const& name)
{
  if (SafeNames::IsSafeSessionName(name))
    return true;
  KY_TRACE_ERROR("Refused session name \"" + name + "\"");
  return false;
}

bool CLASS_SIMULATOR_GATEWAY::IsRunningSession(QString const& name) const
{
  // The core's flag, not the store's record: a failed start leaves the record set.
  return m_core.GetSimulationRunning() && m_sessions.SessionIsRunning() && m_sessions.GetSessionName() == name;
}

void CLASS_SIMULATOR_GATEWAY::SessionsRequest(QString const& name, QString const& action, QJsonObject const& command)
{
  if (action == QLatin1String("delete")) {
    DeleteSessionFolder(name);
    SendSessionsList();
  } else if (action == QLatin1String("state")) {
    SendSessionsList();
  } else if (action == QLatin1String("duplicate") || action == QLatin1String("rename")) {
    QJsonValue const newName = command.value(QLatin1String("new_session_name"));
    if (!newName.isString()) {
      KY_TRACE_ERROR("The \"" + action + "\" request has invalid parameters");
      return;
    }
    if (action == QLatin1String("rename")) {
      RenameSession(name, newName.toString());
    } else if (CheckSessionName(name) && CheckSessionName(newName.toString()) &&
               !m_sessions.DuplicateSession(name, newName.toString())) {
      KY_TRACE_ERROR("Error during the copy of " + name + "in" + newName.toString());
    }
    SendSessionsList();
  } else if (action == QLatin1String("create")) {
    CreateSession(name, command);
    SendSessionsList();
  } else if (action == QLatin1String("download")) {
    // An empty name tells the front-end that no archive was made.
    Send(Messages::GetSessionsArchiveStateInterfaceMessage(QStringLiteral("download"),
                                                           m_sessions.FormattingArchiveToDownload(), 1));
  }
}

void CLASS_SIMULATOR_GATEWAY::DeleteSessionFolder(QString const& name)
{
  if (!CheckSessionName(name))
    return;
  if (IsRunningSession(name)) {
    KY_TRACE_ERROR("The session " + name + " is running and cannot be deleted");
    return;
  }
  if (!m_sessions.DeleteSession(name))
    KY_TRACE_ERROR("Error deleting the session directory " + name);
}

void CLASS_SIMULATOR_GATEWAY::RenameSession(QString const& name, QString const& newName)
{
  if (!CheckSessionName(name) || !CheckSessionName(newName))
    return;
  // Its stop would save into a folder that no longer exists.
  if (IsRunningSession(name)) {
    KY_TRACE_ERROR("The session " + name + " is running and cannot be renamed");
    return;
  }
  if (!m_sessions.DuplicateSession(name, newName)) {
    KY_TRACE_ERROR("Error during the copy of " + name + "in" + newName);
    return;
  }
  if (!m_sessions.DeleteSession(name))
    KY_TRACE_ERROR("Error deleting the session directory " + name);
}

void CLASS_SIMULATOR_GATEWAY::CreateSession(QString const& name, QJsonObject const& command)
{
  if (!CheckSessionName(name))
    return;
  // Creating makes the new session the store's launched one. While a simulation runs, that
  // record names the session its stop saves into, so it is put back afterwards.
  bool const running = m_core.GetSimulationRunning();
  SessionInformation const launched = m_sessions.GetSimulationLaunchedInformation();

  // A refused creation (the name exists already) must not rewrite that session's file.
  if (m_sessions.ConfigureNewSession(name, command.value(QLatin1String("device_id")).toString(),
                                     command.value(QLatin1String("platform_id")).toString(),
                                     command.value(QLatin1String("version")).toString(),
                                     command.value(QLatin1String("lastModified")).toString(),
                                     StringList(command.value(QLatin1String("slot_id_array"))),
                                     StringList(command.value(QLatin1String("options_id_array")))))
    m_sessions.CreateSessionInformationsFile();

  if (!running)
    return;
  if (launched.name.isEmpty())
    m_sessions.ClearData();
  else
    m_sessions.ConfigureLaunchedSession(launched.name);
  if (m_sessions.GetSimulationLaunchedInformation() != launched)
    KY_TRACE_ERROR("The running session " + launched.name + " could not be restored after creating " + name);
}

void CLASS_SIMULATOR_GATEWAY::UpgradeRequest(QString const& name, QString const& upgraderTo)
{
  Send(Messages::GetSessionUpgradeInterfaceMessage(false, QString(), false));
  QString const copy = UpgradeCopyName(name);
  bool succeeded = false;
  if (m_core.GetSimulationRunning()) {
    // The upgrade loads the target device into the one core and clears it afterwards,
    // which would take the running simulation's model and servers with it.
    KY_TRACE_ERROR("A session cannot be upgraded while a simulation runs; " + name + " was not upgraded");
  } else if (CheckSessionName(name) && CheckSessionName(copy)) {
    // A failed copy removes what it made; a folder of that name that existed before is
    // another session and stays.
    if (!m_sessions.DuplicateSession(name, copy)) {
      KY_TRACE_ERROR("Error during the copy of " + name + "in" + copy);
    } else {
      succeeded = UpgradeCopy(copy, upgraderTo);
      if (!succeeded && !m_sessions.DeleteSession(copy))
        KY_TRACE_ERROR("Error deleting the session directory " + copy);
    }
  }
  Send(Messages::GetSessionUpgradeInterfaceMessage(true, copy, succeeded));
  SendSessionsList();
}

QString CLASS_SIMULATOR_GATEWAY::UpgradeCopyName(QString const& name) const
{
  // Two upgrades within one second would otherwise name the same copy.
  qint64 seconds = QDateTime::currentSecsSinceEpoch();
  QString copy = name + "_" + QString::number(seconds);
  for (int tries = 0; tries < 1000; ++tries) {
    QFileInfo const folder(m_sessions.GetSessionsPath() + "/" + copy);
    if (!folder.exists() && !folder.isSymLink())
      break;
    copy = name + "_" + QString::number(++seconds);
  }
  return copy;
}

bool CLASS_SIMULATOR_GATEWAY::UpgradeCopy(QString const& copy, QString const& upgraderTo)
{
  m_sessions.SetSessionName(copy);
  QString const folder = m_sessions.GetSessionsPath() + "/" + copy;
  SessionInformation information;
  m_sessions.GetSessionInformationsFileData(folder, information);
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const target =
      m_devices.GetInformationAboutDevice(information.deviceId, information.platformId, upgraderTo);
  QString const platformFolder =
      m_platforms.GetPlatformPathWithPlatformAndVersionFromDevice(target.GetPlatformId(), target.GetVersion());
  // Empty folders would have the device's files looked for from the file system's root.
  if (target.GetDeviceFolderPath().isEmpty() || platformFolder.isEmpty()) {
    KY_TRACE_ERROR("No device " + information.deviceId + " of the platform " + information.platformId + " in version " +
                   upgraderTo + " with its platform; " + copy + " cannot be upgraded");
    return false;
  }
  SessionInformation upgraded;
  if (!m_upgrader.UpgradeSessionInformationFile(copy, folder, target, upgraded))
    return false;
  m_sessions.ConfigureLaunchedSession(copy);
  if (!m_core.InitDeviceVariables(target.GetDeviceFolderPath(), platformFolder, true)) {
    // Whatever was loaded before the failure must not stay in the core.
    m_core.ClearSimulatorData();
    return false;
  }
  m_core.LaunchSimulation(true);
  m_upgrader.UpgradeVariableSession(folder, CLASS_IMPORT_VARIABLES(m_core.GetDataController()->GetVariablesManager()));
  m_sessions.UpdateLastModifiedDataIntoInformationsFile(false);
  QString valuesNotSaved;
  m_sessions.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_VARIABLES, &valuesNotSaved);
  TellNotSaved(QStringLiteral("values"), valuesNotSaved);
  m_sessions.ClearData();
  m_core.ClearSimulatorData();
  return true;
}

void CLASS_SIMULATOR_GATEWAY::SLOT_UploadState(QString const& text)
{
  Send(Messages::GetSessionsArchiveStateInterfaceMessage(QStringLiteral("upload"), text, 0));
}
