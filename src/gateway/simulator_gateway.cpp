// The gateway itself: construction, destruction, the command dispatcher and the handlers
// that are a few lines each.

#include "gateway/simulator_gateway.h"

#include "gateway/interface_message_manager.h"
#include "traces/trace_format.h"
#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "traces/traces_export.h"
#include "utils/install_paths.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkInterface>

namespace
{

using Messages = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

// Read once, by the constructor, into m_version, which later answers "simu_version" and is passed
// to the log export.
QString ReadVersion(QString const& programFolder)
{
  return TracedIni::ReadKey(InstallPaths::VersionFile(programFolder), QStringLiteral("version"), QString(),
                            QStringLiteral("XX.XX.XX"))
      .toString();
}

QStringList ReachableAddresses()
{
  QStringList addresses;
  for (QNetworkInterface const& networkInterface : QNetworkInterface::allInterfaces())
    for (QNetworkAddressEntry const& entry : networkInterface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip() != QHostAddress(QHostAddress::LocalHost))
        addresses.append(entry.ip().toString());
  return addresses;
}

// Origins named in the settings file under kAllowedOriginsKey, added to those the reachable
// addresses give.
QStringList ExtraAllowedOrigins(QString const& programFolder)
{
  return TracedIni::ReadKey(InstallPaths::SettingsFile(programFolder),
                            QLatin1String(CLASS_SIMULATOR_GATEWAY::kAllowedOriginsKey))
      .toStringList();
}

// The parent of the installation folder; the folder itself, traced, when it has none.
QString PartitionPathOf(QString const& installFolder)
{
  // For example "/opt/ky/install" gives "/opt/ky". When cdUp fails the folder is left as it was,
  // and the trace names the path then returned.
  QDir folder(installFolder);
  if (!folder.cdUp())
    KY_TRACE_ERROR("Directory up doesn't exist in path: " + folder.absolutePath());
  return folder.absolutePath();
}

// A missing member, or one that is not a string, gives an empty text.
QString Text(QJsonObject const& command, char const* key)
{
  return command.value(QLatin1String(key)).toString();
}

using Gateway = CLASS_SIMULATOR_GATEWAY;

// The front-end's commands, compared in this order, case-sensitively.
struct Command {
  char const* id;
  // Receives the gateway and the whole parsed command, so a handler can read its own members from
  // it.
  void (*run)(Gateway& gateway, QJsonObject const& command);
};

// The first matching entry runs and the dispatcher stops; an id listed in no entry is ignored
// without a reply.
Command const kCommands[] = {
    {"simu_devices", [](Gateway& g, QJsonObject const&) { g.DevicesRequest(); }},
    {"simu_platforms", [](Gateway& g, QJsonObject const&) { g.PlatformsRequest(); }},
    {"simu_start", [](Gateway& g, QJsonObject const& c) { g.StartSimulation(Text(c, "session")); }},
    {"simu_stop", [](Gateway& g, QJsonObject const&) { g.StopSimulation(); }},
    {"simu_state",
     [](Gateway& g, QJsonObject const&) {
       // An answer to a state request is only ever RUNNING or STOPPED, read from the core's flag
       // at that moment.
       g.SendSimulationState(g.GetCore()->GetSimulationRunning() ? SIMULATION_RUNNING : SIMULATION_STOPPED);
     }},
    {"simu_version", [](Gateway& g, QJsonObject const&) { g.GetSimulatorVersion(); }},
    {"simu_addr", [](Gateway& g, QJsonObject const&) { g.GetSimulatorReachableAddresses(); }},
    {"simu_shutdown", [](Gateway& g, QJsonObject const&) { g.ShutdownVirtualMachine(); }},
    {"simu_sessions",
     [](Gateway& g, QJsonObject const& c) { g.SessionsRequest(Text(c, "name"), Text(c, "action"), c); }},
    {"simu_updater_request", [](Gateway& g, QJsonObject const&) { g.UpdaterRequest(); }},
    {"simu_updater_apply", [](Gateway& g, QJsonObject const&) { g.UpdaterApplyRequest(); }},
    {"simu_updater_state_request", [](Gateway& g, QJsonObject const&) { g.UpdaterStateRequest(); }},
    {"simu_slowPerformance",
     [](Gateway& g, QJsonObject const& c) {
       // A missing "slowPerformance" member makes this a query answered with the current value,
       // while a present one sets the value and sends nothing. toBool turns any non-boolean value
       // into false.
       QJsonValue const value = c.value(QLatin1String("slowPerformance"));
       if (value.isUndefined())
         g.SlowPerformanceRequest(false, false);
       else
         g.SlowPerformanceRequest(true, value.toBool());
     }},
    {"simu_downloadLogs", [](Gateway& g, QJsonObject const&) { g.DownloadLogsRequest(); }},
    {"simu_upgrader",
     [](Gateway& g, QJsonObject const& c) { g.UpgradeRequest(Text(c, "name"), Text(c, "upgraderTo")); }},
};

} // namespace

