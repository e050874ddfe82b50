/*
 * Holds the layout fields shared by every typed item and reads and writes their JSON part. It
 * removes cache instances through the typed subclass's overrides.
 */
#include "vars/vars_item.h"

#include "traces/traces.h"
#include "vars/vars_traits.h"

CLASS_VARS_ITEM::CLASS_VARS_ITEM(QString const& name, unsigned short size, unsigned int count, bool hasCache,
                                 bool hasDefault, QString const& type)
    : m_name(name), m_size(size), m_count(count), m_hasCache(hasCache), m_hasDefault(hasDefault), m_type(type)
{
}

// Leaves an empty, invalid item; FromJson or a typed JSON constructor fills it.
CLASS_VARS_ITEM::CLASS_VARS_ITEM() : m_size(0), m_count(0), m_hasCache(false), m_hasDefault(false) {}

CLASS_VARS_ITEM::~CLASS_VARS_ITEM() = default;

QJsonObject CLASS_VARS_ITEM::ToJson() const
{
  // Count is written as a double so that every 32-bit count survives a round trip.
  return QJsonObject{{"Type", m_type},
                     {"Name", m_name},
                     {"Size", static_cast<int>(m_size)},
                     {"Count", static_cast<double>(m_count)},
                     {"HasCache", m_hasCache},
                     {"HasDefault", m_hasDefault}};
}

bool CLASS_VARS_ITEM::FromJson(QJsonObject const& object)
{
  // All five keys are checked before any assignment, so a false return changes nothing.
  for (char const* key : {"Name", "Size", "Count", "HasCache", "HasDefault"})
    if (!object.contains(QLatin1String(key)))
      return false;
  m_name = object.value("Name").toString();
  // The cast to unsigned short keeps only the low 16 bits of Size.
  m_size = static_cast<unsigned short>(VarsConvert::TruncateToInt64(object.value("Size").toDouble(0)));
  m_count = static_cast<unsigned int>(VarsConvert::TruncateToInt64(object.value("Count").toDouble(0)));
  m_hasCache = object.value("HasCache").toBool(false);
  m_hasDefault = object.value("HasDefault").toBool(false);
  return true;
}

QString CLASS_VARS_ITEM::GetTypeFromJson(QJsonObject const& object)
{
  return object.value("Type").toString();
}

void CLASS_VARS_ITEM::RemoveCacheInstance(QString const& key)
{
  // An item whose instances were all erased is traced as forbidden too, even when it was built
  // with a cache.
  if (!HasCacheInstances()) {
    KY_TRACE_ERROR("Cache is forbidden for this variable");
    return;
  }
  if (!EraseCacheInstance(key))
    KY_TRACE_ERROR("Failed to removed inexistant cache for cache key : " + key);
}
