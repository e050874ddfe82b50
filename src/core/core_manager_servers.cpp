// The protocol servers of a simulation: opening and closing them, their status reports and
// the connected-controllers counters, and the routing of protocol traffic both ways.

#include "core/core_manager.h"

#include "protocols/kyp_server.h"
#include "traces/traces.h"
#include "vars/var_sources.h"

#include <QFileInfo>

namespace
{
// Marks a server that has not reported since the last reset. The verdict in
// slot_CommunicationStatusChanged counts the statuses that differ from it and reads their sum:
// equal to the count means all open, zero means all closed.
enum : int { kStatusNoReport = 2 };

// The variable that counts the clients of each reporting port.
QString ConnectedControllersVariable(DWord port)
{
  switch (port) {
  case CLASS_SIMULATOR_CORE_MANAGER::kPlumoxPort:
    return QStringLiteral("WEBSERVER_CONNECTED_CONTROLLERS");
  case CLASS_SIMULATOR_CORE_MANAGER::kHalvernPort:
    return QStringLiteral("HALVERN_CONNECTED_CONTROLLERS");
  case CLASS_SIMULATOR_CORE_MANAGER::kKypPort:
    return QStringLiteral("INTERFACE_CONNECTED_CONTROLLERS");
  case CLASS_SIMULATOR_CORE_MANAGER::kKplPort:
    return QStringLiteral("KPL_CONNECTED_CONTROLLERS");
  default:
    return QString();
  }
}
} // namespace

// Opens the KYP and KPL servers in that order, then the Plumox command server, then the policy
// server, stopping at the first that fails. It returns false with that port traced. On success it
// emits AllServersLaunched once, itself.
bool CLASS_SIMULATOR_CORE_MANAGER::LaunchServers(QString const& luaFolder)
{
  QList<int> const ports{kKypPort, kKplPort};
  // Only these servers feed m_serversStatus, and a verdict needs this many reports.
  m_serverCount = ports.size();

  QString const codecPath = luaFolder + "/PLUMOX_PC_COMMANDS_CODEC.lua";
  // The codec is created only for a platform name containing "Tarnivox" whose codec file exists.
  // Without a codec, SLOT_LaunchLuaRequest drops each Plumox call.
  if (m_platformName.contains(QLatin1String("Tarnivox")) && QFileInfo::exists(codecPath))
    m_plumoxCodec = m_dataController.CreateLuaFileInstance(codecPath, luaFolder);

  // The servers report their opening synchronously; the verdict waits for the last one.
  m_verdictsHeld = true;
  // Holds the first port that failed to open, or 0 when none has.
  int failedPort = 0;
  for (int const port : ports) {
    // Set before the server is created, because InitAndOpenTCPServer reports its status
    // synchronously into this map.
    m_serversStatus[port] = kStatusNoReport;
    // The last constructor flag is true only for the KPL port.
    auto const server = std::make_shared<CLASS_SIMULATOR_KYP_TCP_SERVER>(port, PROT2CHAR_TERM_CR_LF, m_protocolMap,
                                                                         port == kKplPort, this);
    // The server is appended before it is opened, so a server that fails to open stays in
    // m_kypServers.
    m_kypServers.append(server);
    connect(server.get(), &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommunicationStatusChanged, this,
            &CLASS_SIMULATOR_CORE_MANAGER::slot_CommunicationStatusChanged, Qt::UniqueConnection);
    connect(server.get(), &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommandManager, this,
            &CLASS_SIMULATOR_CORE_MANAGER::slot_CommandManager, Qt::UniqueConnection);
    // A failure ends the loop, so the later ports are neither created nor opened.
    if (!server->InitAndOpenTCPServer()) {
      failedPort = port;
      break;
    }
  }
  if (failedPort == 0) {
    m_plumoxOutbox.Seal();
    // The protocol map is emitted before the Plumox server is opened.
    emit SIGNAL_SetKypDataToPlumoxCommandServer(m_protocolMap);
    if (!OpenPlumoxCommandServer())
      failedPort = kPlumoxPort;
  }
  if (failedPort == 0 && !m_policyRequestServer.InitAndOpenTCPServer())
    failedPort = kPolicyPort;
  // Verdicts are released only here, after both opening reports, so those reports cannot emit a
  // signal of their own. The reset that follows clears any partial round.
  m_verdictsHeld = false;
  ResetServersStatus();
  if (failedPort != 0) {
    KY_TRACE_ERROR("The server on port " + QString::number(failedPort) + " could not be opened");
    return false;
  }
  emit AllServersLaunched();
  return true;
}

