#include "device_bench.h"

#include "vars/var_sources.h"
#include "vars/vars_index.h"

#include <QDir>
#include <QFileInfo>

namespace
{
QString Joined(std::vector<unsigned int> const& index)
{
  QStringList parts;
  for (unsigned int value : index)
    parts << QString::number(value);
  return parts.join(',');
}

QStringList Texts(std::vector<unsigned int> const& index)
{
  QStringList parts;
  for (unsigned int value : index)
    parts << QString::number(value);
  return parts;
}
} // namespace

DeviceBench::DeviceBench()
{
  connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_InsertNameCommandResponseConnection, this,
          [this](QString const& name, QString const& command, QString const& response, bool const& kpl) {
            protocolMap.insert(name, ProtocolData(command, response, kpl));
          });
  connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, this,
          [this](QString const& path, CLASS_VARS const* variable, QString const& typedefFolder) {
            model.GetLuaVariablesAssociationContainer()->insert(variable, Create(path, typedefFolder));
          });
  connect(&sequencers, &CLASS_SEQUENCERS_CONTROLLER::signal_RequestLuaSequencerInstanceCreation, this,
          [this](QString const& path, QString const& trigger, QString const& typedefFolder) {
            sequencers.InsertLuaInstanceIntoSequencerContainer(Create(path, typedefFolder), trigger);
          });
  connect(model.GetVariablesContainer(), &CLASS_VARIABLES_CONTAINER::SIGNAL_CallSequencerByLuaRequest, this,
          [this](QString const& sequencer, QString const& name, QString const& value, QString const& index) {
            if (sequencer.isEmpty())
              sequencers.OneVariableHasBeenChanged(name, value, index);
            else
              sequencers.CallSequencerByLuaRequest(sequencer, name, value, index);
          });
  connect(&model,
          QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
              &CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols),
          this, [this](QString const& name, std::vector<unsigned int> const& index, QVariant const& value) {
            m_reports << name + (index.empty() ? QString() : ' ' + Joined(index)) + '=' + value.toString();
          });
  connect(&model, QOverload<QString const&>::of(&CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols), this,
          [this](QString const& error) { m_reports << error; });
}

DeviceBench::~DeviceBench()
{
  // As a simulation stops: the scripts go before the model they write to.
  model.ClearAllData();
  sequencers.ClearAllData();
  scripts.ClearData();
}

bool DeviceBench::Load(QString const& folder)
{
  QString const luaFolder = folder + "/Lua";
  for (QFileInfo const& file : QDir(luaFolder).entryInfoList({"*.lua"}, QDir::Files, QDir::Name))
    scriptFiles.insert(file.fileName().remove(".lua"), file.filePath());
  QString const variables = folder + "/Variables/";
  QStringList const descriptions{variables + "GENERIC_ENUM.json", variables + "GENERIC_DIM.json",
                                 variables + "GENERIC_INDEXES.json", variables + "GENERIC_VAR.json"};
  return loader.InitXMLReader(descriptions, scriptFiles, luaFolder) &&
         sequencers.ParsingTriggerFile(folder + "/Triggers/Triggers.json", scriptFiles, luaFolder, protocolMap);
}

void DeviceBench::Launch(bool isNewSession)
{
  if (!isNewSession) {
    InitFinished();
    return;
  }
  for (QSharedPointer<CLASS_LUA_FILE> const& script : scripts.GetLuaFile())
    if (script->GetFileName().contains("INIT_POST_INIT"))
      script->LuaFileInitialization(true);
}

void DeviceBench::InitFinished()
{
  initialising = false;
  if (CLASS_VARS* state = model.GetVariablesContainer()->FindVariableByName("xDEVICE_GLOBAL_STATE")) {
    state->LinearSet(SRC_INTERNAL_REF, QVariant(255), 0, QString());
    emit model.SIGNAL_SendDataToProtocols(state->GetVarName(), std::vector<unsigned int>(), QVariant(255));
    sequencers.OneVariableHasBeenChanged(state->GetVarName(), "255", "0");
  }
  // A copy: an initialising script may add instances.
  QList<QSharedPointer<CLASS_LUA_FILE>> const all = scripts.GetLuaFile();
  for (QSharedPointer<CLASS_LUA_FILE> const& script : all)
    if (!script->GetFileName().contains("INIT_POST_INIT"))
      script->LuaFileInitialization(false);
}

