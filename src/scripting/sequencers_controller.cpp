/*
 * Routes triggers to sequencer scripts. During a parse, a triggers loader fills the registry and
 * the flags, timers and events containers through its signals. Each script instance is requested
 * outward and comes back through InsertLuaInstanceIntoSequencerContainer. Once InitVar has run, a
 * raised flag, event or timer reaches OneTriggerHasBeenUpped. Three dispatchers pick registry
 * entries by raised name, by changed variable or by script file name, queue a call on each
 * instance they pick and start it when idle. ClearAllData bumps a generation counter, so a walk in
 * progress stops.
 */
#include "scripting/sequencers_controller.h"

#include "scripting/lua_file.h"
#include "scripting/triggers_loader.h"

CLASS_SEQUENCERS_CONTROLLER::CLASS_SEQUENCERS_CONTROLLER() : QObject(nullptr) {}

CLASS_SEQUENCERS_CONTROLLER::~CLASS_SEQUENCERS_CONTROLLER()
{
  // Clearing on destruction releases the shared script instances and the containers' objects.
  ClearAllData();
}

bool CLASS_SEQUENCERS_CONTROLLER::ParsingTriggerFileWithKeys(QString const& path,
                                                             QMap<QString, QString> const& scriptFiles,
                                                             QString const& typedefFolder,
                                                             QSet<QString> const& protocolKeys,
                                                             RegularFile::Links links)
{
  // The loader lives only for this parse, and its connections go with it; the result is whatever
  // InitReader returns.
  CLASS_TRIGGERS_LOADER loader;
  connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoSequencersContainer, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoSequencersContainer, Qt::UniqueConnection);
  connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoFlagsContainer, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoFlagsContainer, Qt::UniqueConnection);
  connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoTimersContainer, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoTimersContainer, Qt::UniqueConnection);
  connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoEventsContainer, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoEventsContainer, Qt::UniqueConnection);
  connect(&loader, &CLASS_TRIGGERS_LOADER::signal_initVar, this, &CLASS_SEQUENCERS_CONTROLLER::slot_InitVar,
          Qt::UniqueConnection);
  return loader.InitReader(path, scriptFiles, typedefFolder, protocolKeys, links);
}

void CLASS_SEQUENCERS_CONTROLLER::InsertLuaInstanceIntoSequencerContainer(
    QSharedPointer<CLASS_LUA_FILE> const& instance, QString const& triggerName)
{
  // No check for duplicates: the same instance and trigger pair inserted twice is dispatched
  // twice.
  m_sequencers.InsertIntoSequencerContainer(instance, triggerName);
}

void CLASS_SEQUENCERS_CONTROLLER::RequestLuaInstanceForSequencerContainer(QString const& luaFilePath,
                                                                          QString const& triggerName,
                                                                          QString const& typedefFolder)
{
  // No instance is made here; it enters the registry only when the receiver of this signal calls
  // InsertLuaInstanceIntoSequencerContainer.
  emit signal_RequestLuaSequencerInstanceCreation(luaFilePath, triggerName, typedefFolder);
}

void CLASS_SEQUENCERS_CONTROLLER::InitVar()
{
  // Unique: a later load of the next simulation never doubles them.
  connect(&m_flags, &CLASS_FLAGS_CONTAINER::signal_FlagIsUp, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_OneTriggerHasBeenUpped, Qt::UniqueConnection);
  connect(&m_events, &CLASS_EVENTS_CONTAINER::signal_EventIsUp, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_OneTriggerHasBeenUpped, Qt::UniqueConnection);
  connect(&m_timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp, this,
          &CLASS_SEQUENCERS_CONTROLLER::slot_OneTriggerHasBeenUpped, Qt::UniqueConnection);
}

