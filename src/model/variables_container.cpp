/*
 * Owns the model's variables in load order and keeps two structures derived from that list. A name
 * index maps each name to its first variable; each lookup brings it up to date under a mutex,
 * because loaders append to the list directly. A set of variables away from their defaults is fed
 * by SLOT_NewValueEvent and turned into a list in order of entry only when asked for. The '#'
 * action is handed to CLASS_DIESE, and its queued end resets xDIESE or DIESE to 0 and announces
 * that to protocols and sequencers.
 */
#include "model/variables_container.h"

#include "model/model_meta_types.h"
#include "model/var_hooks.h"
#include "vars/var_sources.h"

#include <QMetaMethod>

#include <algorithm>
#include <utility>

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
  m_differingEntry.clear();
  m_differingStale = false;
  {
    std::lock_guard<std::mutex> const locker(m_nameIndexLock);
    m_nameSlots.clear();
    m_namesIndexed = 0;
    m_indexedCount = 0;
    m_lastIndexed = nullptr;
  }
  // Reads as empty before the variables go.
  QList<QSharedPointer<CLASS_VARS>> old;
  old.swap(m_variables);
  old.clear();
}

// The caller holds m_nameIndexLock; with the indexed count back at zero, RefreshNameIndex takes a
// fresh seed and indexes every entry.
void CLASS_VARIABLES_CONTAINER::RebuildNameIndex()
{
  m_nameSlots.clear();
  m_namesIndexed = 0;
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
    m_nameSlots.clear();
    m_namesIndexed = 0;
    m_indexedCount = 0;
  }
  // The seed is read only when indexing starts from nothing, so every hash stored in the table
  // uses one seed.
  if (m_indexedCount == 0)
    m_nameSeed = static_cast<uint>(qGlobalQHashSeed());
  for (int i = m_indexedCount; i < size; ++i)
    IndexName(m_variables.at(i)->GetVarName(), i);
  m_indexedCount = size;
  m_lastIndexed = size > 0 ? m_variables.at(size - 1).data() : nullptr;
}

// The size is the smallest power of two, at least 16, that reaches twice the names: 20 names go
// 16, 32, then 64 slots. The table never shrinks; on growth, each used slot is placed again by its
// stored hash with linear probing.
void CLASS_VARIABLES_CONTAINER::ReserveNames(std::size_t names)
{
  std::size_t size = 16;
  while (size < names * 2)
    size *= 2;
  if (size <= m_nameSlots.size())
    return;
  std::vector<NameSlot> const old = std::move(m_nameSlots);
  m_nameSlots.assign(size, NameSlot{0, -1});
  std::size_t const mask = size - 1;
  for (NameSlot const& slot : old) {
    if (slot.position < 0)
      continue;
    std::size_t i = slot.hash & mask;
    while (m_nameSlots[i].position >= 0)
      i = (i + 1) & mask;
    m_nameSlots[i] = slot;
  }
}

void CLASS_VARIABLES_CONTAINER::IndexName(QString const& name, int position)
{
  // Growing before the insert keeps the table at most half full, so every probe loop here and in
  // FindIndexed reaches an empty slot.
  ReserveNames(static_cast<std::size_t>(m_namesIndexed) + 1);
  uint const hash = qHash(name, m_nameSeed);
  std::size_t const mask = m_nameSlots.size() - 1;
  std::size_t i = hash & mask;
  for (; m_nameSlots[i].position >= 0; i = (i + 1) & mask) {
    // The first variable of a name keeps it.
    NameSlot const& slot = m_nameSlots[i];
    if (slot.hash == hash && m_variables.at(slot.position)->GetVarName() == name)
      return;
  }
  m_nameSlots[i] = NameSlot{hash, position};
  ++m_namesIndexed;
}

CLASS_VARS* CLASS_VARIABLES_CONTAINER::FindIndexed(QString const& name, uint hash, bool* stale) const
{
  if (m_nameSlots.empty())
    return nullptr;
  std::size_t const mask = m_nameSlots.size() - 1;
  // Probes linearly from hash & mask up to an empty slot; the stored hash screens each slot before
  // any name is compared.
  for (std::size_t i = hash & mask; m_nameSlots[i].position >= 0; i = (i + 1) & mask) {
    NameSlot const& slot = m_nameSlots[i];
    if (slot.hash != hash)
      continue;
    CLASS_VARS* variable = m_variables.at(slot.position).data();
    QString const& held = variable->GetVarName();
    if (held == name)
      return variable;
    // Another name of the same hash, or an entry that changed since it was indexed.
    if (qHash(held, m_nameSeed) != hash)
      *stale = true;
  }
  return nullptr;
}

