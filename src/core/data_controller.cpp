// The data controller's life: its wiring, the script instances, the launch of the scripts
// and the clearing between simulations.

#include "core/data_controller.h"

#include "scripting/lua_request_connections.h"
#include "traces/traces.h"
#include "vars/var_sources.h"

#include <QCoreApplication>

namespace
{
// Scripts whose file name contains this marker are initialised only by
// LaunchDeviceLuaInitialization, never by LaunchEveryLuaFileInstance.
QString const kInitPostInit = QStringLiteral("INIT_POST_INIT");

bool IsInitPostInit(QSharedPointer<CLASS_LUA_FILE> const& instance)
{
  // A case-sensitive match anywhere in the file name.
  return instance->GetFileName().contains(kInitPostInit);
}
} // namespace

// Wires the model's outgoing values and errors, the container's sequencer calls and the
// sequencers' instance requests to this controller.
CLASS_DATA_CONTROLLER::CLASS_DATA_CONTROLLER() : QObject(nullptr), m_variablesManager(nullptr)
{
  using Model = CLASS_MODEL_VARIABLES_MANAGER;
  using Self = CLASS_DATA_CONTROLLER;
  // QOverload picks one of the two same-named signals and slots, by their argument lists.
  connect(&m_variablesManager, QOverload<QString const&>::of(&Model::SIGNAL_SendDataToProtocols), this,
          QOverload<QString const&>::of(&Self::slot_SendDataToProtocols));
  connect(&m_variablesManager,
          QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
              &Model::SIGNAL_SendDataToProtocols),
          this,
          QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
              &Self::slot_SendDataToProtocols));
  connect(m_variablesManager.GetVariablesContainer(), &CLASS_VARIABLES_CONTAINER::SIGNAL_CallSequencerByLuaRequest,
          this, &Self::SLOT_CallSequencerByLuaRequest);
  connect(&m_sequencersController, &CLASS_SEQUENCERS_CONTROLLER::signal_RequestLuaSequencerInstanceCreation, this,
          &Self::slot_RequestLuaSequencerInstanceCreation);
}

CLASS_DATA_CONTROLLER::~CLASS_DATA_CONTROLLER()
{
  ClearData();
}

// Steps run in order: backup objects, scripts, pending queued calls to the container, model,
// sequencers. The initialisation flag then returns to true.
void CLASS_DATA_CONTROLLER::ClearData()
{
  ReleaseBackupObjects();
  m_luaContainer.ClearData();
  // Change events still queued from a backup request name variables about to be deleted.
  QCoreApplication::removePostedEvents(GetVariablesContainer(), QEvent::MetaCall);
  m_variablesManager.ClearAllData();
  m_sequencersController.ClearAllData();
  m_initialisation = true;
}

int CLASS_DATA_CONTROLLER::SequencersTriggersInitialization(QString const& triggersFile,
                                                            QMap<QString, QString> const& luaFiles,
                                                            QString const& typedefFolder,
                                                            QMap<QString, ProtocolData> const& protocolMap,
                                                            RegularFile::Links links)
{
  // Returns 1 on success and 0 on failure.
  return m_sequencersController.ParsingTriggerFile(triggersFile, luaFiles, typedefFolder, protocolMap, links) ? 1 : 0;
}

// An instance already in the container comes back without rewiring, so each library's requests are
// connected only once.
QSharedPointer<CLASS_LUA_FILE> CLASS_DATA_CONTROLLER::CreateLuaFileInstance(QString const& luaFilePath,
                                                                            QString const& typedefFolder)
{
  bool alreadyExists = false;
  QSharedPointer<CLASS_LUA_FILE> const instance =
      m_luaContainer.CreateLuaFileInstance(luaFilePath, typedefFolder, alreadyExists);
  if (!alreadyExists)
    WireLuaFunctions(instance->GetLuaFunctions());
  return instance;
}