template <class Accept>
void CLASS_SEQUENCERS_CONTROLLER::Dispatch(Accept accept, QString const& functionName, QString const& first,
                                           QString const& second, QString const& third, bool requireInit)
{
  // A script run below may clear the registry (a request that stops the simulation): walk
  // a copy, and stop once the registry has been cleared.
  CLASS_SEQUENCERS_CONTAINER::T_SEQUENCERS const entries = m_sequencers.GetSequencersContainer();
  // Taken before any script runs: a clear during a run changes m_generation and ends the loop at
  // the next entry.
  unsigned int const generation = m_generation;
  for (CLASS_SEQUENCERS_CONTAINER::T_SEQUENCER_ENTRY const& entry : entries) {
    if (generation != m_generation)
      return;
    if (!accept(entry))
      continue;
    // The call is queued even when the instance is already running; a running instance is not
    // started a second time.
    entry.instance->AddOneRunningLeft(functionName, first, second, third);
    // Trigger and variable dispatches wait for GetInit; a direct script request (requireInit
    // false) starts an instance even before that.
    if (!entry.instance->GetRunning() && (!requireInit || entry.instance->GetInit()))
      entry.instance->run();
  }
}

void CLASS_SEQUENCERS_CONTROLLER::OneTriggerHasBeenUpped(QString const& raisedName)
{
  Dispatch(
      [&raisedName](CLASS_SEQUENCERS_CONTAINER::T_SEQUENCER_ENTRY const& entry) {
        // A substring test: an entry "DoorTimer" accepts the raised name "DoorTimer_2", and an
        // empty trigger name accepts every raised name.
        return raisedName.contains(entry.triggerName);
      },
      QStringLiteral("LuaProcess"), QString(), QString(), QString(), true);
}

void CLASS_SEQUENCERS_CONTROLLER::OneVariableHasBeenChanged(QString const& variableName, QString const& value,
                                                            QString const& index)
{
  Dispatch(
      [&variableName](CLASS_SEQUENCERS_CONTAINER::T_SEQUENCER_ENTRY const& entry) {
        // Exact equality here, unlike the substring test used for raised triggers.
        return entry.triggerName == variableName;
      },
      QStringLiteral("LuaRequest"), variableName, value, index, true);
}

void CLASS_SEQUENCERS_CONTROLLER::CallSequencerByLuaRequest(QString const& sequencerName, QString const& first,
                                                            QString const& second, QString const& third)
{
  Dispatch(
      [&sequencerName](CLASS_SEQUENCERS_CONTAINER::T_SEQUENCER_ENTRY const& entry) {
        // Picks every entry whose script file name equals the one requested, whatever its trigger.
        return entry.instance->GetFileName() == sequencerName;
      },
      QStringLiteral("LuaRequest"), first, second, third, false);
}

QString CLASS_SEQUENCERS_CONTROLLER::LaunchTimer(QString const& baseName, int duration)
{
  // Returns the name the timers container chose for the launched timer.
  return m_timers.LaunchTimer(baseName, duration);
}

void CLASS_SEQUENCERS_CONTROLLER::ClearAllData()
{
  // Bumped before the containers are emptied, so a dispatch that is still running sees the change
  // at its next entry.
  ++m_generation;
  m_sequencers.ClearData();
  m_flags.ClearData();
  m_timers.ClearData();
  m_events.ClearData();
}

void CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoFlagsContainer(QString flagName)
{
  m_flags.InsertIntoFlagsContainer(flagName);
}

void CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoTimersContainer(QString timerName)
{
  // Timers from the triggers file are registered with an empty second argument.
  m_timers.InsertIntoTimersContainer(timerName, QString());
}

void CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoEventsContainer(QString eventName)
{
  m_events.InsertIntoEventsContainer(eventName);
}

void CLASS_SEQUENCERS_CONTROLLER::slot_InsertIntoSequencersContainer(QString luaFilePath, QString triggerName,
                                                                     QString typedefFolder)
{
  // The loader's request is only relayed outward; nothing is inserted into the registry here.
  RequestLuaInstanceForSequencerContainer(luaFilePath, triggerName, typedefFolder);
}

void CLASS_SEQUENCERS_CONTROLLER::slot_InitVar()
{
  InitVar();
}

void CLASS_SEQUENCERS_CONTROLLER::slot_OneTriggerHasBeenUpped(QString raisedName)
{
  OneTriggerHasBeenUpped(raisedName);
}
