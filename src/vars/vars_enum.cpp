/*
 * Stores a name, a range and a name-to-value hash. It answers lookups in both directions by hash
 * access or by a linear scan.
 */
#include "vars/vars_enum.h"

// m_count is computed modulo 2^32: a range of 0..4294967295 gives 0.
CLASS_VARS_ENUM::CLASS_VARS_ENUM(QString const& name, unsigned int min, unsigned int max,
                                 QHash<QString, unsigned int> const& values)
    : m_name(name), m_min(min), m_max(max), m_count(max - min + 1u), m_values(values)
{
}

unsigned int CLASS_VARS_ENUM::GetValueByKey(QString const& key) const
{
  return m_values.value(key, 0u);
}

QString CLASS_VARS_ENUM::GetKeyByValue(unsigned int value) const
{
  // When several names share a value, the first one met in the hash's unspecified order is
  // returned.
  for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
    if (it.value() == value)
      return it.key();
  return QString();
}

QStringList CLASS_VARS_ENUM::GetValuesNameFromEnumData() const
{
  return m_values.keys();
}

QList<unsigned int> CLASS_VARS_ENUM::GetValuesFromEnumData() const
{
  return m_values.values();
}
