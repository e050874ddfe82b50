#pragma once

// One named enumeration of a device description: a range and a table from value names
// to values. Read-only once built.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CLASS_VARS_ENUM
{
public:
  CLASS_VARS_ENUM(QString const& name, unsigned int min, unsigned int max, QHash<QString, unsigned int> const& values);

  QString const& GetName() const { return m_name; }
  unsigned int GetMin() const { return m_min; }
  unsigned int GetMax() const { return m_max; }
  // Width of the range (wraps modulo 2^32), not the number of names.
  unsigned int GetCount() const { return m_count; }
  QHash<QString, unsigned int> GetValues() const { return m_values; }

  // 0 for a name the table lacks (indistinguishable from a name whose value is 0).
  unsigned int GetValueByKey(QString const& key) const;
  // Empty text when no name carries the value.
  QString GetKeyByValue(unsigned int value) const;
  // Both lists come in the table's own order, element i of one matching element i of the other.
  QStringList GetValuesNameFromEnumData() const;
  QList<unsigned int> GetValuesFromEnumData() const;

private:
  QString m_name;
  unsigned int m_min;
  unsigned int m_max;
  unsigned int m_count;
  QHash<QString, unsigned int> m_values;
};
