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
  if (RefuseZeroCount(__LINE__))
    return;
  if (hasCache)
    m_caches.insert(QString(), std::vector<Storage>(count, Traits::Store(m_singleDefault)));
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
    for (unsigned int i = 0; i < count; ++i)
      m_defaultTable.push_back(Traits::Store(VarsItemDetail::DefaultEntry(defaults[i])));
    m_hasDefaultTable = true;
  }
  if (hasCache)
    m_caches.insert(QString(),
                    m_hasDefaultTable ? m_defaultTable : std::vector<Storage>(count, Traits::Store(m_singleDefault)));
  SetValid();
}

template <class Traits>
VarsItemTyped<Traits>::VarsItemTyped(QJsonObject const& object) : m_min(), m_max(), m_singleDefault()
{
  QString const typeWord = QString::fromLatin1(Traits::TypeWord());
  if (GetTypeFromJson(object) != typeWord)
    return;
  SetItemType(typeWord);
  if (!object.contains("Min") || !object.contains("Max") || !FromJson(object))
    return;
  m_min = Traits::LimitFromJson(object.value("Min"));
  m_max = Traits::LimitFromJson(object.value("Max"));
  // "Values" alone decides whether the item holds a default cache, whatever "HasCache" says.
  if (object.contains("Values")) {
    std::vector<Storage> values;
    if (!VarsItemDetail::FromArray<Traits>(object.value("Values"), GetItemCount(), &values))
      return;
    m_caches.insert(QString(), std::move(values));
  }
  if (object.contains("TabDefault")) {
    if (!VarsItemDetail::FromArray<Traits>(object.value("TabDefault"), GetItemCount(), &m_defaultTable))
      return;
    m_hasDefaultTable = true;
  } else if (object.contains("SingleDefault")) {
    m_singleDefault = Traits::FromJson(object.value("SingleDefault"));
  } else if (HasDefaultValue()) {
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
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, Traits::ItemClassName(), line,
                                            QStringLiteral("Can't allocate a object of 0 item")),
                     TRACES_MESSAGE_M);
  return true;
}

template <class Traits> typename Traits::Value VarsItemTyped<Traits>::GetDefaultValue(unsigned int index) const
{
  if (!m_hasDefaultTable)
    return m_singleDefault;
  return index < m_defaultTable.size() ? Traits::Load(m_defaultTable[index]) : Traits::PastEndValue();
}

template <class Traits>
typename Traits::Value VarsItemTyped<Traits>::GetCacheValue(unsigned int index, QString const& key) const
{
  if (m_caches.isEmpty())
    return Traits::NoCacheFallback(m_min);
  auto it = m_caches.constFind(key);
  if (it == m_caches.constEnd()) {
    KY_TRACE_ERROR("Failed to get cache for :" + key);
    return Traits::NoCacheFallback(m_min);
  }
  return index < it->size() ? Traits::Load((*it)[index]) : Traits::PastEndValue();
}

template <class Traits> void VarsItemTyped<Traits>::SetCacheValue(unsigned int index, Arg value, QString const& key)
{
  if (m_caches.isEmpty())
    return;
  auto it = m_caches.find(key);
  if (it == m_caches.end()) {
    KY_TRACE_ERROR("Failed to set cache for :" + key);
    return;
  }
  if (index >= it->size()) {
    KY_TRACE_ERROR(QStringLiteral("Cache index %1 refused (Count=%2) for cache key : %3")
                       .arg(index)
                       .arg(static_cast<qulonglong>(it->size()))
                       .arg(key));
    return;
  }
  (*it)[index] = Traits::Store(value);
}

template <class Traits> void VarsItemTyped<Traits>::AddCacheInstance(QString const& key)
{
  if (m_caches.isEmpty()) {
    KY_TRACE_ERROR("Cache is forbidden for this variable");
    return;
  }
  if (m_caches.contains(key)) {
    KY_TRACE_ERROR("Cache already exist for cache key : " + key);
    return;
  }
  // Filled from the per-element defaults, else from the minimum (not the single default).
  m_caches.insert(key, m_hasDefaultTable
                           ? m_defaultTable
                           : std::vector<Storage>(GetItemCount(), Traits::Store(Traits::FillFromMin(m_min))));
}

template <class Traits> QJsonObject VarsItemTyped<Traits>::ToJson() const
{
  QJsonObject object = CLASS_VARS_ITEM::ToJson();
  object.insert("Min", Traits::LimitToJson(m_min));
  object.insert("Max", Traits::LimitToJson(m_max));
  // Once the default cache is removed there is nothing to write as "Values", even if
  // other instances remain: they are never part of the JSON form.
  auto it = m_caches.constFind(QString());
  if (it != m_caches.constEnd())
    object.insert("Values", VarsItemDetail::ToArray<Traits>(*it));
  if (m_hasDefaultTable)
    object.insert("TabDefault", VarsItemDetail::ToArray<Traits>(m_defaultTable));
  else if (HasDefaultValue())
    object.insert("SingleDefault", Traits::ValueToJson(m_singleDefault));
  return object;
}

template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, Value defaultValue,
                                         unsigned int count)
    : VarsItemTyped<Traits>(name, min, max, Traits::itemSize, hasCache, true, defaultValue, count)
{
}

template <class Traits>
VarsItemNumeric<Traits>::VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, unsigned int count)
    : VarsItemTyped<Traits>(name, min, max, Traits::itemSize, hasCache, false, Traits::FillFromMin(min), count)
{
}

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