// An empty programFolder option falls back to the folder of the running executable.
CLASS_SIMULATOR_GATEWAY::CLASS_SIMULATOR_GATEWAY(QObject* parent, GatewayOptions const& options)
    : QObject(parent),
      m_programFolder(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder),
      m_frontEndPort(true, this), m_core(this, m_programFolder), m_sessions(this), m_sessionInputs(this),
      m_devices(this), m_platforms(this), m_upgrader(this), m_updater(this)
{
  // Known before the port opens, so that the very first handshake is judged.
  m_reachableAddresses = ReachableAddresses();
  // The filter runs on each handshake; a refused origin is traced after passing through
  // TraceFormat::ClientText.
  m_originPolicy = FrontEndOriginPolicy(m_reachableAddresses, ExtraAllowedOrigins(m_programFolder));
  m_frontEndPort.SetOriginFilter([this](QString const& origin) {
    bool const allowed = m_originPolicy.IsAllowed(origin);
    if (!allowed)
      KY_TRACE_ERROR("Front-end connection refused from the web page origin \"" + TraceFormat::ClientText(origin) +
                     "\"");
    return allowed;
  });
  // The front-end port listens on the local host only, without TLS, on the port number from the
  // options.
  m_frontEndPort.SetConfiguration(
      CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER(QStringLiteral("vaDadedozir"), 0, QHostAddress(QHostAddress::LocalHost),
                                              options.frontEndPort, QWebSocketServer::NonSecureMode));
  // A port that fails to open is only logged, and the rest of the construction goes on.
  if (m_frontEndPort.Open())
    qDebug().noquote() << "KY Simulator is launched";
  else
    qDebug().noquote() << "We can not run KY Simulator";

  QString const installFolder = qEnvironmentVariable("kyVARUDUDUDU");
  QString const partitionPath = PartitionPathOf(installFolder);
  // Without an install folder the catalogues, sessions and updater get no paths. StartSimulation
  // refuses to start while either catalogue list is empty.
  if (installFolder.isEmpty()) {
    KY_TRACE_ERROR(QStringLiteral(" resources file path is empty"));
  } else {
    m_devices.InitDevicesInformations(installFolder + "/" + "Devices");
    m_platforms.InitPlatformsInformations(installFolder + "/" + "Platforms");
    m_sessions.InitSessionsManager(installFolder, m_core.GetDataController()->GetVariablesManager());
    m_sessions.SetPartitionPath(partitionPath);
    // Upload leftovers are removed only when the options ask for it, and only after the sessions
    // manager knows its partition path.
    if (options.clearUploadLeftovers)
      m_sessions.RemoveUploadLeftovers();
    m_sessionInputs.SetPartitionPath(partitionPath);
    m_updater.SetPartitionPath(partitionPath);
  }

  // These run whether or not the install folder was found; the callback lets the sessions manager
  // ask the core whether a simulation is running.
  m_sessions.SetProgramFolder(m_programFolder);
  m_sessions.SetSimulationRunningCheck([this] { return m_core.GetSimulationRunning(); });
  m_version = ReadVersion(m_programFolder);
  // Connections come last, so no signal reaches a slot before every member is configured.
  ConnectComponents();
}

