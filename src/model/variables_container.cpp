#include "model/variables_container.h"

#include "model/model_meta_types.h"
#include "vars/var_sources.h"

#include <QMetaMethod>

CLASS_VARIABLES_CONTAINER::CLASS_VARIABLES_CONTAINER() : QObject(nullptr)
{
  RegisterModelMetaTypes();
  connect(&m_diese, &CLASS_DIESE::SIGNAL_DieseIsFinished, this, &CLASS_VARIABLES_CONTAINER::SLOT_DieseActionEnded,
          Qt::QueuedConnection);
}

CLASS_VARIABLES_CONTAINER::~CLASS_VARIABLES_CONTAINER()
{
  ClearAllData();
}

void CLASS_VARIABLES_CONTAINER::ClearAllData()
{
  m_differing.clear();
  m_differingByEntry.clear();
  m_differingEntry.clear();
  m_differingStale = false;
  m_positionByName.clear();
  m_indexedCount = 0;
  m_lastIndexed = nullptr;
  // Reads as empty before the variables go.
  QList<QSharedPointer<CLASS_VARS>> old;
  old.swap(m_variables);
  old.clear();
}

void CLASS_VARIABLES_CONTAINER::RebuildNameIndex()
{
  m_positionByName.clear();
  m_indexedCount = 0;
  m_lastIndexed = nullptr;
  RefreshNameIndex();
}

void CLASS_VARIABLES_CONTAINER::RefreshNameIndex()
{
  int const size = m_variables.size();
  // The list only grows at its end in practice; anything else (an entry removed or put
  // in front) moves the last indexed entry, and the index is built again.
  if (size < m_indexedCount || (m_indexedCount > 0 && m_variables.at(m_indexedCount - 1).data() != m_lastIndexed)) {
    m_positionByName.clear();
    m_indexedCount = 0;
  }
  for (int i = m_indexedCount; i < size; ++i) {
    QString const& name = m_variables.at(i)->GetVarName();
    if (!m_positionByName.contains(name))
      m_positionByName.insert(name, i);
  }
  m_indexedCount = size;
  m_lastIndexed = size > 0 ? m_variables.at(size - 1).data() : nullptr;
}

CLASS_VARS* CLASS_VARIABLES_CONTAINER::FindVariableByName(QString const& name)
{
  RefreshNameIndex();
  auto const found = m_positionByName.constFind(name);
  if (found == m_positionByName.constEnd())
    return nullptr;
  CLASS_VARS* variable = m_variables.at(found.value()).data();
  if (variable->GetVarName() == name)
    return variable;
  // An entry was replaced in place: walk again.
  RebuildNameIndex();
  int const position = m_positionByName.value(name, -1);
  return position < 0 ? nullptr : m_variables.at(position).data();
}

void CLASS_VARIABLES_CONTAINER::Reserve(int variables)
{
  m_variables.reserve(variables);
  m_positionByName.reserve(variables);
}

bool CLASS_VARIABLES_CONTAINER::SequencersListen() const
{
  static QMetaMethod const notice =
      QMetaMethod::fromSignal(&CLASS_VARIABLES_CONTAINER::SIGNAL_CallSequencerByLuaRequest);
  return isSignalConnected(notice);
}

void CLASS_VARIABLES_CONTAINER::SLOT_CallSequencerByLuaRequest(QString const& sequencerName,
                                                               QString const& variableName,
                                                               QString const& variableValue,
                                                               QString const& variableIndex)
{
  emit SIGNAL_CallSequencerByLuaRequest(sequencerName, variableName, variableValue, variableIndex);
}

void CLASS_VARIABLES_CONTAINER::SLOT_DieseAction(bool const& i_CompleteOrNot)
{
  m_diese.LaunchDieseAction(i_CompleteOrNot, &m_variables);
}

void CLASS_VARIABLES_CONTAINER::SLOT_DieseActionEnded()
{
  CLASS_VARS* request = FindVariableByName(QStringLiteral("xDIESE"));
  if (request == nullptr)
    request = FindVariableByName(QStringLiteral("DIESE"));
  if (request == nullptr)
    return;
  request->LinearSet(SRC_INTERNAL_REF, QVariant(0), 0, QString());
  emit SIGNAL_SendDataToProtocols(request->GetVarName(), std::vector<unsigned int>(), QVariant(0));
  emit SIGNAL_CallSequencerByLuaRequest(QString(), request->GetVarName(), QStringLiteral("0"), QString());
}

void CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent(CLASS_VARS* varDesc, T_VAR_EVT_SRC const& srcEvt, DWord linearIndex,
                                                   QVariant const& newValue)
{
  Q_UNUSED(srcEvt);
  bool const listed = m_differingEntry.contains(varDesc);
  if (newValue != varDesc->LinearGetDefaultValue(linearIndex)) {
    if (!listed) {
      m_differingEntry.insert(varDesc, m_nextEntry);
      m_differingByEntry.emplace(m_nextEntry++, varDesc);
      m_differingStale = true;
    }
    return;
  }
  if (!listed)
    return;
  // The event may be late (queued while a backup runs): judge by what the variable holds now.
  unsigned int const count = varDesc->GetItemCount();
  for (unsigned int i = 0; i < count; ++i) {
    if (varDesc->LinearGet(SRC_INTERNAL_REF, i, QString()) != varDesc->LinearGetDefaultValue(i))
      return;
  }
  // Looked up again: a listener of the reads above may have changed the list meanwhile.
  auto const entry = m_differingEntry.constFind(varDesc);
  if (entry == m_differingEntry.constEnd())
    return;
  m_differingByEntry.erase(entry.value());
  m_differingEntry.erase(entry);
  m_differingStale = true;
}

QList<CLASS_VARS*> const* CLASS_VARIABLES_CONTAINER::GetVariablesWithDifferentDefaultValue()
{
  if (m_differingStale) {
    m_differing.clear();
    m_differing.reserve(static_cast<int>(m_differingByEntry.size()));
    for (auto const& listed : m_differingByEntry)
      m_differing.append(listed.second);
    m_differingStale = false;
  }
  return &m_differing;
}
