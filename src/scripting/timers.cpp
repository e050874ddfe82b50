/*
 * Keeps named single-shot timers in a list. LaunchTimer picks the first free numbered name for a
 * base, inserts the timer, sets its duration and starts it on the event loop. When it fires, the
 * timer marks itself elapsed and emits its trigger name along with its own name. The container
 * passes the trigger name on, and only then drops the timer from its list.
 */
#include "scripting/timers.h"

#include <QTimer>

CLASS_TIMER::CLASS_TIMER(QString const& name, QString const& triggerName, QObject* parent)
    : QObject(parent), m_name(name), m_triggerName(triggerName.isEmpty() ? name : triggerName)
{
}

void CLASS_TIMER::RunTimer()
{
  QTimer::singleShot(qMax(0, m_duration), this, &CLASS_TIMER::slot_TimerIsElapsed);
}

void CLASS_TIMER::SendResponseToObserver(QString const& text)
{
  emit signal_TimerIsUp(text, m_name);
}

void CLASS_TIMER::slot_TimerIsElapsed()
{
  // The container forgets the timer while this notification runs; keep it alive until
  // the whole chain has returned.
  QSharedPointer<CLASS_TIMER> const keepAlive = sharedFromThis();
  m_elapsed = true;
  SendResponseToObserver(m_triggerName);
}

CLASS_TIMERS_CONTAINER::CLASS_TIMERS_CONTAINER(QObject* parent) : QObject(parent) {}

CLASS_TIMERS_CONTAINER::~CLASS_TIMERS_CONTAINER()
{
  ClearData();
}

QSharedPointer<CLASS_TIMER> CLASS_TIMERS_CONTAINER::FindTimerByName(QString const& name) const
{
  return m_timers.Find(name);
}

void CLASS_TIMERS_CONTAINER::InsertIntoTimersContainer(QString const& name, QString const& triggerName)
{
  if (FindTimerByName(name))
    return;
  QSharedPointer<CLASS_TIMER> const timer(new CLASS_TIMER(name, triggerName));
  m_timers.Append(timer);
  connect(timer.data(), &CLASS_TIMER::signal_TimerIsUp, this, &CLASS_TIMERS_CONTAINER::slot_TimerIsUp);
}

QString CLASS_TIMERS_CONTAINER::LaunchTimer(QString const& baseName, int duration)
{
  QString name;
  // With "T_1" and "T_2" in the list, base "T" tries those two and takes "T_3". A name freed by a
  // fired timer is taken again.
  for (unsigned long long number = 1;; ++number) {
    name = baseName + "_" + QString::number(number);
    if (!FindTimerByName(name))
      break;
  }
  // The base name is the trigger name, so every numbered timer of one base reports the base.
  InsertIntoTimersContainer(name, baseName);
  QSharedPointer<CLASS_TIMER> const timer = FindTimerByName(name);
  timer->SetTime(duration);
  timer->RunTimer();
  return name;
}

void CLASS_TIMERS_CONTAINER::slot_TimerIsUp(QString i_TriggerName, QString i_TimerName)
{
  emit signal_TimerIsUp(i_TriggerName);
  // Observers are told before the list forgets the timer.
  m_timers.RemoveFirst(i_TimerName);
}

void CLASS_TIMERS_CONTAINER::ClearData()
{
  m_timers.Clear();
}