CLASS_VARS* CLASS_VARIABLES_CONTAINER::FindVariableByName(QString const& name)
{
  std::lock_guard<std::mutex> const locker(m_nameIndexLock);
  RefreshNameIndex();
  uint const hash = qHash(name, m_nameSeed);
  bool stale = false;
  CLASS_VARS* variable = FindIndexed(name, hash, &stale);
  // A hit, or a miss where every probed entry still matched its hash, is final. Only a miss that
  // met a renamed entry pays for one full rebuild, and the hash is taken again under the seed read
  // during that rebuild.
  if (variable != nullptr || !stale)
    return variable;
  // An entry was replaced in place: index again.
  RebuildNameIndex();
  return FindIndexed(name, qHash(name, m_nameSeed), &stale);
}

void CLASS_VARIABLES_CONTAINER::Reserve(int variables)
{
  m_variables.reserve(variables);
  std::lock_guard<std::mutex> const locker(m_nameIndexLock);
  // The list is reserved outside the lock because only the main thread changes it; a negative
  // count still reserves the minimum of 16 slots.
  ReserveNames(static_cast<std::size_t>(std::max(variables, 0)));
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
  // xDIESE is preferred over DIESE; when neither exists, the end of the action changes nothing and
  // emits nothing.
  CLASS_VARS* request = FindVariableByName(QStringLiteral("xDIESE"));
  if (request == nullptr)
    request = FindVariableByName(QStringLiteral("DIESE"));
  if (request == nullptr)
    return;
  // The value is reset with the internal source before the two announcements, so their listeners
  // already find 0 held; protocols get an empty index and sequencers the text "0".
  request->LinearSet(SRC_INTERNAL_REF, QVariant(0), 0, QString());
  emit SIGNAL_SendDataToProtocols(request->GetVarName(), std::vector<unsigned int>(), QVariant(0));
  emit SIGNAL_CallSequencerByLuaRequest(QString(), request->GetVarName(), QStringLiteral("0"), QString());
}

void CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent(CLASS_VARS* varDesc, T_VAR_EVT_SRC const& srcEvt, DWord linearIndex,
                                                   QVariant const& newValue)
{
  Q_UNUSED(srcEvt);
  bool const listed = m_differingEntry.contains(varDesc);
  // A value away from its item's default enters the variable once, with the next entry number; a
  // variable that leaves and enters again gets a new number and moves to the end.
  if (newValue != varDesc->LinearGetDefaultValue(linearIndex)) {
    if (!listed) {
      m_differingEntry.insert(varDesc, m_nextEntry++);
      m_differingStale = true;
    }
    return;
  }
  // A return to default matters only for a listed variable, and removes it only when every item is
  // back: with items [7, 3] and defaults 0, setting item 1 to 0 leaves it listed.
  if (!listed)
    return;
  // The event may be late (queued while a backup runs): judge by what the variable holds now.
  if (!AllItemsAtDefault(varDesc))
    return;
  // Removed by key: a listener of the reads above may have changed the list meanwhile.
  if (m_differingEntry.remove(varDesc) > 0)
    m_differingStale = true;
}

bool CLASS_VARIABLES_CONTAINER::AllItemsAtDefault(CLASS_VARS* varDesc)
{
  // Where the hooked internal read of every item would be the cache read, the variable's
  // own count of items away from their defaults answers at once.
  if (VarHooksPassReadsSilently(varDesc, VarSourceTag::Internal)) {
    CLASS_VARS::DefaultsState const state = varDesc->DefaultCacheState();
    if (state != CLASS_VARS::DefaultsState::Unknown)
      return state == CLASS_VARS::DefaultsState::AllDefault;
  }
  unsigned int const count = varDesc->GetItemCount();
  for (unsigned int i = 0; i < count; ++i) {
    if (varDesc->LinearGet(SRC_INTERNAL_REF, i, QString()) != varDesc->LinearGetDefaultValue(i))
      return false;
  }
  return true;
}

QList<CLASS_VARS*> const* CLASS_VARIABLES_CONTAINER::GetVariablesWithDifferentDefaultValue()
{
  // Entry numbers are unique, so sorting the pairs orders the list by entry alone; the list is
  // rebuilt only after the set has changed.
  if (m_differingStale) {
    std::vector<std::pair<quint64, CLASS_VARS*>> entries;
    entries.reserve(static_cast<std::size_t>(m_differingEntry.size()));
    for (auto it = m_differingEntry.constBegin(); it != m_differingEntry.constEnd(); ++it)
      entries.emplace_back(it.value(), it.key());
    std::sort(entries.begin(), entries.end());
    m_differing.clear();
    m_differing.reserve(static_cast<int>(entries.size()));
    for (auto const& entry : entries)
      m_differing.append(entry.second);
    m_differingStale = false;
  }
  return &m_differing;
}
