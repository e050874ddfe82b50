#pragma once

// The '#' report: one value report per item of every variable (or of every item that
// differs from its default), paced by the number of characters reported. It runs whole
// inside one call and blocks its thread, pauses included.

#include "vars/vars.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <functional>
#include <vector>

class CLASS_DIESE : public QObject
{
  Q_OBJECT

public:
  // Sleeps the calling thread for the given number of milliseconds.
  using PauseFunction = std::function<void(unsigned long milliseconds)>;

  CLASS_DIESE();

  // Pauses last seconds instead of milliseconds; taken at the next pause.
  void SetSimulatorMustWorkForSlowPerformanceComputer(bool slow) { m_slowComputerMode = slow; }
  void LaunchDieseAction(bool const& complete, QList<QSharedPointer<CLASS_VARS>>* variables);
  bool DieseAllMode(CLASS_VARS* variable);
  bool DieseFilterDefaultMode(CLASS_VARS* variable);

  // Lets a test observe the pauses instead of sleeping; null restores the real sleep.
  void SetPauseFunction(PauseFunction pause);

signals:
  // One reported item: queued to the model manager's slot_SendDataToProtocols.
  void SIGNAL_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                  QVariant const& value);
  void SIGNAL_DieseIsFinished();

private:
  bool ReportVariable(CLASS_VARS* variable, bool onlyDiffering);
  void Pace();

  bool m_slowComputerMode = false;
  // Characters counted since the last pause; wraps modulo 65536.
  quint16 m_reportedChars = 0;
  quint16 const m_reportedCharsLimit = 7500;
  quint16 const m_pauseUnit = 2;
  PauseFunction m_pause;
};
