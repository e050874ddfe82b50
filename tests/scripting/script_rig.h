#pragma once

// Stands in for the data controller around real script instances: creates them through a
// real script container, wires every library object with the controller's own list of
// request connections, records each request and answers from values the test sets. Writes reach the real sequencers as
// variable changes, and timer and flag requests reach the real timers and flags.

#include "scripting/lua_container.h"
#include "scripting/sequencers_controller.h"
#include "support/script_log.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class ScriptRig : public QObject
{
  Q_OBJECT

public:
  ScriptRig();
  ~ScriptRig() override;

  // One recorded request: the signal's name and its arguments as texts (an index as
  // comma-joined numbers, a source list joined by "|").
  struct Request {
    QString signal;
    QStringList arguments;
  };

  QSharedPointer<CLASS_LUA_FILE> Create(QString const& luaFilePath, QString const& typedefFolder = QString());
  // Loads a triggers file with the scripts of luaFolder (base name -> path).
  bool LoadTriggers(QString const& triggersPath, QString const& luaFolder,
                    QStringList const& protocolKeys = QStringList());
  // The arguments of every recorded request of one signal, each joined by ";".
  QStringList Calls(QString const& signal) const;
  // Clears the scripts and the sequencers, as the end of a simulation does.
  void ClearSimulation();

  CLASS_LUA_CONTAINER container;
  CLASS_SEQUENCERS_CONTROLLER sequencers;
  QList<Request> requests;

  // Answers.
  QHash<QString, QVariant> values; // read by name; a missing name leaves the preset value
  int highestLinearIndex = 3;      // for every variable asked about by its index range
  qint32 importStatus = 0;
  QString importError;
  bool exportSuccess = false;
  QString exportFileName;
  // Run inside a request, to stand for what the receiver may do (stop the simulation...).
  std::function<void()> onImportCancel;
  std::function<void()> onInitFinished;
  // Session information answers.
  QStringList slotIds;
  QStringList optionIds;
  DWord dev = 0;
  QString deviceName;
  QString updaterVersion;
  QHash<DWord, QHash<DWord, QString>> inputsConf;
  // Answers a signal format request; unset leaves the record and the validity as asked.
  std::function<void(DWord, DWord, T_FORMAT_PARAMETERS&, bool&)> onSignalFormat;
  // Takes the place of the recorded write's effect on the variables and the sequencers.
  std::function<void(QString const&, std::vector<unsigned int> const&, QVariant const&)> onSetVarValue;

signals:
  // Relayed requests: nothing answers them here, so the script sees its own presets.
  void SIGNAL_GetSlotsIdList(QStringList& o_SlotsIdList);
  void SIGNAL_GetOptionsIdList(QStringList& o_OptionsIdList);
  void SIGNAL_GetVersionsInfo(DWord& dev, QString& deviceName, QString& updaterVersion);
  void SIGNAL_GetInputsAvailable(QHash<DWord, QList<DWord>> i_InputsAvailableList);
  void SIGNAL_GetSignalFormatParameters(DWord i_InputIndex, DWord i_PlugIndex, T_FORMAT_PARAMETERS& o_FormatParameters,
                                        bool& o_SignalValidity);

public slots:
  void slot_RequestLuaSequencerInstanceCreation(QString luaFilePath, QString triggerName, QString typedefFolder);

  // The requests, under the data controller's names.
  void slot_CheckIndexRange(QString const& name, int linear, bool& valid);
  void slot_GetVarValue(QString const& name, std::vector<unsigned int> const& index, QVariant& value);
  void slot_SetVarValue(QString const& name, std::vector<unsigned int> const& index, QVariant const& value);
  void slot_SetVarValueWithSrcEvt(QString const& name, std::vector<unsigned int> const& index, QVariant const& value,
                                  T_VAR_EVT_SRC const& source);
  void slot_SetVarMatrixValue(QString const& name, std::vector<unsigned int> const& index, QVariant const& value);
  void slot_LaunchTimer(QString const& base, int duration, QString& name);
  void slot_TimerIsElapsed(QString const& name, bool& elapsed);
  void slot_SetFlag(QString const& name);
  void slot_LuaRequest(QString const& name, QString const& sequencer, QString const& index, QString const& value);
  void slot_SendDataToSpecifiedProtocol(QString const& text, int port);
  void slot_ExportRequests(quint32 type, bool& success, QString& fileName);
  void slot_ImportUnpackRequests(QString const& fileName, qint32& status, QString& error);
  void slot_ImportApplyRequests(qint32 user, qint32 plumox, qint32 memory, bool& applied);
  void slot_ImportCancelRequests();
  void SLOT_InitFinished();

private:
  void Record(QString const& signal, QStringList const& arguments);
};