int DeviceBench::Command(QString const& name, QStringList const& indexes, QString const& value)
{
  bool const isRead = value.isNull();
  return model.CommandManager(name, indexes, isRead, isRead ? QVariant(QStringLiteral("-1")) : QVariant(value),
                              SRC_EXTERN_REF, false);
}

CLASS_VARS* DeviceBench::Item(QString const& name, std::vector<unsigned int> const& index, unsigned int* linear)
{
  CLASS_VARS* variable = model.GetVariablesContainer()->FindVariableByName(name);
  if (variable == nullptr)
    return nullptr;
  bool ok = index.empty() && variable->GetIndex() == nullptr;
  *linear = ok ? 0 : variable->GetLinearIndex(QList<unsigned int>(index.begin(), index.end()), &ok);
  return ok ? variable : nullptr;
}

QVariant DeviceBench::Value(QString const& name, std::vector<unsigned int> const& index)
{
  unsigned int linear = 0;
  CLASS_VARS* variable = Item(name, index, &linear);
  return variable == nullptr ? QVariant() : variable->LinearGet(SRC_INTERNAL_REF, linear, QString());
}

QStringList DeviceBench::TakeReports()
{
  QStringList reports;
  reports.swap(m_reports);
  return reports;
}

QSharedPointer<CLASS_LUA_FILE> DeviceBench::Create(QString const& path, QString const& typedefFolder)
{
  bool alreadyExists = false;
  QSharedPointer<CLASS_LUA_FILE> const instance = scripts.CreateLuaFileInstance(path, typedefFolder, alreadyExists);
  if (!alreadyExists)
    Wire(instance->GetLuaFunctions());
  return instance;
}

void DeviceBench::Wire(CLASS_LUA_FUNCTIONS* library)
{
  auto const direct = Qt::DirectConnection;
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_CheckIndexRange, this,
      [this](QString name, int linear, bool& valid) {
        CLASS_VARS* variable = model.GetVariablesContainer()->FindVariableByName(name);
        if (variable != nullptr && (linear < 0 || linear >= static_cast<int>(variable->GetItemCount())))
          valid = false;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_GetVarValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant& value) {
        unsigned int linear = 0;
        if (CLASS_VARS* variable = Item(name, index, &linear))
          value = variable->LinearGet(SRC_INTERNAL_REF, linear, QString());
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value) {
        model.CommandManager(name, Texts(index), false, value, SRC_INTERNAL_REF, initialising);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarValueWithSrcEvt, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value, T_VAR_EVT_SRC source) {
        model.CommandManager(name, Texts(index), false, value, source, initialising);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarMatrixValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value) {
        unsigned int linear = 0;
        if (CLASS_VARS* variable = Item(name, index, &linear))
          variable->LinearSet(SRC_INTERNAL_REF, value, linear, QString());
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_LaunchTimer, this,
      [this](QString base, int duration, QString& name) { name = sequencers.LaunchTimer(base, duration); }, direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_TimerIsElapsed, this,
      [this](QString name, bool& elapsed) {
        if (QSharedPointer<CLASS_TIMER> const timer = sequencers.GetTimersContainer().FindTimerByName(name))
          elapsed = timer->GetElapsed();
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetFlag, this,
      [this](QString name) {
        if (QSharedPointer<CLASS_FLAG> const flag = sequencers.GetFlagsContainer().FindFlagByName(name))
          flag->SendResponseToObserver(name);
      },
      direct);
  connect(library, &CLASS_LUA_FUNCTIONS::SIGNAL_InitFinished, this, &DeviceBench::InitFinished, direct);
}