void CLASS_DATA_CONTROLLER::WireLuaFunctions(CLASS_LUA_FUNCTIONS* library)
{
  ConnectLuaRequests(library, this);
}

void CLASS_DATA_CONTROLLER::slot_RequestLuaSequencerInstanceCreation(QString const& luaFilePath,
                                                                     QString const& triggerName,
                                                                     QString const& typedefFolder)
{
  // The instance, new or existing, is stored under the trigger's name.
  m_sequencersController.InsertLuaInstanceIntoSequencerContainer(CreateLuaFileInstance(luaFilePath, typedefFolder),
                                                                 triggerName);
}

void CLASS_DATA_CONTROLLER::slot_RequestLuaVariableInstanceCreation(QString const& luaFilePath,
                                                                    CLASS_VARS const* variable,
                                                                    QString const& typedefFolder)
{
  // The variable serves only as the key that associates it with its script instance.
  m_variablesManager.GetLuaVariablesAssociationContainer()->insert(variable,
                                                                   CreateLuaFileInstance(luaFilePath, typedefFolder));
}

// Refuses with an error trace when no script has been created yet.
void CLASS_DATA_CONTROLLER::LaunchEveryLuaFileInstance()
{
  if (m_luaContainer.GetLuaFile().isEmpty()) {
    KyTracesLevelError(
        QStringLiteral("You must create lua file instance before call LaunchEveryLuaFileInstance() method!"),
        TRACES_MESSAGE_M);
    return;
  }
  // A script's initialisation may clear the container (a script that stops the
  // simulation): walk a copy, and stop when the controller has been emptied meanwhile.
  QList<QSharedPointer<CLASS_LUA_FILE>> const instances = m_luaContainer.GetLuaFile();
  for (QSharedPointer<CLASS_LUA_FILE> const& instance : instances) {
    // Example: if the second of three scripts stops the simulation during its initialisation, the
    // container is emptied and the third is never initialised.
    if (!m_luaContainer.GetLuaFile().contains(instance))
      break;
    // false selects the normal initialisation; the marked scripts receive true in
    // LaunchDeviceLuaInitialization.
    if (!IsInitPostInit(instance))
      instance->LuaFileInitialization(false);
  }
}

void CLASS_DATA_CONTROLLER::LaunchDeviceLuaInitialization()
{
  // The same guarded walk as above, limited to the marked scripts.
  QList<QSharedPointer<CLASS_LUA_FILE>> const instances = m_luaContainer.GetLuaFile();
  for (QSharedPointer<CLASS_LUA_FILE> const& instance : instances) {
    if (!m_luaContainer.GetLuaFile().contains(instance))
      break;
    if (IsInitPostInit(instance))
      instance->LuaFileInitialization(true);
  }
}

void CLASS_DATA_CONTROLLER::SLOT_InitFinished()
{
  // Cleared first, so the state write below and every later write no longer carry the INIT source.
  m_initialisation = false;
  CLASS_VARIABLES_CONTAINER* const container = GetVariablesContainer();
  // The "x"-prefixed state variable is preferred; the plain name is the fallback.
  CLASS_VARS* state = container->FindVariableByName(QStringLiteral("xDEVICE_GLOBAL_STATE"));
  if (state == nullptr)
    state = container->FindVariableByName(QStringLiteral("DEVICE_GLOBAL_STATE"));
  if (state != nullptr) {
    QString const name = state->GetVarName();
    // The state is written internally, relayed to the protocols with an empty index, and offered
    // to the sequencers with an empty sequencer name, value "255" and index "0".
    state->LinearSet(SRC_INTERNAL_REF, QVariant(255), 0, QString());
    slot_SendDataToProtocols(name, std::vector<unsigned int>(), QVariant(255));
    SLOT_CallSequencerByLuaRequest(QString(), name, QStringLiteral("255"), QStringLiteral("0"));
  }
  // Runs even when neither state variable exists.
  LaunchEveryLuaFileInstance();
}
