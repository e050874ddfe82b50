// The front-end's session requests (delete, state, duplicate, rename, create, download),
// the session upgrade and the report of an uploaded session archive.

#include "gateway/interface_message_manager.h"
#include "gateway/simulator_gateway.h"

#include "traces/traces.h"
#include "utils/safe_names.h"

#include <QDateTime>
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
    KY_TRACE_ERROR(QStringLiteral("Session archives cannot be made by this version; nothing to download"));
    Send(Messages::GetSessionsArchiveStateInterfaceMessage(QStringLiteral("download"), QString(), 1));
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
  QString const copy = name + "_" + QString::number(QDateTime::currentSecsSinceEpoch());
  if (CheckSessionName(name))
    KY_TRACE_ERROR("Session upgrades are not available in this version; " + name + " was not upgraded to " +
                   upgraderTo);
  Send(Messages::GetSessionUpgradeInterfaceMessage(true, copy, false));
  SendSessionsList();
}

void CLASS_SIMULATOR_GATEWAY::SLOT_UploadState(QString const& text)
{
  Send(Messages::GetSessionsArchiveStateInterfaceMessage(QStringLiteral("upload"), text, 0));
}