void CLASS_SIMULATOR_GATEWAY::ConnectComponents()
{
  using Core = CLASS_SIMULATOR_CORE_MANAGER;
  using Controller = CLASS_DATA_CONTROLLER;
  using Self = CLASS_SIMULATOR_GATEWAY;
  // Direct: the core reports its servers open from inside InitSimulation, so "simu_start"
  // goes out between the start's "simu_state" 0 and 1, before any later command's replies.
  connect(&m_core, &Core::AllServersLaunched, this, &Self::SLOT_AllServersLaunched);
  connect(&m_core, &Core::AllServersClosed, this, &Self::SLOT_AllServersClosed);
  connect(&m_core, &Core::ServerOnPortHasAnError, this,
          [this](DWord const& port) { SLOT_ServerOnPortHasAnError(static_cast<int>(port)); });
  connect(&m_core, &Core::AllServersWillBeClosedForSecurity, this, &Self::SLOT_AllServersWillBeClosedForSecurity);
  connect(&m_sessions, &CLASS_SIMULATOR_SESSIONS_MANAGER::SIGNAL_UploadHasBeenFinished, this, &Self::SLOT_UploadState);
  connect(&m_frontEndPort, &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &Self::SLOT_ReceiveSimulatorInterfaceMessage);

  Controller* const controller = m_core.GetDataController();
  // Direct, so each slot fills the signal's reference arguments before the emit returns to the
  // data controller; unique, so a second connect cannot make a slot run twice for one emit.
  auto const directUnique = static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection);
  connect(controller, &Controller::SIGNAL_GetSlotsIdList, this, &Self::SLOT_GetSlotsIdList, directUnique);
  connect(controller, &Controller::SIGNAL_GetOptionsIdList, this, &Self::SLOT_GetOptionsIdList, directUnique);
  connect(controller, &Controller::SIGNAL_GetVersionsInfo, this, &Self::SLOT_GetVersionsInfo, directUnique);
  connect(controller, &Controller::SIGNAL_GetInputsAvailable, this, &Self::SLOT_GetInputsAvailable, directUnique);
  connect(controller, &Controller::SIGNAL_GetSignalFormatParameters, this, &Self::SLOT_GetSignalFormatParameters,
          directUnique);
  // Whatever the connection type, the slot only arms a timer, so the stop itself never runs inside
  // the script's call.
  connect(controller, &Controller::SIGNAL_StopSimulation, this, &Self::SLOT_StopSimulation);
}

CLASS_SIMULATOR_GATEWAY::~CLASS_SIMULATOR_GATEWAY()
{
  // The port closes first, so no command arrives during the stop; a running simulation is then
  // stopped through StopSimulation, which saves a running session.
  m_frontEndPort.Close();
  if (m_core.GetSimulationRunning())
    StopSimulation();
  // The members go in reverse order of construction; none of them may reach a slot of this
  // half-destroyed object meanwhile.
  disconnect(&m_core, nullptr, this, nullptr);
  disconnect(m_core.GetDataController(), nullptr, this, nullptr);
  disconnect(&m_sessions, nullptr, this, nullptr);
  disconnect(&m_frontEndPort, nullptr, this, nullptr);
}

void CLASS_SIMULATOR_GATEWAY::Send(QByteArray const& message)
{
  // Every outgoing message passes here, each with an empty client text.
  m_frontEndPort.SendData(message, QString());
}

void CLASS_SIMULATOR_GATEWAY::SLOT_ReceiveSimulatorInterfaceMessage(QByteArray const& data, QString const& client)
{
  Q_UNUSED(client)
  QJsonObject const command = QJsonDocument::fromJson(data).object();
  QString const id = command.value(QLatin1String("id")).toString();
  for (Command const& entry : kCommands) {
    if (id == QLatin1String(entry.id)) {
      entry.run(*this, command);
      return;
    }
  }
}

void CLASS_SIMULATOR_GATEWAY::DevicesRequest()
{
  QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> const& devices = m_devices.GetDevicesInfoList();
  // One label per device, in the same order, as GetDevicesInterfaceMessage expects; a device whose
  // platform is not in the catalogue gets an empty label.
  QStringList labels;
  for (CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const& device : devices)
    labels.append(GetPlatformLabelFromPlatformAndVersion(device.GetPlatformId(), device.GetVersion()));
  Send(Messages::GetDevicesInterfaceMessage(devices, labels));
}

QString CLASS_SIMULATOR_GATEWAY::GetPlatformLabelFromPlatformAndVersion(QString const& platformId,
                                                                        QString const& version) const
{
  // The first platform with the same id and version wins; none gives an empty text.
  for (CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const& platform : m_platforms.GetPlatformsInfoList())
    if (platform.GetPlatformId() == platformId && platform.GetVersion() == version)
      return platform.GetPlatformLabel();
  return QString();
}

