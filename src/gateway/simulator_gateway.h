#pragma once

// The root object of the program. It owns the front-end WebSocket port, the simulation
// core, the session store, the catalogues and the update-package manager, turns each JSON
// command of the browser front-end into calls on them, and sends the JSON replies to every
// connected front-end client. Commands are handled one at a time, to completion, in the
// main thread.

#include "catalogue/devices_manager.h"
#include "catalogue/platforms_manager.h"
#include "core/core_manager.h"
#include "gateway/front_end_origin_policy.h"
#include "gateway/simulation_status.h"
#include "gateway/updater.h"
#include "ports/web_server_port.h"
#include "sessions/session_inputs_manager.h"
#include "sessions/sessions_manager.h"
#include "sessions/sessions_upgrader_manager.h"
#include "video/format_parameters.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct GatewayOptions {
  // Holds settings.ini and version.ini; empty means the executable's folder.
  QString programFolder;
  // The front-end port; 0 lets the system choose (tests).
  quint16 frontEndPort = 11000;
  // Whether what an earlier run left in the uploads' working folder is removed: only by
  // the program that holds the installation's claim, since another may be importing there.
  bool clearUploadLeftovers = true;
};

class CLASS_SIMULATOR_GATEWAY : public QObject
{
  Q_OBJECT

public:
  using _SIMULATION_STATUS = SIMULATION_STATUS;

  static constexpr quint16 kFrontEndPort = 11000;
  // settings.ini key: further origins allowed to open the front-end WebSocket (a list of
  // host names or whole origins, separated by commas).
  static constexpr char const* kAllowedOriginsKey = "allowedOrigins";
  // A device script's request to stop takes effect after this delay.
  static constexpr int kScriptStopDelayMs = 6000;
  // "simu_error" code of a save (values or web folders of a session) that failed.
  static constexpr int kNotSavedErrorCode = 3;

  explicit CLASS_SIMULATOR_GATEWAY(QObject* parent = nullptr, GatewayOptions const& options = GatewayOptions());
  ~CLASS_SIMULATOR_GATEWAY() override;

  // Command handlers; each sends its own replies.
  void DevicesRequest();
  void PlatformsRequest();
  void StartSimulation(QString const& session);
  void StopSimulation();
  void SendSimulationState(_SIMULATION_STATUS status);
  void GetSimulatorVersion();
  void GetSimulatorReachableAddresses();
  void ShutdownVirtualMachine();
  void SessionsRequest(QString const& name, QString const& action, QJsonObject const& command);
  void UpdaterRequest();
  void UpdaterApplyRequest();
  void UpdaterStateRequest();
  void DownloadLogsRequest();
  void SlowPerformanceRequest(bool const& set, bool const& value);
  void UpgradeRequest(QString const& name, QString const& upgraderTo);

  QString GetPlatformLabelFromPlatformAndVersion(QString const& platformId, QString const& version) const;

  // For tests and start-up: the port the front-end server listens on (0 when closed).
  quint16 GetFrontEndListeningPort() const { return m_frontEndPort.GetListeningPort(); }
  CLASS_SIMULATOR_CORE_MANAGER* GetCore() { return &m_core; }
  CLASS_SIMULATOR_SESSIONS_MANAGER* GetSessionsManager() { return &m_sessions; }
  CLASS_SIMULATOR_SESSION_INPUTS_MANAGER* GetSessionInputsManager() { return &m_sessionInputs; }

public slots:
  void SLOT_ReceiveSimulatorInterfaceMessage(QByteArray const& data, QString const& client);

  void SLOT_AllServersLaunched();
  void SLOT_AllServersClosed();
  void SLOT_ServerOnPortHasAnError(int const& port);
  void SLOT_AllServersWillBeClosedForSecurity();
  void SLOT_Error(int const& code, QString const& message);
  void SLOT_StopSimulation();
  void SLOT_UploadState(QString const& text);

  // Asked by the device scripts through the data controller; connected directly, so the
  // answer is in place when the emission returns.
  void SLOT_GetSlotsIdList(QStringList& ids);
  void SLOT_GetOptionsIdList(QStringList& ids);
  void SLOT_GetVersionsInfo(unsigned int& dev, QString& deviceId, QString& updaterVersion);
  void SLOT_GetInputsAvailable(QHash<unsigned int, QList<unsigned int>> inputs);
  void SLOT_GetSignalFormatParameters(unsigned int input, unsigned int plug, T_FORMAT_PARAMETERS& parameters,
                                      bool& valid);

private:
  void Send(QByteArray const& message);
  void SendSessionsList();
  // Sends "simu_error" saying that the launched session's `what` could not be saved, and
  // why; nothing when `reason` is empty.
  void TellNotSaved(QString const& what, QString const& reason);
  void ConnectComponents();
  // The simulation runs and `name` is the session it will save into when it stops.
  bool IsRunningSession(QString const& name) const;
  // True when the name may name a session folder; otherwise traced.
  static bool CheckSessionName(QString const& name);
  void CreateSession(QString const& name, QJsonObject const& command);
  void RenameSession(QString const& name, QString const& newName);
  void DeleteSessionFolder(QString const& name);
  // The upgrade's name for the copy of `name`: name, "_" and the seconds since 1970, the
  // first second from now whose name is not taken yet.
  QString UpgradeCopyName(QString const& name) const;
  // Rewrites, loads and saves the copy; false (traced) at the first failing step.
  bool UpgradeCopy(QString const& copy, QString const& upgraderTo);

  QString m_programFolder;
  QString m_version;
  QStringList m_reachableAddresses;
  FrontEndOriginPolicy m_originPolicy;
  CLASS_UNIVERSALPORT_WEB_SERVER m_frontEndPort;
  CLASS_SIMULATOR_CORE_MANAGER m_core;
  CLASS_SIMULATOR_SESSIONS_MANAGER m_sessions;
  CLASS_SIMULATOR_SESSION_INPUTS_MANAGER m_sessionInputs;
  CLASS_SIMULATOR_DEVICES_MANAGER m_devices;
  CLASS_SIMULATOR_PLATFORMS_MANAGER m_platforms;
  CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER m_upgrader;
  CLASS_UPDATER m_updater;
};
