#pragma once

// Named single-shot timers that the scripts start and poll. A fired timer reports its
// trigger name to the container, which passes it on and then forgets the timer.

#include "scripting/named_list.h"

#include <QEnableSharedFromThis>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class CLASS_TIMER : public QObject, public QEnableSharedFromThis<CLASS_TIMER>
{
  Q_OBJECT

public:
  // An empty trigger name makes the timer report its own name.
  CLASS_TIMER(QString const& name, QString const& triggerName, QObject* parent = nullptr);

  QString const& GetName() const { return m_name; }
  QString const& GetTriggerName() const { return m_triggerName; }
  bool GetElapsed() const { return m_elapsed; }
  int GetTime() const { return m_duration; }
  void SetTime(int duration) { m_duration = duration; }
  // One shot of the stored duration on the event loop (never inside this call); a negative
  // duration counts as 0. A timer destroyed before it fires never fires.
  void RunTimer();
  void SendResponseToObserver(QString const& text);

signals:
  void signal_TimerIsUp(QString i_TriggerName, QString i_TimerName);

public slots:
  void slot_TimerIsElapsed();

private:
  QString m_name;
  QString m_triggerName;
  bool m_elapsed = false;
  int m_duration = 0;
};

class CLASS_TIMERS_CONTAINER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_TIMERS_CONTAINER(QObject* parent = nullptr);
  ~CLASS_TIMERS_CONTAINER() override;

  QSharedPointer<CLASS_TIMER> FindTimerByName(QString const& name) const;
  // Does nothing when a timer of that name exists.
  void InsertIntoTimersContainer(QString const& name, QString const& triggerName);
  // Starts a timer named base + "_" + the first free number from 1 and returns that name.
  QString LaunchTimer(QString const& baseName, int duration);
  QList<QSharedPointer<CLASS_TIMER>>& GetTimersContainer() { return m_timers.Items(); }
  void ClearData();

signals:
  void signal_TimerIsUp(QString name);

public slots:
  void slot_TimerIsUp(QString i_TriggerName, QString i_TimerName);

private:
  T_NAMED_LIST<CLASS_TIMER> m_timers;
};
