#pragma once

// Named flags that the scripts raise, and named events (declared by the triggers file but
// raised by nothing in the program). Raising one re-emits its name through its container.

#include "scripting/named_list.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class CLASS_FLAG : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_FLAG(QString const& name, QObject* parent = nullptr) : QObject(parent), m_name(name) {}
  QString const& GetName() const { return m_name; }
  void SendResponseToObserver(QString const& text) { emit signal_FlagIsUp(text); }

signals:
  void signal_FlagIsUp(QString i_FlagName);

private:
  QString m_name;
};

class CLASS_FLAGS_CONTAINER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_FLAGS_CONTAINER(QObject* parent = nullptr) : QObject(parent) {}
  ~CLASS_FLAGS_CONTAINER() override { ClearData(); }

  QSharedPointer<CLASS_FLAG> FindFlagByName(QString const& name) const { return m_flags.Find(name); }
  // Does nothing when a flag of that name exists.
  void InsertIntoFlagsContainer(QString const& name);
  QList<QSharedPointer<CLASS_FLAG>>& GetFlagsContainer() { return m_flags.Items(); }
  void ClearData() { m_flags.Clear(); }

signals:
  void signal_FlagIsUp(QString flagName);

public slots:
  void slot_FlagIsUp(QString i_FlagName) { emit signal_FlagIsUp(i_FlagName); }

private:
  T_NAMED_LIST<CLASS_FLAG> m_flags;
};

class CLASS_EVENT : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_EVENT(QString const& name, QObject* parent = nullptr) : QObject(parent), m_name(name) {}
  QString const& GetName() const { return m_name; }
  void SendResponseToObserver(QString const& text) { emit signal_EventIsUp(text); }

signals:
  void signal_EventIsUp(QString i_EventName);

private:
  QString m_name;
};

class CLASS_EVENTS_CONTAINER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_EVENTS_CONTAINER(QObject* parent = nullptr) : QObject(parent) {}
  ~CLASS_EVENTS_CONTAINER() override { ClearData(); }

  QSharedPointer<CLASS_EVENT> FindEventByName(QString const& name) const { return m_events.Find(name); }
  // Does nothing when an event of that name exists.
  void InsertIntoEventsContainer(QString const& name);
  QList<QSharedPointer<CLASS_EVENT>>& GetEventsContainer() { return m_events.Items(); }
  void ClearData() { m_events.Clear(); }

signals:
  void signal_EventIsUp(QString eventName);

public slots:
  void slot_EventIsUp(QString i_EventName) { emit signal_EventIsUp(i_EventName); }

private:
  T_NAMED_LIST<CLASS_EVENT> m_events;
};
