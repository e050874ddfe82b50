#pragma once

// The hub of one simulation: it owns the device's variable model, its script instances
// and the sequencers, wires every script's function library to its own slots, serves the
// scripts' requests on variables, timers, flags and raw output, finishes the device's
// initialisation, and passes the model's outgoing protocol data on to the core manager.
// One controller serves every simulation of the process; ClearData empties it in between.

#include "backup/import_export_platforms.h"
#include "model/model_variables_manager.h"
#include "protocols/protocol_data.h"
#include "scripting/lua_container.h"
#include "scripting/sequencers_controller.h"
#include "video/format_parameters.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class CLASS_DEVICE_CONFIG;
class QThread;

class CLASS_DATA_CONTROLLER : public QObject
{
  Q_OBJECT

public:
  CLASS_DATA_CONTROLLER();
  ~CLASS_DATA_CONTROLLER() override;

  // Back to the empty state between simulations, the initialisation flag included, so the
  // next simulation initialises its scripts as the first one did.
  void ClearData();

  CLASS_MODEL_VARIABLES_MANAGER* GetVariablesManager() { return &m_variablesManager; }
  CLASS_VARIABLES_CONTAINER* GetVariablesContainer() { return m_variablesManager.GetVariablesContainer(); }
  CLASS_EVENTS_CONTAINER* GetEventsContainer() { return &m_sequencersController.GetEventsContainer(); }
  CLASS_LUA_CONTAINER* GetLuaContainer() { return &m_luaContainer; }
  CLASS_SEQUENCERS_CONTROLLER* GetSequencersController() { return &m_sequencersController; }
  // True until the device's initialisation has finished: writes then carry the "INIT" source.
  bool GetInitialisation() const { return m_initialisation; }

  // Loads the triggers file; non-zero on success. `links`: whether a link at its name is
  // read (the installation's file) or refused (a session's own).
  int SequencersTriggersInitialization(QString const& triggersFile, QMap<QString, QString> const& luaFiles,
                                       QString const& typedefFolder, QMap<QString, ProtocolData> const& protocolMap,
                                       RegularFile::Links links = RegularFile::Links::Follow);
  // The instance of the script's base name; a new one is wired to this controller once.
  QSharedPointer<CLASS_LUA_FILE> CreateLuaFileInstance(QString const& luaFilePath, QString const& typedefFolder);

  // Initialises every script except the "INIT_POST_INIT" ones.
  void LaunchEveryLuaFileInstance();
  // Initialises only the "INIT_POST_INIT" scripts, with their "LuaCreation" entry.
  void LaunchDeviceLuaInitialization();

  // The backup objects of the platform's family for this simulation: the Tarnivox pair
  // when the identifier contains "Tarnivox", otherwise, when it contains "QEL", the DAX
  // pair with its device-configuration worker in the thread "THREAD_IMPORT_EXPORT";
  // otherwise none.
  void CreateImportExportClassObject(QString const& platformName, QString const& root);
  CLASS_IMPORT_EXPORT_PLATFORMS* GetImportObject() const { return m_importObject.get(); }
  CLASS_IMPORT_EXPORT_PLATFORMS* GetExportObject() const { return m_exportObject.get(); }
  // While a backup request runs, change events are delivered queued: the request's own
  // writes are handled after it has returned to the event loop.
  void ChangeVarsNewValueEventSignalConnect();

signals:
  // The model's values and errors, relayed: to the core manager's slot_SendDataToProtocols,
  // which hands them to every KYP server and, queued, to the Plumox server.
  void signal_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                  QVariant const& value);
  void signal_SendDataToProtocols(QString const& error);
  // A script's raw text: to the core manager's slot_SendDataToSpecifiedProtocol.
  void signal_SendDataToSpecifiedProtocol(QString const& message, int protocolPortNumber);
  void SIGNAL_GetSlotsIdList(QStringList& o_SlotsIdList);
  void SIGNAL_GetOptionsIdList(QStringList& o_OptionsIdList);
  void SIGNAL_GetVersionsInfo(DWord& dev, QString& deviceName, QString& updaterVersion);
  void SIGNAL_GetInputsAvailable(QHash<DWord, QList<DWord>> i_InputsAvailableList);
  void SIGNAL_GetSignalFormatParameters(DWord i_InputIndex, DWord i_PlugIndex, T_FORMAT_PARAMETERS& o_FormatParameters,
                                        bool& o_SignalValidity);
  void SIGNAL_StopSimulation();

