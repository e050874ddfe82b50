#pragma once

// Runs one device simulation at a time for the gateway: resolves the device's files,
// loads the model, the saved values, the triggers and the scripts into the data
// controller, links the platform's Plumox web files, opens the protocol servers, and
// stops and clears it all again. It also supervises the servers (their status reports
// and the connected-controllers counters) and routes the protocol traffic between the
// servers and the variable model.

#include "core/data_controller.h"
#include "core/plumox_outbox.h"
#include "model/external_variables_loader.h"
#include "protocols/plumox_command_server.h"
#include "protocols/policy_request_server.h"
#include "protocols/protocol_data.h"
#include "utils/regular_file.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <memory>
#include <vector>

class CLASS_SIMULATOR_KYP_TCP_SERVER;

class CLASS_SIMULATOR_CORE_MANAGER : public QObject
{
  Q_OBJECT

public:
  static constexpr int kKypPort = 10500;
  static constexpr int kKplPort = 10600;
  static constexpr int kPlumoxPort = 4521;
  // A device's Halvern port: no server here listens on it, but the device counts its
  // clients in a variable of its own, which the count table keeps.
  static constexpr int kHalvernPort = 4531;
  static constexpr int kPolicyPort = 843;
  // The Plumox codec's queue is worked off only when the codec runs; what a client sends
  // beyond these is dropped (far above what the Plumox application sends between two
  // runs of its codec, far below what a flood would take).
  static constexpr int kMaxPendingPlumoxCalls = 1024;
  static constexpr qint64 kMaxPendingPlumoxText = 1024 * 1024; // characters
  // The link script blocks the main thread; one that hangs is given up after this long.
  static constexpr int kLinkScriptTimeoutMs = 30000;

  // programFolder holds settings.ini and the link script; empty means the executable's folder.
  explicit CLASS_SIMULATOR_CORE_MANAGER(QObject* parent = nullptr, QString const& programFolder = QString());
  ~CLASS_SIMULATOR_CORE_MANAGER() override;

  // Loads a simulation and opens its servers. On failure everything it had opened or
  // loaded is closed and cleared again, so a corrected start can follow.
  bool InitSimulation(QString const& partitionFolder, QString const& sessionFolder, QString const& platformFolder,
                      QString const& platformName, QString const& platformVersion, bool isNewSession,
                      QString const& sessionName);
  void LaunchSimulation(bool isNewSession);
  bool StopSimulation();
  // Loads a device's model and triggers without saved values and without servers (upgrade).
  bool InitDeviceVariables(QString const& deviceFolder, QString const& platformFolder, bool isNewSession);
  void ClearSimulatorData();
  void CloseServerByPortNumber(int port);

  CLASS_DATA_CONTROLLER* GetDataController() { return &m_dataController; }
  bool GetSimulationRunning() const { return m_running; }
  bool GetSimulatorMustWorkForSlowPerformanceComputer() const { return m_slowComputer; }
  void SetSimulatorMustWorkForSlowPerformanceComputer(bool value);

  QMap<QString, ProtocolData> const& GetProtocolMap() const { return m_protocolMap; }
  QMap<int, int> const& GetServersStatus() const { return m_serversStatus; }

signals:
  void AllServersLaunched();
  void AllServersClosed();
  void ServerOnPortHasAnError(DWord const& portNumber);
  void AllServersWillBeClosedForSecurity();
  void SIGNAL_ClosePlumoxCommandServer();
  void SIGNAL_SetKypDataToPlumoxCommandServer(QMap<QString, ProtocolData> const& kypData);

public slots:
  void slot_InsertNameCommandResponseConnectionIntoProtocol(QString const& varName, QString const& varCmd,
                                                            QString const& varRes, Bool const& varKPL);
  void slot_SendDataToProtocols(QString const& variableName, std::vector<DWord> const& index, QVariant const& value);
  void slot_SendDataToProtocols(QString const& error);
  void slot_SendDataToSpecifiedProtocol(QString const& message, SDWord protocolPortNumber);
  void slot_CommunicationStatusChanged(DWord serverStatus, DWord serverPort);
  void slot_CommandManager(QString const& variableName, QStringList const& index, Bool readCommand,
                           QVariant const& settingValue);
  void SLOT_LaunchLuaRequest(QString const& i_LuaFunctionToCall, QString const& i_VarName, QString const& i_VarValue,
                             QString const& i_VarIndex);

private:
  // Files of a start, resolved from the session (or device) folder and the platform folder.
  struct T_RESOLVED_FILES {
    QStringList scriptFolders;
    QMap<QString, QString> files; // "CONF" and "TRIGGERS"
    QStringList descriptionFiles;
    // How the files of each key ("CONF", "TRIGGERS", "VARIABLES") are read: a session
    // folder's own never through a link, the installation's as they are linked into place.
    QMap<QString, RegularFile::Links> links;
  };