void CLASS_SIMULATOR_GATEWAY::PlatformsRequest()
{
  Messages::TextMaps maps;
  for (CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const& platform : m_platforms.GetPlatformsInfoList()) {
    // A platform record without a folder name is left out of the list sent to the front-end.
    if (platform.GetPlatformFolderName().isEmpty())
      continue;
    maps.append({{QStringLiteral("tooltip"), platform.GetTooltip()},
                 {QStringLiteral("platform_id"), platform.GetPlatformId()},
                 {QStringLiteral("platform_label"), platform.GetPlatformLabel()},
                 {QStringLiteral("version"), platform.GetVersion()}});
  }
  Send(Messages::GetPlatformsInterfaceMessage(maps));
}

void CLASS_SIMULATOR_GATEWAY::GetSimulatorVersion()
{
  Send(Messages::GetSimulatorVersionInterfaceMessage(m_version));
}

void CLASS_SIMULATOR_GATEWAY::GetSimulatorReachableAddresses()
{
  Send(Messages::GetReachableAddressesInterfaceMessage(m_reachableAddresses));
}

void CLASS_SIMULATOR_GATEWAY::ShutdownVirtualMachine()
{
  // The session is saved and the simulation stopped before the shutdown script is started.
  StopSimulation();
  // The script's exit status is ignored; a script that cannot even start is a fault to see.
  QString const settings = InstallPaths::SettingsFile(m_programFolder);
  QString settingsNotRead;
  if (!CLASS_UTILS::ShutdownVirtualMachine(settings, &settingsNotRead))
    KY_TRACE_ERROR(QStringLiteral("The shutdown script could not be started"));
  // Called whether or not the script started, with whatever the shutdown utility reported as not
  // read.
  TracedIni::TellNotRead(settings, QStringLiteral("shutdownScript"), settingsNotRead);
}

void CLASS_SIMULATOR_GATEWAY::SlowPerformanceRequest(bool const& set, bool const& value)
{
  if (set)
    m_core.SetSimulatorMustWorkForSlowPerformanceComputer(value);
  else
    Send(Messages::GetSlowPerformanceValue(m_core.GetSimulatorMustWorkForSlowPerformanceComputer()));
}

void CLASS_SIMULATOR_GATEWAY::UpdaterRequest()
{
  // STEP_DONE goes out first; the version follows only when the request left a package ready, and
  // the final state always ends the reply.
  Send(Messages::GetUpdaterState(UPDATER_STATE_STEP_DONE));
  QString version;
  m_updater.UpdaterNewRequest(version);
  if (m_updater.GetCurrentUpdaterState() == UPDATER_STATE_PACKAGE_READY)
    Send(Messages::GetUpdaterVersion(version));
  Send(Messages::GetUpdaterState(m_updater.GetCurrentUpdaterState()));
}

void CLASS_SIMULATOR_GATEWAY::UpdaterApplyRequest()
{
  m_updater.UpdaterApplyRequest();
  Send(Messages::GetUpdaterState(m_updater.GetCurrentUpdaterState()));
}

void CLASS_SIMULATOR_GATEWAY::UpdaterStateRequest()
{
  if (m_updater.GetCurrentUpdaterState() == UPDATER_STATE_PACKAGE_READY) {
    QString version;
    // The version is read again from the updater file on each state request instead of being kept
    // from UpdaterRequest.
    m_updater.GetUpdaterPackageVersion(m_updater.GetKyUpdaterFilePath(), version);
    Send(Messages::GetUpdaterVersion(version));
  }
  Send(Messages::GetUpdaterState(m_updater.GetCurrentUpdaterState()));
}

void CLASS_SIMULATOR_GATEWAY::DownloadLogsRequest()
{
  // The destination is worked out from the environment on each call, and the export's result and
  // file name are sent whether it worked or not.
  QString const destination =
      PartitionPathOf(qEnvironmentVariable("kyVARUDUDUDU")) + InstallPaths::kDownloadsBelowPartition;
  QString fileName;
  bool const exported = TRACES_ExportLogs(destination, m_version, fileName);
  Send(Messages::GetDownloadLogsMessage(exported, fileName));
}
