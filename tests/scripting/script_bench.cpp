/*
 * ScriptBench stands in for the program around the scripts. It owns a script container and a
 * sequencers controller, and it wires each new script's function library to handlers that record
 * every request and answer from fields the test sets. Writes it accepts are passed on to the
 * sequencers. Create serves both direct creation and creation requested by the sequencers, and
 * ClearSimulation, also called by the destructor, drops both holders' references.
 */
#include "script_bench.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{
// The index is joined with commas: {1, 2} gives "1,2", and an empty index gives "". That is why a
// recorded SetVarValue can read "CLOSED;;x".
QString IndexText(std::vector<unsigned int> const& index)
{
  QStringList parts;
  for (unsigned int value : index)
    parts << QString::number(value);
  return parts.join(',');
}
} // namespace

ScriptBench::ScriptBench()
{
  // Scripts that the sequencers ask for are made through Create, so their libraries get wired as
  // well.
  connect(&sequencers, &CLASS_SEQUENCERS_CONTROLLER::signal_RequestLuaSequencerInstanceCreation, this,
          &ScriptBench::slot_RequestLuaSequencerInstanceCreation);
}

ScriptBench::~ScriptBench()
{
  ClearSimulation();
}

void ScriptBench::ClearSimulation()
{
  container.ClearData();
  sequencers.ClearAllData();
}

// Only a new instance is wired. When a file with the same base name already exists, the container
// returns the instance that is already wired, and wiring it again would record each request twice.
QSharedPointer<CLASS_LUA_FILE> ScriptBench::Create(QString const& luaFilePath, QString const& typedefFolder)
{
  bool alreadyExists = false;
  QSharedPointer<CLASS_LUA_FILE> const instance =
      container.CreateLuaFileInstance(luaFilePath, typedefFolder, alreadyExists);
  if (!alreadyExists)
    Wire(instance->GetLuaFunctions());
  return instance;
}

void ScriptBench::slot_RequestLuaSequencerInstanceCreation(QString luaFilePath, QString triggerName,
                                                           QString typedefFolder)
{
  sequencers.InsertLuaInstanceIntoSequencerContainer(Create(luaFilePath, typedefFolder), triggerName);
}

// Each *.lua file is mapped from its complete base name (everything before the last dot) to its
// absolute path, and each protocol key is mapped to 0 before the trigger file is parsed.
bool ScriptBench::LoadTriggers(QString const& triggersPath, QString const& luaFolder, QStringList const& protocolKeys)
{
  QMap<QString, QString> scripts;
  for (QFileInfo const& file : QDir(luaFolder).entryInfoList({"*.lua"}, QDir::Files))
    scripts.insert(file.completeBaseName(), file.absoluteFilePath());
  QMap<QString, int> protocolMap;
  for (QString const& key : protocolKeys)
    protocolMap.insert(key, 0);
  return sequencers.ParsingTriggerFile(triggersPath, scripts, luaFolder, protocolMap);
}

// The recorded requests for one signal, in order, with each request's arguments joined by ';'.
QStringList ScriptBench::Calls(QString const& signal) const
{
  QStringList calls;
  for (Request const& request : requests)
    if (request.signal == signal)
      calls << request.arguments.join(';');
  return calls;
}

void ScriptBench::Record(QString const& signal, QStringList const& arguments)
{
  requests.append({signal, arguments});
}

