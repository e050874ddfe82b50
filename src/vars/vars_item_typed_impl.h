/*
 * Defines the typed item for every kind, with Traits converting between the value, storage and
 * JSON forms. The three constructors set the limits, the defaults (one value or a per-element
 * table) and possibly the default cache, and call SetValid only at their end. Instance maps the
 * empty key to m_default and other keys to m_caches, and every read, write, add and erase goes
 * through it. The count of elements that differ from their defaults is computed lazily, then kept
 * up to date by SetCacheValue. PutDefaultCache and EraseCacheInstance drop both that count and the
 * file's "Values".
 */
#pragma once

// Definitions of the typed value item; included only where the kinds are instantiated.

#include "traces/traces.h"
#include "vars/vars_item_typed.h"

#include <QJsonArray>

namespace VarsItemDetail
{
template <class V> V DefaultEntry(V value)
{
  return value;
}
// Lets the table constructor take C strings for the String kind: a null pointer becomes a null
// QString, and other kinds pass through unchanged.
inline QString DefaultEntry(char const* text)
{
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

template <class Traits> QJsonArray ToArray(std::vector<typename Traits::Storage> const& values)
{
  QJsonArray array;
  for (typename Traits::Storage const& value : values)
    array.append(Traits::StorageToJson(value));
  return array;
}

// Null when the array does not hold exactly `count` entries.
template <class Traits>
bool FromArray(QJsonValue const& value, unsigned int count, std::vector<typename Traits::Storage>* out)
{
  QJsonArray const array = value.toArray();
  // The entry count must match exactly: with Count 3, a two-entry array is refused and out stays
  // untouched. A non-array reads as empty.
  if (static_cast<unsigned int>(array.size()) != count)
    return false;
  out->reserve(count);
  for (QJsonValue const& element : array)
    out->push_back(Traits::StorageFromJson(element));
  return true;
}
} // namespace VarsItemDetail

template <class Traits>
VarsItemTyped<Traits>::VarsItemTyped(QString const& name, Limit min, Limit max, unsigned short size, bool hasCache,
                                     bool hasDefault, Value const& singleDefault, unsigned int count)
    : CLASS_VARS_ITEM(name, size, count, hasCache, hasDefault, QString::fromLatin1(Traits::TypeWord())), m_min(min),
      m_max(max), m_singleDefault(singleDefault)
{
  // A zero count is traced and leaves the item invalid with no cache.
  if (RefuseZeroCount(__LINE__))
    return;
  // Without hasCache there is no default cache, and reads fall back to NoCacheFallback.
  if (hasCache)
    PutDefaultCache(std::vector<Storage>(count, Traits::Store(m_singleDefault)));
  SetValid();
}

template <class Traits>
template <class D>
VarsItemTyped<Traits>::VarsItemTyped(QString const& name, Limit min, Limit max, unsigned short size, bool hasCache,
                                     D const* defaults, unsigned int count)
    : CLASS_VARS_ITEM(name, size, count, hasCache, defaults != nullptr, QString::fromLatin1(Traits::TypeWord())),
      m_min(min), m_max(max), m_singleDefault(Traits::FillFromMin(min))
{
  if (RefuseZeroCount(__LINE__))
    return;
  if (defaults != nullptr) {
    m_defaultTable.reserve(count);
    // Reads exactly count entries, so the caller's array must hold at least that many.
    for (unsigned int i = 0; i < count; ++i)
      m_defaultTable.push_back(Traits::Store(VarsItemDetail::DefaultEntry(defaults[i])));
    m_hasDefaultTable = true;
  }
  if (hasCache)
    PutDefaultCache(m_hasDefaultTable ? m_defaultTable : std::vector<Storage>(count, Traits::Store(m_singleDefault)));
  SetValid();
}

template <class Traits>
VarsItemTyped<Traits>::VarsItemTyped(QJsonObject const& object) : m_min(), m_max(), m_singleDefault()
{
  QString const typeWord = QString::fromLatin1(Traits::TypeWord());
  // A different type word leaves the item invalid with an empty type.
  if (GetTypeFromJson(object) != typeWord)
    return;
  SetItemType(typeWord);
  // Min, Max and the five base keys are all required.
  if (!object.contains("Min") || !object.contains("Max") || !FromJson(object))
    return;
  m_min = Traits::LimitFromJson(object.value("Min"));
  m_max = Traits::LimitFromJson(object.value("Max"));
  // "Values" alone decides whether the item holds a default cache, whatever "HasCache" says.
  if (object.contains("Values")) {
    std::vector<Storage> values;
    // A wrong number of entries leaves the item invalid and keeps no cache.
    if (!VarsItemDetail::FromArray<Traits>(object.value("Values"), GetItemCount(), &values))
      return;
    PutDefaultCache(std::move(values));
    // Set after PutDefaultCache, because that call clears m_fileValues.
    m_fileValues = object.value("Values").toArray();
  }
  // A table wins over a single default when both are present.
  if (object.contains("TabDefault")) {
    if (!VarsItemDetail::FromArray<Traits>(object.value("TabDefault"), GetItemCount(), &m_defaultTable))
      return;
    m_hasDefaultTable = true;
  } else if (object.contains("SingleDefault")) {
    m_singleDefault = Traits::FromJson(object.value("SingleDefault"));
  } else if (HasDefaultValue()) {
    // HasDefault claims a default that the object does not give, so the item stays invalid.
    return;
  } else {
    m_singleDefault = Traits::FillFromMin(m_min);
  }
  SetValid();
}

template <class Traits> bool VarsItemTyped<Traits>::RefuseZeroCount(int line)
{
  if (GetItemCount() != 0)
    return false;
  // Traced under the item class name and the constructor's line, not under this helper.
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, Traits::ItemClassName(), line,
                                            QStringLiteral("Can't allocate a object of 0 item")),
                     TRACES_MESSAGE_M);
  return true;
}

