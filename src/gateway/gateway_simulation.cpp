// Starting, stopping and reporting a simulation; the core's server reports; the device
// scripts' questions about their session and their request to stop.

#include "gateway/interface_message_manager.h"
#include "gateway/simulator_gateway.h"

#include "traces/traces.h"

#include <QTimer>

namespace
{
using Messages = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

} // namespace

void CLASS_SIMULATOR_GATEWAY::SendSimulationState(_SIMULATION_STATUS status)
{
  Send(Messages::GetSimulationStateInterfaceMessage(status, m_sessions.GetSimulationLaunchedInformation()));
}

void CLASS_SIMULATOR_GATEWAY::StartSimulation(QString const& session)
{
  SendSimulationState(SIMULATION_STARTING);
  if (m_devices.GetDevicesInfoList().isEmpty() || m_platforms.GetPlatformsInfoList().isEmpty()) {
    KY_TRACE_ERROR(QStringLiteral("We can not define all the machines and platform available."));
  } else if (m_core.GetSimulationRunning()) {
    // A second start changes nothing.
  } else if (!CheckSessionName(session)) {
    SLOT_AllServersWillBeClosedForSecurity();
  } else {
    m_sessions.ConfigureLaunchedSession(session);
    bool const isNew = m_sessions.IsNewSession();
    CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const device = m_devices.GetInformationAboutDevice(
        m_sessions.GetDeviceId(), m_sessions.GetDevicePlatform(), m_sessions.GetDevicePlatformVersion());
    if (!m_sessions.SessionIsRunning()) {
      // Without a name the session has no folder: its stop would save nothing.
      KY_TRACE_ERROR("The session " + session + " cannot be started: its information file gives it no name");
      SLOT_AllServersWillBeClosedForSecurity();
    } else if (device.GetDeviceFolderName().isEmpty()) {
      SLOT_AllServersWillBeClosedForSecurity();
    } else {
      QString const platformFolder =
          m_platforms.GetPlatformPathWithPlatformAndVersionFromDevice(device.GetPlatformId(), device.GetVersion());
      if (m_core.InitSimulation(m_sessions.GetPartitionPath(), m_sessions.GetCurrentSessionPath(), platformFolder,
                                device.GetPlatformId(), device.GetVersion(), isNew, session)) {
        m_sessions.ImportPlumoxFolders();
        m_core.LaunchSimulation(isNew);
      } else {
        SLOT_AllServersWillBeClosedForSecurity();
      }
    }
  }
  SendSimulationState(m_core.GetSimulationRunning() ? SIMULATION_RUNNING : SIMULATION_STOPPED);
}

void CLASS_SIMULATOR_GATEWAY::StopSimulation()
{
  SendSimulationState(SIMULATION_STOPPING);
  if (m_core.GetSimulationRunning()) {
    // Saved while the model still holds the values.
    if (m_sessions.SessionIsRunning()) {
      QString valuesNotSaved;
      QString foldersNotSaved;
      m_sessions.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL, &valuesNotSaved, &foldersNotSaved);
      // The stop goes on as ever; the user learns at once what of this run is lost.
      TellNotSaved(QStringLiteral("values"), valuesNotSaved);
      TellNotSaved(QStringLiteral("web folders"), foldersNotSaved);
      m_sessions.UpdateLastModifiedDataIntoInformationsFile(false);
      m_sessions.ClearData();
    }
    m_core.StopSimulation();
  }
  SendSimulationState(m_core.GetSimulationRunning() ? SIMULATION_RUNNING : SIMULATION_STOPPED);
  SendSessionsList();
}

void CLASS_SIMULATOR_GATEWAY::TellNotSaved(QString const& what, QString const& reason)
{
  if (!reason.isEmpty())
    SLOT_Error(kNotSavedErrorCode, QStringLiteral("The %1 of session \"%2\" could not be saved: %3.")
                                       .arg(what, m_sessions.GetSessionName(), reason));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_AllServersLaunched()
{
  Send(Messages::GetStartSimulationInterfaceMessage(QStringLiteral("All servers launched")));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_AllServersClosed()
{
  Send(Messages::GetStopSimulationInterfaceMessage(QStringLiteral("All servers stopped")));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_ServerOnPortHasAnError(int const& port)
{
  m_core.CloseServerByPortNumber(port);
  Send(Messages::GetErrorInterfaceMessage(1, "Error on server port: " + QString::number(port)));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_AllServersWillBeClosedForSecurity()
{
  // Only the core stops: no session is saved and no state is reported.
  if (m_core.GetSimulationRunning())
    m_core.StopSimulation();
  Send(Messages::GetErrorInterfaceMessage(2, QStringLiteral("All servers will be closed for security")));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_Error(int const& code, QString const& message)
{
  Send(Messages::GetErrorInterfaceMessage(code, message));
}

void CLASS_SIMULATOR_GATEWAY::SLOT_StopSimulation()
{
  // The script that asks is still running its own call; the stop comes later, whatever
  // happens in between, and every request gets its own stop.
  QTimer::singleShot(kScriptStopDelayMs, Qt::CoarseTimer, this, [this] { StopSimulation(); });
}

void CLASS_SIMULATOR_GATEWAY::SLOT_GetSlotsIdList(QStringList& ids)
{
  ids = m_sessions.GetCardsSlotIdList();
}

void CLASS_SIMULATOR_GATEWAY::SLOT_GetOptionsIdList(QStringList& ids)
{
  ids = m_sessions.GetSlotOptionCardsList();
}

void CLASS_SIMULATOR_GATEWAY::SLOT_GetVersionsInfo(unsigned int& dev, QString& deviceId, QString& updaterVersion)
{
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const device = m_devices.GetInformationAboutDevice(
      m_sessions.GetDeviceId(), m_sessions.GetDevicePlatform(), m_sessions.GetDevicePlatformVersion());
  dev = device.GetDev();
  deviceId = m_sessions.GetDeviceId();
  updaterVersion = m_platforms.GetPlatformUpdaterVersionWithPlatformAndVersionFromDevice(
      m_sessions.GetDevicePlatform(), m_sessions.GetDevicePlatformVersion());
}
