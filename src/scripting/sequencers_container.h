#pragma once

// The sequencer registry: which script listens to which trigger name. A script listed with
// several triggers has one entry per trigger, and a pair listed twice has two entries.

#include "scripting/lua_file.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class CLASS_SEQUENCERS_CONTAINER
{
public:
  struct T_SEQUENCER_ENTRY {
    QSharedPointer<CLASS_LUA_FILE> instance;
    QString triggerName;
  };
  typedef QList<T_SEQUENCER_ENTRY> T_SEQUENCERS;

  void InsertIntoSequencerContainer(QSharedPointer<CLASS_LUA_FILE> const& instance, QString const& triggerName)
  {
    m_sequencers.append({instance, triggerName});
  }
  // Entries in order of insertion. Dispatching iterates a copy, so a script that clears the
  // registry from inside its call leaves the walk intact.
  T_SEQUENCERS const& GetSequencersContainer() const { return m_sequencers; }
  void ClearData()
  {
    T_SEQUENCERS released;
    released.swap(m_sequencers);
  }

private:
  T_SEQUENCERS m_sequencers;
};
