/*
 * Produces the '#' report by emitting one SIGNAL_SendDataToProtocols for each item of each listed
 * variable, or only for items that differ from their default, then SIGNAL_DieseIsFinished. Each
 * emitted item adds its value text, its index digits and 5 to a character count. After each
 * variable, Pace compares that count with 7500; once the count is over, Pace calls the pause
 * function and starts counting again from zero.
 */
#include "model/diese.h"

#include "model/model_meta_types.h"
#include "vars/var_sources.h"
#include "vars/vars_index.h"

#include <QThread>

namespace
{
void SleepMilliseconds(unsigned long milliseconds)
{
  QThread::msleep(milliseconds);
}

bool IsRequestVariable(QString const& name)
{
  return name == QLatin1String("DIESE") || name == QLatin1String("xDIESE");
}
} // namespace

CLASS_DIESE::CLASS_DIESE() : QObject(nullptr), m_pause(SleepMilliseconds)
{
  RegisterModelMetaTypes();
}

void CLASS_DIESE::SetPauseFunction(PauseFunction pause)
{
  m_pause = pause ? std::move(pause) : PauseFunction(SleepMilliseconds);
}

void CLASS_DIESE::LaunchDieseAction(bool const& complete, QList<QSharedPointer<CLASS_VARS>>* variables)
{
  // Walks a copy: a listener of a report item cannot change the walk under it.
  QList<QSharedPointer<CLASS_VARS>> const walk = *variables;
  for (QSharedPointer<CLASS_VARS> const& variable : walk) {
    if (complete)
      DieseAllMode(variable.data());
    else
      DieseFilterDefaultMode(variable.data());
    // Pacing happens per variable, never inside one: a variable with many items is reported whole
    // before any pause.
    Pace();
  }
  emit SIGNAL_DieseIsFinished();
}

void CLASS_DIESE::Pace()
{
  if (m_reportedChars <= m_reportedCharsLimit)
    return;
  // The count exceeds the limit here, so the integer quotient is 0 and the pause is one unit. For
  // example, 7600 counted gives (0 + 1) × 2 = 2 ms, or 2000 ms in slow mode.
  unsigned long const pause = (m_reportedCharsLimit / m_reportedChars + 1u) * m_pauseUnit;
  m_pause(m_slowComputerMode ? pause * 1000u : pause);
  m_reportedChars = 0;
}

bool CLASS_DIESE::DieseAllMode(CLASS_VARS* variable)
{
  return ReportVariable(variable, false);
}

bool CLASS_DIESE::DieseFilterDefaultMode(CLASS_VARS* variable)
{
  return ReportVariable(variable, true);
}

bool CLASS_DIESE::ReportVariable(CLASS_VARS* variable, bool onlyDiffering)
{
  // The request variables themselves and variables without a default are never reported, in either
  // mode.
  if (IsRequestVariable(variable->GetVarName()) || !variable->HasADefaultValue())
    return true;
  CLASS_VARS_INDEX const* index = variable->GetIndex();
  unsigned int const dimensions = index == nullptr ? 0u : index->GetNumberOfDimensions();
  std::vector<unsigned int> position(dimensions);
  unsigned int const count = variable->GetItemCount();
  for (unsigned int i = 0; i < count; ++i) {
    if (onlyDiffering &&
        variable->LinearGetValue(SRC_COM_DIESE_EXTERN_REF, i, QString()) == variable->LinearGetDefaultValue(i))
      continue;
    if (dimensions > 0)
      index->GetIndexInArray(i, position.data());
    QVariant const counted = variable->LinearGet(SRC_COM_DIESE_EXTERN_REF, i, QString());
    // Worked example: value "12" at position {3, 10} counts 2 + 5 + 1 + 2 = 10 characters.
    unsigned int characters = static_cast<unsigned int>(counted.toString().size()) + 5u;
    for (unsigned int value : position)
      characters += static_cast<unsigned int>(QString::number(value).size());
    m_reportedChars = static_cast<quint16>(m_reportedChars + characters);
    emit SIGNAL_SendDataToProtocols(variable->GetVarName(), position,
                                    variable->LinearGet(SRC_COM_DIESE_EXTERN_REF, i, QString()));
  }
  return true;
}