// Runs the opening on the command server's thread and blocks until it returns. The blocking is
// also what keeps the reference to opened valid inside the lambda. Per Qt's rules for
// BlockingQueuedConnection, the caller must not be on that server's own thread.
bool CLASS_SIMULATOR_CORE_MANAGER::OpenPlumoxCommandServer()
{
  // Waits for the server's own thread, so that the start knows whether the port is open.
  bool opened = false;
  // A copy of the name, captured by value for use on the other thread.
  QString const platformName = m_platformName;
  m_plumoxOutbox.Seal();
  QMetaObject::invokeMethod(
      &m_plumoxCommandServer,
      [this, &opened, platformName] { opened = m_plumoxCommandServer.SLOT_InitAndOpenTCPServer(platformName); },
      Qt::BlockingQueuedConnection);
  return opened;
}

// With giveVerdicts false, the close reports are swallowed. With true, the last report of the
// round can emit AllServersClosed. The servers stay in m_kypServers after closing.
void CLASS_SIMULATOR_CORE_MANAGER::CloseAllServers(bool giveVerdicts)
{
  m_verdictsHeld = !giveVerdicts;
  m_policyRequestServer.Close();
  m_plumoxOutbox.Seal();
  emit SIGNAL_ClosePlumoxCommandServer();
  // A server closed here reports synchronously; the list may not change under the walk.
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> const servers = m_kypServers;
  for (std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> const& server : servers)
    server->Close();
  m_verdictsHeld = false;
}

// Resets only the ports already present in the map; no port is added or removed.
void CLASS_SIMULATOR_CORE_MANAGER::ResetServersStatus()
{
  for (int& status : m_serversStatus)
    status = kStatusNoReport;
}

// Open and closed reports update the port's status; any other status is a change in client count.
// Once every KYP server has reported since the last reset, the statuses are reset. Unless verdicts
// are held, one signal then follows: all servers open, all closed, or a mixed round.
void CLASS_SIMULATOR_CORE_MANAGER::slot_CommunicationStatusChanged(DWord serverStatus, DWord serverPort)
{
  int const port = static_cast<int>(serverPort);
  if (serverStatus == KYP_TCP_SERVER_CLOSED || serverStatus == KYP_TCP_SERVER_OPEN) {
    // A port that LaunchServers did not register is not added.
    if (m_serversStatus.contains(port))
      m_serversStatus[port] = static_cast<int>(serverStatus);
  } else {
    UpdateConnectedControllers(serverStatus, serverPort);
  }

  int reported = 0;
  int sum = 0;
  for (int const status : m_serversStatus) {
    if (status != kStatusNoReport)
      ++reported;
    sum += status;
  }
  // No report at all is no verdict (a report before the first start has nothing to judge).
  if (reported == 0 || reported != m_serverCount)
    return;
  // Reset before the verdict, so the next round starts from no reports even when the verdict is
  // held.
  ResetServersStatus();
  if (m_verdictsHeld)
    return;
  // A mixed round that ends on a close report emits nothing. A mixed round that ends on an open
  // report or a client change emits AllServersWillBeClosedForSecurity.
  if (sum == reported)
    emit AllServersLaunched();
  else if (sum == 0)
    emit AllServersClosed();
  else if (serverStatus != KYP_TCP_SERVER_CLOSED)
    emit AllServersWillBeClosedForSecurity();
}

// Moves the port's counter variable by one, held between the variable's minimum and maximum.
// Example: with a maximum of 3 and a value of 3, a new client leaves it at 3. Nothing happens
// while m_running is false or when the variable is not in the model.
void CLASS_SIMULATOR_CORE_MANAGER::UpdateConnectedControllers(DWord serverStatus, DWord serverPort)
{
  QString const name = ConnectedControllersVariable(serverPort);
  if (name.isEmpty() || !m_running)
    return;
  CLASS_VARS* const variable = m_dataController.GetVariablesContainer()->FindVariableByName(name);
  if (variable == nullptr)
    return;
  // For any status other than added or removed, the value is left unchanged but still written and
  // relayed.
  unsigned int value = variable->LinearGet(SRC_INTERNAL_REF, 0, QString()).toUInt();
  if (serverStatus == KYP_TCP_SERVER_CLIENT_ADDED) {
    if (value < variable->GetMaxValue().toUInt())
      ++value;
  } else if (serverStatus == KYP_TCP_SERVER_CLIENT_REMOVED) {
    if (value > variable->GetMinValue().toUInt())
      --value;
  }
  variable->LinearSet(SRC_INTERNAL_REF, QVariant(value), 0, QString());
  if (serverPort != static_cast<DWord>(kPolicyPort))
    slot_SendDataToProtocols(name, std::vector<DWord>{0}, QVariant(value));
}

