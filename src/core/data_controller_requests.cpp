// The scripts' requests served by the data controller: variables, timers, flags,
// sequencer calls, protocol output and backup requests. Everything runs in the main thread.

#include "core/data_controller.h"

#include "traces/traces.h"
#include "vars/var_sources.h"

#include <QList>

namespace
{
// The linear position of a script's index vector. A variable without index ignores the
// vector, as it always has; an indexed one needs exactly one value per dimension, so a
// short vector is refused instead of being read past its end.
bool LinearIndexOf(CLASS_VARS const* variable, std::vector<unsigned int> const& index, unsigned int* linear)
{
  bool valid = false;
  if (variable->GetIndex() == nullptr)
    *linear = variable->GetLinearIndex(index.data(), &valid);
  else
    *linear = variable->GetLinearIndex(QList<unsigned int>(index.begin(), index.end()), &valid);
  return valid;
}
} // namespace

// Looks the name up in the model and traces unknown names under the caller's function name (the
// callers pass __func__). It returns null in that case, so every caller must check before use.
CLASS_VARS* CLASS_DATA_CONTROLLER::KnownVariable(QString const& variableName, char const* function)
{
  CLASS_VARS* const variable = GetVariablesContainer()->FindVariableByName(variableName);
  if (variable == nullptr)
    KY_TRACE_ERROR_IN(function, "The variable " + variableName + " is unknown in the model.");
  return variable;
}

// Only ever clears indexValid, never sets it, so the caller must start it at true. An unknown
// variable leaves it as it was. The range is inclusive: with a maximum linear index of 9, 9 passes
// and 10 or -1 is refused.
void CLASS_DATA_CONTROLLER::slot_CheckIndexRange(QString const& variableName, int indexLinearized, bool& indexValid)
{
  CLASS_VARS const* const variable = GetVariablesContainer()->FindVariableByName(variableName);
  if (variable == nullptr)
    return;
  if (indexLinearized < 0 || indexLinearized > static_cast<int>(variable->GetMaxLinearIndex()))
    indexValid = false;
}

void CLASS_DATA_CONTROLLER::slot_GetVarValue(QString const& variableName,
                                             std::vector<unsigned int> const& variableIndex, QVariant& getValue)
{
  CLASS_VARS* const variable = KnownVariable(variableName, __func__);
  unsigned int linear = 0;
  // On an unknown name or a refused index, getValue is left untouched, so the caller's prior value
  // is what it reads back.
  if (variable != nullptr && LinearIndexOf(variable, variableIndex, &linear))
    getValue = variable->LinearGet(SRC_INTERNAL_REF, linear, QString());
}

// Turns the numeric index into text, so {2, 5} becomes "2", "5". The write then goes through the
// variables manager's command path with the controller's m_initialisation flag.
void CLASS_DATA_CONTROLLER::WriteWithSource(QString const& variableName, std::vector<unsigned int> const& variableIndex,
                                            QVariant const& variableValue, T_VAR_EVT_SRC const& source)
{
  QStringList indexTexts;
  for (unsigned int position : variableIndex)
    indexTexts << QString::number(position);
  m_variablesManager.CommandManager(variableName, indexTexts, false, variableValue, source, m_initialisation);
}

// Writes on behalf of a script, so the change is marked with the internal source.
void CLASS_DATA_CONTROLLER::slot_SetVarValue(QString const& variableName,
                                             std::vector<unsigned int> const& variableIndex,
                                             QVariant const& variableValue)
{
  WriteWithSource(variableName, variableIndex, variableValue, SRC_INTERNAL_REF);
}

// Keeps the caller's source. The backup import objects connect their SIGNAL_SetVarValue here, so
// their writes carry their own source.
void CLASS_DATA_CONTROLLER::slot_SetVarValueWithSrcEvt(QString const& variableName,
                                                       std::vector<unsigned int> const& variableIndex,
                                                       QVariant const& variableValue, T_VAR_EVT_SRC const& srcEvt)
{
  WriteWithSource(variableName, variableIndex, variableValue, srcEvt);
}

// Unlike slot_SetVarValue, it writes straight into the variable at its linear position rather than
// going through the variables manager's command path. A refused index is dropped without any
// trace.
void CLASS_DATA_CONTROLLER::slot_SetVarMatrixValue(QString const& variableName,
                                                   std::vector<unsigned int> const& variableIndex,
                                                   QVariant const& variableValue)
{
  CLASS_VARS* const variable = KnownVariable(variableName, __func__);
  unsigned int linear = 0;
  if (variable != nullptr && LinearIndexOf(variable, variableIndex, &linear))
    variable->LinearSet(SRC_INTERNAL_REF, variableValue, linear, QString());
}

void CLASS_DATA_CONTROLLER::slot_LaunchTimer(QString const& sequencerName, int timerDuration, QString& timerName)
{
  // The returned name is the handle a script later passes to slot_TimerIsElapsed.
  timerName = m_sequencersController.LaunchTimer(sequencerName, timerDuration);
}

void CLASS_DATA_CONTROLLER::slot_TimerIsElapsed(QString const& timerName, bool& elapsed)
{
  // An unknown timer leaves elapsed as the caller set it.
  if (QSharedPointer<CLASS_TIMER> const timer = m_sequencersController.GetTimersContainer().FindTimerByName(timerName))
    elapsed = timer->GetElapsed();
}

void CLASS_DATA_CONTROLLER::slot_SetFlag(QString const& flagName)
{
  // An unknown flag is ignored without a trace.
  if (QSharedPointer<CLASS_FLAG> const flag = m_sequencersController.GetFlagsContainer().FindFlagByName(flagName))
    flag->SendResponseToObserver(flagName);
}

void CLASS_DATA_CONTROLLER::slot_LuaRequest(QString const& variableName, QString const& sequencerName,
                                            QString const& variableIndex, QString const& variableValue)
{
  // Unlike KnownVariable, an unknown variable here drops the request silently.
  if (GetVariablesContainer()->FindVariableByName(variableName) != nullptr)
    SLOT_CallSequencerByLuaRequest(sequencerName, variableName, variableIndex, variableValue);
}

void CLASS_DATA_CONTROLLER::SLOT_CallSequencerByLuaRequest(QString const& sequencerName, QString const& variableName,
                                                           QString const& variableValue, QString const& variableIndex)
{
  // With no sequencer named, the change is reported as an ordinary variable change. Otherwise it
  // goes only to the named sequencer.
  if (sequencerName.isEmpty())
    m_sequencersController.OneVariableHasBeenChanged(variableName, variableValue, variableIndex);
  else
    m_sequencersController.CallSequencerByLuaRequest(sequencerName, variableName, variableValue, variableIndex);
}

void CLASS_DATA_CONTROLLER::slot_SendDataToProtocols(QString const& variableName,
                                                     std::vector<unsigned int> const& index, QVariant const& value)
{
  // Pure relay: this overload carries a value, while the one taking a single string carries an
  // error.
  emit signal_SendDataToProtocols(variableName, index, value);
}

void CLASS_DATA_CONTROLLER::slot_SendDataToProtocols(QString const& error)
{
  emit signal_SendDataToProtocols(error);
}

void CLASS_DATA_CONTROLLER::slot_SendDataToSpecifiedProtocol(QString const& message, int protocolPortNumber)
{
  // The message goes only to the protocol on the given port, not to all of them.
  emit signal_SendDataToSpecifiedProtocol(message, protocolPortNumber);
}
