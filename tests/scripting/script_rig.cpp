/*
 * The rig's constructor sends each script instance the sequencers ask for through Create, and
 * answers the session information signals itself. Create gets an instance from the real container
 * and, only when the instance is new, connects its library object's requests to the rig's slots.
 * Each slot first appends a Request through Record, then answers from the public fields or passes
 * the request on to the real sequencers, timers and flags. Calls reads that log back by signal
 * name. ClearSimulation empties both containers, and the destructor runs it too.
 */
#include "script_rig.h"

#include "scripting/lua_request_connections.h"
#include "support/index_text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

ScriptRig::ScriptRig()
{
  // An instance the sequencers ask for goes through Create before it is inserted, so it gets the
  // same request wiring as an instance the test creates directly.
  connect(&sequencers, &CLASS_SEQUENCERS_CONTROLLER::signal_RequestLuaSequencerInstanceCreation, this,
          &ScriptRig::slot_RequestLuaSequencerInstanceCreation);

  // The session information requests reach the rig's relaying signals; the rig answers
  // them itself, as the gateway answers the data controller's.
  connect(
      this, &ScriptRig::SIGNAL_GetSlotsIdList, this,
      [this](QStringList& ids) {
        // Direct connections run these lambdas inside the emit. Writing through the reference
        // arguments therefore reaches the emitter's own variables before the emit returns.
        Record("GetSlotsIdList", {});
        ids = slotIds;
      },
      Qt::DirectConnection);
  connect(
      this, &ScriptRig::SIGNAL_GetOptionsIdList, this,
      [this](QStringList& ids) {
        Record("GetOptionsIdList", {});
        ids = optionIds;
      },
      Qt::DirectConnection);
  connect(
      this, &ScriptRig::SIGNAL_GetVersionsInfo, this,
      [this](DWord& number, QString& name, QString& version) {
        Record("GetVersionsInfo", {});
        number = dev;
        name = deviceName;
        version = updaterVersion;
      },
      Qt::DirectConnection);
  connect(
      this, &ScriptRig::SIGNAL_GetInputsAvailable, this,
      [this](QHash<DWord, QList<DWord>> inputs) {
        // One argument per input, in input order: "input=plug,plug".
        QList<DWord> keys = inputs.keys();
        // QHash has no set order, so sorting the keys keeps the record stable: {2:[1], 1:[3,4]} is
        // recorded as "1=3,4" then "2=1".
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
      Qt::DirectConnection);
  connect(
      this, &ScriptRig::SIGNAL_GetSignalFormatParameters, this,
      [this](DWord input, DWord plug, T_FORMAT_PARAMETERS& parameters, bool& valid) {
        Record("GetSignalFormatParameters", {QString::number(input), QString::number(plug)});
        // With no onSignalFormat set, parameters and valid keep what the emitter put in them, and
        // only the request is recorded.
        if (onSignalFormat)
          onSignalFormat(input, plug, parameters, valid);
      },
      Qt::DirectConnection);
}

ScriptRig::~ScriptRig()
{
  // Clears the scripts and the sequencers before the members are destroyed, as the end of a
  // simulation would.
  ClearSimulation();
}

void ScriptRig::ClearSimulation()
{
  container.ClearData();
  sequencers.ClearAllData();
}

QSharedPointer<CLASS_LUA_FILE> ScriptRig::Create(QString const& luaFilePath, QString const& typedefFolder)
{
  // alreadyExists reports whether the container already held an instance for this path.
  bool alreadyExists = false;
  QSharedPointer<CLASS_LUA_FILE> const instance =
      container.CreateLuaFileInstance(luaFilePath, typedefFolder, alreadyExists);
  // Only a new instance is wired. Wiring a reused one again would deliver, record and answer each
  // of its requests twice.
  if (!alreadyExists) {
    ConnectLuaRequests(instance->GetLuaFunctions(), this);
    // Nothing in the program answers this one; the rig does, to fill the inputs objects.
    connect(
        instance->GetLuaFunctions(), &CLASS_LUA_FUNCTIONS::SIGNAL_GetInputsConf, this,
        [this](QHash<DWord, QHash<DWord, QString>>& conf) {
          Record("GetInputsConf", {});
          conf = inputsConf;
        },
        Qt::DirectConnection);
  }
  return instance;
}

void ScriptRig::slot_RequestLuaSequencerInstanceCreation(QString luaFilePath, QString triggerName,
                                                         QString typedefFolder)
{
  sequencers.InsertLuaInstanceIntoSequencerContainer(Create(luaFilePath, typedefFolder), triggerName);
}

bool ScriptRig::LoadTriggers(QString const& triggersPath, QString const& luaFolder, QStringList const& protocolKeys)
{
  QMap<QString, QString> scripts;
  // Only *.lua files directly in luaFolder count, keyed by completeBaseName: "LISTENER.lua"
  // becomes "LISTENER".
  for (QFileInfo const& file : QDir(luaFolder).entryInfoList({"*.lua"}, QDir::Files))
    scripts.insert(file.completeBaseName(), file.absoluteFilePath());
  QMap<QString, int> protocolMap;
  // Only the names matter here; each one goes in with the value 0.
  for (QString const& key : protocolKeys)
    protocolMap.insert(key, 0);
  return sequencers.ParsingTriggerFile(triggersPath, scripts, luaFolder, protocolMap);
}

QStringList ScriptRig::Calls(QString const& signal) const
{
  QStringList calls;
  // Requests come back in the order they arrived, each joined by ";". SetVarValue("VOL", empty
  // index, 42) reads "VOL;;42".
  for (Request const& request : requests)
    if (request.signal == signal)
      calls << request.arguments.join(';');
  return calls;
}

void ScriptRig::Record(QString const& signal, QStringList const& arguments)
{
  requests.append({signal, arguments});
}

void ScriptRig::slot_CheckIndexRange(QString const& name, int linear, bool& valid)
{
  Record("CheckIndexRange", {name, QString::number(linear)});
  // Only an index out of range clears valid; one in range leaves the caller's value. With
  // highestLinearIndex at 3, indexes 0 to 3 pass, while -1 and 4 fail.
  if (linear < 0 || linear > highestLinearIndex)
    valid = false;
}

void ScriptRig::slot_GetVarValue(QString const& name, std::vector<unsigned int> const& index, QVariant& value)
{
  Record("GetVarValue", {name, IndexText(index)});
  // A name the test never set leaves value as the script preset it.
  if (values.contains(name))
    value = values.value(name);
}

void ScriptRig::slot_SetVarValue(QString const& name, std::vector<unsigned int> const& index, QVariant const& value)
{
  Record("SetVarValue", {name, IndexText(index), value.toString()});
  // The hook replaces both the store and the sequencer notice, so no trigger wakes for this write.
  if (onSetVarValue) {
    onSetVarValue(name, index, value);
    return;
  }
  // The value is stored before the sequencers hear of it, so a script woken by the change reads
  // the new value.
  values.insert(name, value);
  // As the variable model reports an accepted write to the sequencers.
  sequencers.OneVariableHasBeenChanged(name, value.toString(), IndexText(index));
}

void ScriptRig::slot_SetVarValueWithSrcEvt(QString const& name, std::vector<unsigned int> const& index,
                                           QVariant const& value, T_VAR_EVT_SRC const& source)
{
  // The source list is joined by "|". The write is recorded only: nothing is stored and no
  // sequencer is told.
  Record("SetVarValueWithSrcEvt", {name, IndexText(index), value.toString(), source.join('|')});
}

void ScriptRig::slot_SetVarMatrixValue(QString const& name, std::vector<unsigned int> const& index,
                                       QVariant const& value)
{
  Record("SetVarMatrixValue", {name, IndexText(index), value.toString()});
}

void ScriptRig::slot_LaunchTimer(QString const& base, int duration, QString& name)
{
  Record("LaunchTimer", {base, QString::number(duration)});
  // The real sequencers choose the name: two launches of "TICK" give "TICK_1" and then "TICK_2".
  name = sequencers.LaunchTimer(base, duration);
}

void ScriptRig::slot_TimerIsElapsed(QString const& name, bool& elapsed)
{
  Record("TimerIsElapsed", {name});
  // An unknown timer name leaves elapsed as the caller set it.
  if (QSharedPointer<CLASS_TIMER> const timer = sequencers.GetTimersContainer().FindTimerByName(name))
    elapsed = timer->GetElapsed();
}

void ScriptRig::slot_SetFlag(QString const& name)
{
  Record("SetFlag", {name});
  // A known flag is raised through the flag object itself, which wakes its sequencers. An unknown
  // name is only recorded.
  if (QSharedPointer<CLASS_FLAG> const flag = sequencers.GetFlagsContainer().FindFlagByName(name))
    flag->SendResponseToObserver(name);
}

void ScriptRig::slot_LuaRequest(QString const& name, QString const& sequencer, QString const& index,
                                QString const& value)
{
  Record("LuaRequest", {name, sequencer, index, value});
}

void ScriptRig::slot_SendDataToSpecifiedProtocol(QString const& text, int port)
{
  Record("RawData", {text, QString::number(port)});
}

void ScriptRig::slot_ImportUnpackRequests(QString const& fileName, qint32& status, QString& error)
{
  Record("ImportUnpack", {fileName});
  // The unpack answer is whatever the test set beforehand; it defaults to status 0 and no error.
  status = importStatus;
  error = importError;
}

void ScriptRig::slot_ImportApplyRequests(qint32 user, qint32 plumox, qint32 memory, bool&)
{
  // The applied result is left as the caller set it.
  Record("ImportApply", {QString::number(user), QString::number(plumox), QString::number(memory)});
}

void ScriptRig::slot_ImportCancelRequests()
{
  Record("ImportCancel", {});
  // The hook runs inside the script's request, so it can clear the whole simulation in the middle
  // of a dispatch.
  if (onImportCancel)
    onImportCancel();
}

void ScriptRig::slot_ExportRequests(quint32 type, bool& success, QString& fileName)
{
  Record("Export", {QString::number(type)});
  success = exportSuccess;
  fileName = exportFileName;
}

void ScriptRig::SLOT_InitFinished()
{
  Record("InitFinished", {});
  if (onInitFinished)
    onInitFinished();
}
