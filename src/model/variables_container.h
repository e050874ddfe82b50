#pragma once

// Every variable of the loaded device, in load order, with the list of those that differ
// from their defaults and the two ends of a '#' report.

#include "model/diese.h"
#include "vars/vars.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <map>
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
  // First variable in load order with exactly that name; null when none.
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

  CLASS_DIESE m_diese;
  QList<QSharedPointer<CLASS_VARS>> m_variables;
  // The differing variables by the order in which they entered, so that one leaves in
  // constant time whatever its place; the list is rebuilt from them when asked for.
  std::map<quint64, CLASS_VARS*> m_differingByEntry;
  QHash<CLASS_VARS*, quint64> m_differingEntry;
  quint64 m_nextEntry = 0;
  QList<CLASS_VARS*> m_differing;
  bool m_differingStale = false;
  // Name -> position of its first variable in m_variables, for the entries indexed so far.
  QHash<QString, int> m_positionByName;
  int m_indexedCount = 0;
  CLASS_VARS* m_lastIndexed = nullptr;
};