// Queues the value in the Plumox outbox, then hands it to each KYP server in list order.
void CLASS_SIMULATOR_CORE_MANAGER::slot_SendDataToProtocols(QString const& variableName,
                                                            std::vector<DWord> const& index, QVariant const& value)
{
  m_plumoxOutbox.AddValue(variableName, index, value);
  // Walk a copy: an answer sent to a client must not find the list changed under it.
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> const servers = m_kypServers;
  for (std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> const& server : servers)
    server->SLOT_ValueGetSet(variableName, index, value);
}

void CLASS_SIMULATOR_CORE_MANAGER::slot_SendDataToProtocols(QString const& error)
{
  m_plumoxOutbox.AddError(error);
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> const servers = m_kypServers;
  for (std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> const& server : servers)
    server->SLOT_ValueError(error);
}

// Text for the Plumox port is queued in the outbox. A KYP server receives the text only when its
// own port matches.
void CLASS_SIMULATOR_CORE_MANAGER::slot_SendDataToSpecifiedProtocol(QString const& message, SDWord protocolPortNumber)
{
  if (protocolPortNumber == kPlumoxPort)
    m_plumoxOutbox.AddRaw(message);
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> const servers = m_kypServers;
  for (std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> const& server : servers)
    if (server->GetPortNumber() == protocolPortNumber)
      server->SLOT_RawData(message);
}

void CLASS_SIMULATOR_CORE_MANAGER::slot_CommandManager(QString const& variableName, QStringList const& index,
                                                       Bool readCommand, QVariant const& settingValue)
{
  // A client's get or set command, applied to the model with the external source.
  m_dataController.GetVariablesManager()->CommandManager(variableName, index, readCommand, settingValue, SRC_EXTERN_REF,
                                                         false);
}

// Every call is acknowledged to the command server with CallTaken, even a call that is then
// dropped. A call is dropped while the codec holds kMaxPendingPlumoxCalls calls, or while its
// waiting text plus this call's would pass kMaxPendingPlumoxText. Only the first drop of a flood
// is traced.
void CLASS_SIMULATOR_CORE_MANAGER::SLOT_LaunchLuaRequest(QString const& i_LuaFunctionToCall, QString const& i_VarName,
                                                         QString const& i_VarValue, QString const& i_VarIndex)
{
  m_plumoxCommandServer.CallTaken();
  if (!m_plumoxCodec)
    return;
  int const waiting = m_plumoxCodec->GetPendingCallCount();
  // Example: a name of 10, a value of 3 and an index of 1 characters add 14 to the pending text.
  qint64 const textSize = i_VarName.size() + i_VarValue.size() + i_VarIndex.size();
  if (waiting >= kMaxPendingPlumoxCalls || m_plumoxCodec->GetPendingTextSize() + textSize > kMaxPendingPlumoxText) {
    if (!m_plumoxFloodReported)
      KY_TRACE_ERROR("The Plumox command codec has too many commands waiting (" + QString::number(waiting) +
                     "); further commands are dropped until it has worked them off");
    m_plumoxFloodReported = true;
    return;
  }
  // Reported again only once the codec has worked its whole queue off.
  if (waiting == 0)
    m_plumoxFloodReported = false;
  m_plumoxCodec->AddOneRunningLeft(i_LuaFunctionToCall, i_VarName, i_VarValue, i_VarIndex);
}

void CLASS_SIMULATOR_CORE_MANAGER::slot_InsertNameCommandResponseConnectionIntoProtocol(QString const& varName,
                                                                                        QString const& varCmd,
                                                                                        QString const& varRes,
                                                                                        Bool const& varKPL)
{
  // Inserts or overwrites the variable's command and response entry. LaunchServers passes this map
  // to each KYP server and to the Plumox server.
  m_protocolMap[varName] = ProtocolData(varCmd, varRes, varKPL);
}

// Closes the Plumox and policy servers regardless of port, and the KYP servers on port. Every KYP
// server leaves m_kypServers, but only those on port are closed here.
void CLASS_SIMULATOR_CORE_MANAGER::CloseServerByPortNumber(int port)
{
  m_plumoxOutbox.Seal();
  emit SIGNAL_ClosePlumoxCommandServer();
  m_policyRequestServer.Close();
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> released;
  // Swapped first, so any report sent during Close finds m_kypServers already empty.
  released.swap(m_kypServers);
  for (std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> const& server : released)
    if (server->GetPortNumber() == port)
      server->Close();
}
