#pragma once

// Every variable of the loaded device, in load order, with the list of those that differ
// from their defaults and the two ends of a '#' report.

#include "model/diese.h"
#include "vars/vars.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <mutex>
#include <vector>

class CLASS_VARIABLES_CONTAINER : public QObject
{
  Q_OBJECT

public:
  CLASS_VARIABLES_CONTAINER();
  ~CLASS_VARIABLES_CONTAINER() override;

  // The list itself: the description loader appends to it.
  QList<QSharedPointer<CLASS_VARS>>* GetVariables() { return &m_variables; }
  // In the order in which the variables first departed from their defaults. The list is
  // brought up to date by each call: ask again after further changes.
  QList<CLASS_VARS*> const* GetVariablesWithDifferentDefaultValue();
  CLASS_DIESE* GetDieseClass() { return &m_diese; }
  // First variable in load order with exactly that name; null when none. Any thread may
  // ask (the device-configuration worker binds its variables from its own thread).
  CLASS_VARS* FindVariableByName(QString const& name);
  // Room for that many variables in all, so that a loader appending them does not grow
  // the list and the name index step by step.
  void Reserve(int variables);
  void ClearAllData();
  // Whether anything hears SIGNAL_CallSequencerByLuaRequest: its texts are built only then.
  bool SequencersListen() const;

signals:
  // A '#' report's closing value: queued to the model manager's slot_SendDataToProtocols.
  void SIGNAL_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                  QVariant const& value);
  void SIGNAL_CallSequencerByLuaRequest(QString const& sequencerName, QString const& variableName,
                                        QString const& variableValue, QString const& variableIndex);

public slots:
  void SLOT_CallSequencerByLuaRequest(QString const& sequencerName, QString const& variableName,
                                      QString const& variableValue, QString const& variableIndex);
  void SLOT_DieseAction(bool const& i_CompleteOrNot);
  void SLOT_DieseActionEnded();
  void SLOT_NewValueEvent(CLASS_VARS* varDesc, T_VAR_EVT_SRC const& srcEvt, DWord linearIndex,
                          QVariant const& newValue);

private:
  // Brings the name index up to date with the list, which others append to directly.
  void RefreshNameIndex();
  void RebuildNameIndex();
  // Slots for that many names, at most half full.
  void ReserveNames(std::size_t names);
  void IndexName(QString const& name, int position);
  // The indexed variable of that name, or null; *stale when an entry no longer holds the
  // name it was indexed under (the list was changed in place).
  CLASS_VARS* FindIndexed(QString const& name, uint hash, bool* stale) const;
  // Every item, read from the default cache with the source "INTERNAL" through the hooks,
  // equals its default.
  bool AllItemsAtDefault(CLASS_VARS* varDesc);

  CLASS_DIESE m_diese;
  QList<QSharedPointer<CLASS_VARS>> m_variables;
  // The differing variables with the number of their entry, so that one enters and leaves
  // in constant time whatever its place; the list is rebuilt in entry order when asked for.
  QHash<CLASS_VARS*, quint64> m_differingEntry;
  quint64 m_nextEntry = 0;
  QList<CLASS_VARS*> m_differing;
  bool m_differingStale = false;
  // Name -> position of its first variable in m_variables, for the entries indexed so far:
  // open addressing over the names' hashes in one block, which stays in the cache where a
  // hash of separate nodes costs a miss per lookup; the name itself is compared on the
  // variable. An empty slot has position -1; the size is a power of two, at most half full.
  struct NameSlot {
    uint hash;
    int position;
  };
  // Guards the index below: a lookup brings it up to date, and lookups come from the main
  // thread and the device-configuration worker at once. The list itself changes only in
  // the main thread while no worker runs (load, clear).
  std::mutex m_nameIndexLock;
  std::vector<NameSlot> m_nameSlots;
  int m_namesIndexed = 0;
  uint m_nameSeed = 0;
  int m_indexedCount = 0;
  CLASS_VARS* m_lastIndexed = nullptr;
};