public slots:
  void slot_RequestLuaSequencerInstanceCreation(QString const& luaFilePath, QString const& triggerName,
                                                QString const& typedefFolder);
  void slot_RequestLuaVariableInstanceCreation(QString const& luaFilePath, CLASS_VARS const* variable,
                                               QString const& typedefFolder);
  // Ends the device's initialisation: the global state variable goes to 255 and every
  // other script is initialised.
  void SLOT_InitFinished();
  // The backup side has ended its request: change events are delivered directly again.
  void SLOT_ImportExportIsFinished();

private slots:
  void slot_CheckIndexRange(QString const& variableName, int indexLinearized, bool& indexValid);
  void slot_GetVarValue(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                        QVariant& getValue);
  void slot_SetVarValue(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                        QVariant const& variableValue);
  void slot_SetVarValueWithSrcEvt(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                                  QVariant const& variableValue, T_VAR_EVT_SRC const& srcEvt);
  void slot_SetVarMatrixValue(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                              QVariant const& variableValue);
  void slot_LaunchTimer(QString const& sequencerName, int timerDuration, QString& timerName);
  void slot_TimerIsElapsed(QString const& timerName, bool& elapsed);
  void slot_SetFlag(QString const& flagName);
  void slot_LuaRequest(QString const& variableName, QString const& sequencerName, QString const& variableIndex,
                       QString const& variableValue);
  void slot_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                QVariant const& value);
  void slot_SendDataToProtocols(QString const& error);
  void slot_SendDataToSpecifiedProtocol(QString const& message, int protocolPortNumber);
  void SLOT_CallSequencerByLuaRequest(QString const& sequencerName, QString const& variableName,
                                      QString const& variableValue, QString const& variableIndex);
  // The scripts' backup requests, handed to the backup objects of the simulation.
  void slot_ExportRequests(quint32 i_FileType, bool& io_ExportGenerationSuccess, QString& io_ExportFileName);
  void slot_ImportUnpackRequests(QString const& i_FileName, qint32& io_ImportStatusCode,
                                 QString& io_ImportStatusErrorString);
  void slot_ImportApplyRequests(qint32 i_UserFileType, qint32 i_PlumoxFileType, qint32 i_VarMemoryFileType,
                                bool& io_ImportApplyStatusCode);
  void slot_ImportCancelRequests();

private:
  // The request list reaches the private slots below.
  template <class Receiver> friend void ConnectLuaRequests(CLASS_LUA_FUNCTIONS* library, Receiver* receiver);

  void WireLuaFunctions(CLASS_LUA_FUNCTIONS* library);
  // The change events of every variable to the container, delivered with that type.
  void ReconnectChangeEvents(Qt::ConnectionType type);
  // The variable of that name, or null with the "unknown in the model" trace.
  CLASS_VARS* KnownVariable(QString const& variableName, char const* function);
  void WriteWithSource(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                       QVariant const& variableValue, T_VAR_EVT_SRC const& source);

  CLASS_MODEL_VARIABLES_MANAGER m_variablesManager;
  CLASS_LUA_CONTAINER m_luaContainer;
  CLASS_SEQUENCERS_CONTROLLER m_sequencersController;
  bool m_initialisation = true;
  // Per simulation; the import object goes first when they are deleted.
  std::unique_ptr<CLASS_IMPORT_EXPORT_PLATFORMS> m_importObject;
  std::unique_ptr<CLASS_IMPORT_EXPORT_PLATFORMS> m_exportObject;
  // The DAX worker and its thread, per simulation: the request in progress is ended and
  // the thread joined before the model the worker reads is cleared.
  std::unique_ptr<QThread> m_importExportThread;
  CLASS_DEVICE_CONFIG* m_deviceConfig = nullptr;

  void CreateDeviceConfig(QString const& root);
  void StopDeviceConfig();
  // The DAX worker stopped first, then the import and the export objects.
  void ReleaseBackupObjects();
};
