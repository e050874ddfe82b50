#pragma once

// Runs the sequencer scripts on their triggers: "LuaProcess" when a flag, timer or event
// whose name contains the trigger name is raised, "LuaRequest" when the variable named by
// the trigger changes or when a request names the script. Owns the registry and the
// flags, timers and events containers, filled from "Triggers.json".

#include "scripting/flags_events.h"
#include "scripting/sequencers_container.h"
#include "scripting/timers.h"
#include "utils/regular_file.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class CLASS_LUA_FILE;

class CLASS_SEQUENCERS_CONTROLLER : public QObject
{
  Q_OBJECT

public:
  CLASS_SEQUENCERS_CONTROLLER();
  ~CLASS_SEQUENCERS_CONTROLLER() override;

  // Loads the triggers file. scriptFiles maps a script's base name to its path; only the
  // variable names (keys) of the protocol map are used. `links`: as CLASS_TRIGGERS_LOADER
  // reads the file.
  template <class ProtocolMap>
  bool ParsingTriggerFile(QString const& path, QMap<QString, QString> const& scriptFiles, QString const& typedefFolder,
                          ProtocolMap const& protocolMap, RegularFile::Links links = RegularFile::Links::Follow)
  {
    return ParsingTriggerFileWithKeys(path, scriptFiles, typedefFolder,
                                      QSet<QString>(protocolMap.keyBegin(), protocolMap.keyEnd()), links);
  }
  bool ParsingTriggerFileWithKeys(QString const& path, QMap<QString, QString> const& scriptFiles,
                                  QString const& typedefFolder, QSet<QString> const& protocolKeys,
                                  RegularFile::Links links = RegularFile::Links::Follow);

  void InsertLuaInstanceIntoSequencerContainer(QSharedPointer<CLASS_LUA_FILE> const& instance,
                                               QString const& triggerName);
  void RequestLuaInstanceForSequencerContainer(QString const& luaFilePath, QString const& triggerName,
                                               QString const& typedefFolder);
  void InitVar();
  void OneTriggerHasBeenUpped(QString const& raisedName);
  void OneVariableHasBeenChanged(QString const& variableName, QString const& value, QString const& index);
  void CallSequencerByLuaRequest(QString const& sequencerName, QString const& first, QString const& second,
                                 QString const& third);
  QString LaunchTimer(QString const& baseName, int duration);
  void ClearAllData();

  CLASS_SEQUENCERS_CONTAINER& GetSequencersContainer() { return m_sequencers; }
  CLASS_FLAGS_CONTAINER& GetFlagsContainer() { return m_flags; }
  CLASS_TIMERS_CONTAINER& GetTimersContainer() { return m_timers; }
  CLASS_EVENTS_CONTAINER& GetEventsContainer() { return m_events; }

signals:
  void signal_RequestLuaSequencerInstanceCreation(QString luaFilePath, QString triggerName, QString typedefFolder);

public slots:
  void slot_InsertIntoFlagsContainer(QString flagName);
  void slot_InsertIntoTimersContainer(QString timerName);
  void slot_InsertIntoEventsContainer(QString eventName);
  void slot_InsertIntoSequencersContainer(QString luaFilePath, QString triggerName, QString typedefFolder);
  void slot_InitVar();
  void slot_OneTriggerHasBeenUpped(QString raisedName);

private:
  // Queues the call on every entry the predicate accepts; `requireInit` says whether an
  // instance that is not initialised is left to its queue.
  template <class Accept>
  void Dispatch(Accept accept, QString const& functionName, QString const& first, QString const& second,
                QString const& third, bool requireInit);

  CLASS_SEQUENCERS_CONTAINER m_sequencers;
  CLASS_FLAGS_CONTAINER m_flags;
  CLASS_TIMERS_CONTAINER m_timers;
  CLASS_EVENTS_CONTAINER m_events;
  // Bumped by every clearing, so a walk started before it stops.
  unsigned int m_generation = 0;
};