template <class Traits> typename Traits::Value VarsItemTyped<Traits>::GetDefaultValue(unsigned int index) const
{
  // A single default answers every index, even past the count.
  if (!m_hasDefaultTable)
    return m_singleDefault;
  return index < m_defaultTable.size() ? Traits::Load(m_defaultTable[index]) : Traits::PastEndValue();
}

template <class Traits>
std::vector<typename Traits::Storage> const* VarsItemTyped<Traits>::Instance(QString const& key) const
{
  // A null QString and an empty one both count as empty, so both address the default cache.
  if (key.isEmpty())
    return m_hasDefaultCache ? &m_default : nullptr;
  auto it = m_caches.constFind(key);
  return it == m_caches.constEnd() ? nullptr : &*it;
}

template <class Traits> std::vector<typename Traits::Storage>* VarsItemTyped<Traits>::Instance(QString const& key)
{
  if (key.isEmpty())
    return m_hasDefaultCache ? &m_default : nullptr;
  auto it = m_caches.find(key);
  return it == m_caches.end() ? nullptr : &*it;
}

template <class Traits> void VarsItemTyped<Traits>::PutDefaultCache(std::vector<Storage> values)
{
  m_default = std::move(values);
  m_hasDefaultCache = true;
  // New contents make the cached count and the file's values stale.
  m_defaultDiffering = -1;
  m_fileValues = QJsonArray();
}

template <class Traits> bool VarsItemTyped<Traits>::DiffersFromDefault(unsigned int index, Storage const& stored) const
{
  // As a read of the element and of its default compare (a NaN differs from everything).
  return !Traits::Equal(Traits::Load(stored), GetDefaultValue(index));
}

template <class Traits> long long VarsItemTyped<Traits>::DefaultCacheDiffering() const
{
  // -1 tells apart "no default cache" from a count of zero.
  if (!m_hasDefaultCache)
    return -1;
  if (m_defaultDiffering < 0) {
    long long count = 0;
    for (std::size_t i = 0; i < m_default.size(); ++i)
      count += DiffersFromDefault(static_cast<unsigned int>(i), m_default[i]) ? 1 : 0;
    m_defaultDiffering = count;
  }
  return m_defaultDiffering;
}

template <class Traits>
typename Traits::Value VarsItemTyped<Traits>::GetCacheValue(unsigned int index, QString const& key) const
{
  // With no instance at all, reads fall back without a trace; a missing named key is traced.
  if (!HasCacheInstances())
    return Traits::NoCacheFallback(m_min);
  std::vector<Storage> const* values = Instance(key);
  if (values == nullptr) {
    KY_TRACE_ERROR("Failed to get cache for :" + key);
    return Traits::NoCacheFallback(m_min);
  }
  return index < values->size() ? Traits::Load((*values)[index]) : Traits::PastEndValue();
}

template <class Traits> QJsonValue VarsItemTyped<Traits>::GetDefaultCacheStored(unsigned int index) const
{
  if (!m_hasDefaultCache || index >= m_default.size())
    return QJsonValue(QJsonValue::Undefined);
  // The file's array is kept only until the first change, so a matching length means the default
  // cache is unchanged.
  if (static_cast<std::size_t>(m_fileValues.size()) == m_default.size())
    return m_fileValues.at(static_cast<int>(index));
  return Traits::StorageToJson(m_default[index]);
}