void ScriptBench::Wire(CLASS_LUA_FUNCTIONS* library)
{
  // A direct connection runs the handler inside the library's emit. That is what lets the handlers
  // fill the reference arguments before the library reads them back.
  auto const direct = Qt::DirectConnection;
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_CheckIndexRange, this,
      [this](QString name, int linear, bool& valid) {
        Record("CheckIndexRange", {name, QString::number(linear)});
        // The range is inclusive: with highestLinearIndex 3, index 3 passes and 4 fails. A passing
        // index leaves valid as the library set it.
        if (linear < 0 || linear > highestLinearIndex)
          valid = false;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_GetVarValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant& value) {
        Record("GetVarValue", {name, IndexText(index)});
        // An unknown name leaves value as the library set it.
        if (values.contains(name))
          value = values.value(name);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value) {
        Record("SetVarValue", {name, IndexText(index), value.toString()});
        // When set, the callback replaces both the stored value and the report to the sequencers.
        if (onSetVarValue) {
          onSetVarValue(name, index, value);
          return;
        }
        values.insert(name, value);
        // As the variable model reports an accepted write to the sequencers.
        sequencers.OneVariableHasBeenChanged(name, value.toString(), IndexText(index));
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarValueWithSrcEvt, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value, T_VAR_EVT_SRC source) {
        Record("SetVarValueWithSrcEvt", {name, IndexText(index), value.toString(), source.join('|')});
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetVarMatrixValue, this,
      [this](QString name, std::vector<unsigned int> index, QVariant value) {
        Record("SetVarMatrixValue", {name, IndexText(index), value.toString()});
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_LaunchTimer, this,
      [this](QString base, int duration, QString& name) {
        Record("LaunchTimer", {base, QString::number(duration)});
        // The timer's name comes from the sequencers and is handed back to the script.
        name = sequencers.LaunchTimer(base, duration);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_TimerIsElapsed, this,
      [this](QString name, bool& elapsed) {
        Record("TimerIsElapsed", {name});
        // When no timer has that name, elapsed keeps the library's value.
        if (QSharedPointer<CLASS_TIMER> const timer = sequencers.GetTimersContainer().FindTimerByName(name))
          elapsed = timer->GetElapsed();
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_SetFlag, this,
      [this](QString name) {
        Record("SetFlag", {name});
        // A flag that is not found is only recorded.
        if (QSharedPointer<CLASS_FLAG> const flag = sequencers.GetFlagsContainer().FindFlagByName(name))
          flag->SendResponseToObserver(name);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_RawData, this,
      [this](QString text, int port) {
        Record("RawData", {text, QString::number(port)});
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_ImportUnpackRequests, this,
      [this](QString fileName, qint32& status, QString& error) {
        Record("ImportUnpack", {fileName});
        // The preset status and error are handed back for every unpack request.
        status = importStatus;
        error = importError;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_ImportApplyRequests, this,
      [this](qint32 user, qint32 plumox, qint32 memory, bool&) {
        Record("ImportApply", {QString::number(user), QString::number(plumox), QString::number(memory)});
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_ImportCancelRequests, this,
      [this]() {
        Record("ImportCancel", {});
        if (onImportCancel)
          onImportCancel();
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::signal_ExportRequests, this,
      [this](quint32 type, bool& success, QString& fileName) {
        Record("Export", {QString::number(type)});
        success = exportSuccess;
        fileName = exportFileName;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_InitFinished, this,
      [this]() {
        Record("InitFinished", {});
        if (onInitFinished)
          onInitFinished();
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetSlotsIdList, this,
      [this](QStringList& ids) {
        Record("GetSlotsIdList", {});
        ids = slotIds;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetOptionsIdList, this,
      [this](QStringList& ids) {
        Record("GetOptionsIdList", {});
        ids = optionIds;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetVersionsInfo, this,
      [this](DWord& number, QString& name, QString& version) {
        // The number, name and version all come from fields the test sets beforehand.
        Record("GetVersionsInfo", {});
        number = dev;
        name = deviceName;
        version = updaterVersion;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetInputsConf, this,
      [this](QHash<DWord, QHash<DWord, QString>>& conf) {
        Record("GetInputsConf", {});
        conf = inputsConf;
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetInputsAvailable, this,
      [this](QHash<DWord, QList<DWord>> inputs) {
        // One argument per input, in input order: "input=plug,plug".
        QList<DWord> keys = inputs.keys();
        std::sort(keys.begin(), keys.end());
        QStringList arguments;
        for (DWord const input : keys) {
          QStringList plugs;
          for (DWord const plug : inputs.value(input))
            plugs << QString::number(plug);
          arguments << QString::number(input) + "=" + plugs.join(',');
        }
        Record("GetInputsAvailable", arguments);
      },
      direct);
  connect(
      library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetSignalFormatParameters, this,
      [this](DWord input, DWord plug, T_FORMAT_PARAMETERS& parameters, bool& valid) {
        Record("GetSignalFormatParameters", {QString::number(input), QString::number(plug)});
        // Without a callback, parameters and valid keep the library's values.
        if (onSignalFormat)
          onSignalFormat(input, plug, parameters, valid);
      },
      direct);
}

QStringList ScriptLog(QStringList const& infoTraces)
{
  QStringList messages;
  for (QString const& trace : infoTraces) {
    int const kind = trace.indexOf(QLatin1String("LUA[INFO] ["));
    int const separator = trace.indexOf(QLatin1String(") - "), kind);
    if (kind >= 0 && separator >= 0)
      messages << trace.mid(separator + 4);
  }
  return messages;
}
