/*
 * Builds a dimension from explicit bounds or from a JSON object and marks it valid only when min
 * is not above max. It writes the dimension as JSON bounds or as an XML value count. The
 * enumeration is set only by the first constructor and never appears in either output.
 */
#include "vars/vars_dim.h"

#include "traces/traces.h"
#include "vars/vars_traits.h"

#include <QXmlStreamWriter>

CLASS_VARS_DIM::CLASS_VARS_DIM(QString const& name, unsigned int min, unsigned int max, CLASS_VARS_ENUM* enumeration)
    : m_name(name), m_min(min), m_max(max), m_enum(enumeration)
{
  // A reversed range would wrap to billions of values.
  m_valid = min <= max;
  if (!m_valid)
    KY_TRACE_ERROR(QStringLiteral("Dimension %1 has its maximum %2 below its minimum %3").arg(name).arg(max).arg(min));
}

CLASS_VARS_DIM::CLASS_VARS_DIM(QJsonObject const& object)
{
  // A missing key leaves the defaults: invalid, empty name, range 0..0.
  if (!object.contains("Name") || !object.contains("Min") || !object.contains("Max"))
    return;
  m_name = object.value("Name").toString();
  // A non-numeric entry reads as 0. The TruncateToInt64 result is cast to unsigned int, which
  // keeps it modulo 2^32, so -1 becomes 4294967295.
  m_min = static_cast<unsigned int>(VarsConvert::TruncateToInt64(object.value("Min").toDouble(0)));
  m_max = static_cast<unsigned int>(VarsConvert::TruncateToInt64(object.value("Max").toDouble(0)));
  m_valid = m_min <= m_max;
  if (!m_valid)
    KY_TRACE_ERROR(
        QStringLiteral("Dimension %1 has its maximum %2 below its minimum %3").arg(m_name).arg(m_max).arg(m_min));
}

QJsonObject CLASS_VARS_DIM::ToJson() const
{
  // Written as doubles, which hold every 32-bit bound exactly.
  return QJsonObject{{"Name", m_name}, {"Min", static_cast<double>(m_min)}, {"Max", static_cast<double>(m_max)}};
}

void CLASS_VARS_DIM::ToXML(QXmlStreamWriter& writer) const
{
  // Only the count of values goes into the XML, e.g. min 2 and max 5 give "4"; the name and bounds
  // are left out.
  writer.writeTextElement("int", QString::number(GetNumberOfValues()));
}