  // `folderLinks`: Refuse when `folder` is a session folder (whose sub-folders are then its
  // own only when they are not links), Follow for a device folder of the installation.
  bool DetermineAllFilesPath(T_RESOLVED_FILES& resolved, QString const& folder, QString const& platformFolder,
                             bool isNewSession, RegularFile::Links folderLinks);
  bool MainTraitment(T_RESOLVED_FILES const& resolved, bool isNewSession);
  static QMap<QString, QString> GetAllLuaFilesName(QStringList const& scriptFolders);
  bool ExternalVariablesTraitment(QStringList const& descriptionFiles, QMap<QString, QString> const& luaFiles,
                                  QString const& scriptFolder, RegularFile::Links links);
  bool DeviceInitTraitment(QString const& confFile, RegularFile::Links links);
  bool TriggersInitTraitment(QString const& triggersFile, QMap<QString, QString> const& luaFiles,
                             QString const& scriptFolder, RegularFile::Links links);
  static bool CheckIfFileExists(QString const& path);
  static bool CheckIfDirExists(QString const& path);

  bool CreateSymbolicLinksForPlumox(QString const& platformName, QString const& platformVersion,
                                    QString const& sessionName);
  bool RemoveSymbolicLinksForPlumox(QString const& platformName, QString const& platformVersion,
                                    QString const& sessionName);
  bool RunLinkScript(QStringList const& arguments);

  void InitSimulatorMustWorkForSlowPerformanceComputerWithSettingsFile();
  void ModifySimulatorMustWorkForSlowPerformanceComputerWithSettingsFile(bool value);

  bool LaunchServers(QString const& luaFolder);
  bool OpenPlumoxCommandServer();
  // Policy, Plumox (queued) then the KYP servers; their closing reports give a verdict only
  // when asked to.
  void CloseAllServers(bool giveVerdicts);
  // Undoes a start that failed half way.
  void AbandonStart(bool linksCreated, bool serversTried);
  void UpdateConnectedControllers(DWord serverStatus, DWord serverPort);
  void ResetServersStatus();

  bool m_running = false;
  bool m_slowComputer = false;
  QString m_sessionName;
  QString m_platformName;
  QString m_platformVersion;
  CLASS_DATA_CONTROLLER m_dataController;
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> m_kypServers;
  // The Plumox command server lives in m_plumoxThread; everything else here lives in the
  // main thread. Its contract:
  // - Nothing calls its members from here: every exchange is a queued connection, both ways
  //   (requests and status reports come in, values, errors, raw data (in batches, see
  //   PlumoxOutbox), the protocol map and the close order go out), so neither thread ever touches the other's state.
  // - Two calls block the main thread on the server's thread, each for a bounded job:
  //   OpenPlumoxCommandServer waits for the opening so a start knows whether the port is
  //   open, and the destructor has the server close itself and move back to the main
  //   thread, then quits and waits the thread, so the member is destroyed here like any
  //   other once no event of its own can run.
  // Values, errors and raw lines for the Plumox command server, sealed before every other
  // queued call to it; declared first so that it outlives the server and its queued calls.
  PlumoxOutbox m_plumoxOutbox;
  CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER m_plumoxCommandServer;
  CLASS_SIMULATOR_POLICY_REQUEST_SERVER m_policyRequestServer;
  int m_serverCount = 0;
  QMap<int, int> m_serversStatus; // KYP port -> 2 no report, 0 not open, 1 open
  QMap<QString, ProtocolData> m_protocolMap;
  CLASS_EXTERNAL_VARIABLES_LOADER m_externalVariablesLoader;
  QThread m_plumoxThread; // runs m_plumoxCommandServer only; see the contract above
  QSharedPointer<CLASS_LUA_FILE> m_plumoxCodec;
  bool m_plumoxFloodReported = false; // one trace per flood, until the queue has room again
  QString m_programFolder;
  // While servers are being opened or closed by a start, their reports give no verdict:
  // the start itself reports the outcome once every server has been tried.
  bool m_verdictsHeld = false;
};
