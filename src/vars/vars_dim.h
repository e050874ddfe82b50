#pragma once

// One dimension of a variable's index: an inclusive range of index values, optionally
// named by an enumeration (not owned, never written out).

#include <QJsonObject>
#include <QString>

class QXmlStreamWriter;
class CLASS_VARS_ENUM;

class CLASS_VARS_DIM
{
public:
  // A maximum below the minimum makes the dimension invalid (traced).
  CLASS_VARS_DIM(QString const& name, unsigned int min, unsigned int max, CLASS_VARS_ENUM* enumeration);
  // Needs "Name", "Min" and "Max"; invalid otherwise.
  explicit CLASS_VARS_DIM(QJsonObject const& object);
  virtual ~CLASS_VARS_DIM() = default;

  bool IsValid() const { return m_valid; }
  QString const& GetName() const { return m_name; }
  unsigned int GetMinValue() const { return m_min; }
  unsigned int GetMaxValue() const { return m_max; }
  CLASS_VARS_ENUM* GetEnum() const { return m_enum; }
  // max + 1 - min in 32-bit arithmetic (the full 32-bit range wraps to 0).
  unsigned int GetNumberOfValues() const { return m_max + 1u - m_min; }
  bool IsInRange(unsigned int value) const { return m_min <= value && value <= m_max; }

  QJsonObject ToJson() const;
  void ToXML(QXmlStreamWriter& writer) const;

private:
  bool m_valid = false;
  QString m_name;
  unsigned int m_min = 0;
  unsigned int m_max = 0;
  CLASS_VARS_ENUM* m_enum = nullptr;
};