template <class Traits> void VarsItemTyped<Traits>::SetCacheValue(unsigned int index, Arg value, QString const& key)
{
  if (!HasCacheInstances())
    return;
  std::vector<Storage>* values = Instance(key);
  if (values == nullptr) {
    KY_TRACE_ERROR("Failed to set cache for :" + key);
    return;
  }
  if (index >= values->size()) {
    KY_TRACE_ERROR(QStringLiteral("Cache index %1 refused (Count=%2) for cache key : %3")
                       .arg(index)
                       .arg(static_cast<qulonglong>(values->size()))
                       .arg(key));
    return;
  }
  // Any write drops the file's values, even one that stores the same value.
  if (values == &m_default && !m_fileValues.isEmpty())
    m_fileValues = QJsonArray();
  // Indexed each time: the Bool kind's vector hands out proxies, not references.
  if (values == &m_default && m_defaultDiffering >= 0) {
    // The old element's share is removed and the new one's added: with 2 differing, replacing a
    // differing element by its default leaves 1. While the count is unknown (-1) the value is only
    // stored.
    m_defaultDiffering -= DiffersFromDefault(index, (*values)[index]) ? 1 : 0;
    (*values)[index] = Traits::Store(value);
    m_defaultDiffering += DiffersFromDefault(index, (*values)[index]) ? 1 : 0;
    return;
  }
  (*values)[index] = Traits::Store(value);
}

template <class Traits> void VarsItemTyped<Traits>::AddCacheInstance(QString const& key)
{
  if (!HasCacheInstances()) {
    KY_TRACE_ERROR("Cache is forbidden for this variable");
    return;
  }
  // An existing instance is kept and the add is refused.
  if (Instance(key) != nullptr) {
    KY_TRACE_ERROR("Cache already exist for cache key : " + key);
    return;
  }
  // Filled from the per-element defaults, else from the minimum (not the single default).
  std::vector<Storage> values = m_hasDefaultTable
                                    ? m_defaultTable
                                    : std::vector<Storage>(GetItemCount(), Traits::Store(Traits::FillFromMin(m_min)));
  // An empty key recreates the default cache through PutDefaultCache, which resets its count.
  if (key.isEmpty())
    PutDefaultCache(std::move(values));
  else
    m_caches.insert(key, std::move(values));
}

template <class Traits> bool VarsItemTyped<Traits>::EraseCacheInstance(QString const& key)
{
  // True only when a named instance was actually removed.
  if (!key.isEmpty())
    return m_caches.remove(key) > 0;
  if (!m_hasDefaultCache)
    return false;
  // Once no named instance remains, HasCacheInstances turns false and AddCacheInstance refuses, so
  // the default cache cannot come back.
  m_hasDefaultCache = false;
  m_default = std::vector<Storage>();
  m_defaultDiffering = -1;
  m_fileValues = QJsonArray();
  return true;
}

template <class Traits> QJsonObject VarsItemTyped<Traits>::ToJson() const
{
  QJsonObject object = CLASS_VARS_ITEM::ToJson();
  object.insert("Min", Traits::LimitToJson(m_min));
  object.insert("Max", Traits::LimitToJson(m_max));
  // Once the default cache is removed there is nothing to write as "Values", even if
  // other instances remain: they are never part of the JSON form.
  if (m_hasDefaultCache)
    object.insert("Values", VarsItemDetail::ToArray<Traits>(m_default));
  // SingleDefault is written only when HasDefault is set; without it, reading the JSON back fills
  // from the minimum, as the JSON constructor does.
  if (m_hasDefaultTable)
    object.insert("TabDefault", VarsItemDetail::ToArray<Traits>(m_defaultTable));
  else if (HasDefaultValue())
    object.insert("SingleDefault", Traits::ValueToJson(m_singleDefault));
  return object;
}

// Marks the single default as given.
template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, Value defaultValue,
                                         unsigned int count)
    : VarsItemTyped<Traits>(name, min, max, Traits::itemSize, hasCache, true, defaultValue, count)
{
}

// Marks no default, and the minimum-derived value stands in as the single default.
template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, unsigned int count)
    : VarsItemTyped<Traits>(name, min, max, Traits::itemSize, hasCache, false, Traits::FillFromMin(min), count)
{
}

// A null pointer gives an item with neither a table nor a default.
template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache,
                                         Value const* defaults, unsigned int count)
    : VarsItemTyped<Traits>(name, min, max, Traits::itemSize, hasCache, defaults, count)
{
}

template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QJsonObject const& object) : VarsItemTyped<Traits>(object)
{
}
