/*
 * Builds an index from borrowed dimensions, or from JSON dimensions that it then owns.
 * ComputeLayout derives the row-major weights and the item count, or leaves the index invalid with
 * count 0. GetIndexInArray splits a linear index using those weights. ToJson and ToXML write each
 * dimension in turn.
 */
#include "vars/vars_index.h"

#include "traces/traces.h"
#include "vars/vars_dim.h"

#include <QJsonArray>
#include <QXmlStreamWriter>

CLASS_VARS_INDEX::CLASS_VARS_INDEX(QString const& name, QList<CLASS_VARS_DIM const*> const& dimensions)
    : m_name(name), m_dims(dimensions)
{
  for (CLASS_VARS_DIM const* dim : dimensions) {
    // A single bad dimension empties the list, so the index is invalid, has no dimensions and
    // counts 0 items.
    if (dim == nullptr || !dim->IsValid()) {
      KY_TRACE_ERROR(QStringLiteral("Index %1 has a missing or invalid dimension").arg(name));
      m_dims.clear();
      return;
    }
  }
  ComputeLayout();
}

CLASS_VARS_INDEX::CLASS_VARS_INDEX(QJsonObject const& object)
{
  if (!object.contains("Name") || !object.contains("Dim"))
    return;
  m_name = object.value("Name").toString();
  QJsonArray const dims = object.value("Dim").toArray();
  if (dims.isEmpty())
    return;
  for (QJsonValue const& value : dims) {
    auto* dim = new CLASS_VARS_DIM(value.toObject());
    m_dims.append(dim);
    // Each dimension is appended before it is tested, so the failing one is deleted along with the
    // earlier ones.
    if (!dim->IsValid()) {
      qDeleteAll(m_dims);
      m_dims.clear();
      return;
    }
  }
  // Ownership is set only on success; on failure the dimensions are already freed.
  m_ownsDims = true;
  ComputeLayout();
}

CLASS_VARS_INDEX::~CLASS_VARS_INDEX()
{
  if (m_ownsDims)
    qDeleteAll(m_dims);
}

void CLASS_VARS_INDEX::ComputeLayout()
{
  // Counted in 64 bits: an index of more than 2^32 - 1 elements is refused rather than
  // wrapped, and no variable ever allocates for it.
  unsigned long long count = 1;
  QList<unsigned int> weights;
  // Walks from the innermost dimension outward: each weight is the product of the widths after it.
  // Dims 0..2 and 1..4 (widths 3 and 4) give weights [4, 1] and count 12.
  for (int i = m_dims.size() - 1; i >= 0; --i) {
    weights.prepend(static_cast<unsigned int>(count));
    count *= static_cast<unsigned long long>(m_dims.at(i)->GetMaxValue()) - m_dims.at(i)->GetMinValue() + 1u;
    if (count > 0xFFFFFFFFull) {
      KY_TRACE_ERROR(QStringLiteral("Index %1 holds more than 4294967295 items").arg(m_name));
      break;
    }
  }
  // The dimension count is handed out as an unsigned char, so more than 255 dimensions are
  // refused.
  if (m_dims.size() > 255) {
    KY_TRACE_ERROR(QStringLiteral("Index %1 has more than 255 dimensions").arg(m_name));
    count = 0x100000000ull;
  }
  if (count > 0xFFFFFFFFull) {
    // Zero weights keep one entry per dimension, so GetDimWeight stays within bounds on an invalid
    // index.
    m_weights = QVector<unsigned int>(m_dims.size(), 0u).toList();
    m_itemCount = 0;
    return;
  }
  m_weights = weights;
  m_itemCount = static_cast<unsigned int>(count);
  m_valid = true;
}

void CLASS_VARS_INDEX::GetIndexInArray(unsigned int linearIndex, unsigned int* out) const
{
  unsigned int remaining = linearIndex;
  for (int i = 0; i < m_dims.size(); ++i) {
    unsigned int const weight = m_weights.at(i);
    // With weights [4, 1], mins [0, 1] and linear 7: q = 1 with remainder 3, then q = 3, so out is
    // [1, 4]. A zero weight yields each dimension's minimum.
    unsigned int const q = weight == 0 ? 0 : remaining / weight;
    remaining -= q * weight;
    out[i] = q + m_dims.at(i)->GetMinValue();
  }
}

QJsonObject CLASS_VARS_INDEX::ToJson() const
{
  QJsonArray dims;
  for (CLASS_VARS_DIM const* dim : m_dims)
    dims.append(dim->ToJson());
  return QJsonObject{{"Name", m_name}, {"Dim", dims}};
}

void CLASS_VARS_INDEX::ToXML(QXmlStreamWriter& writer) const
{
  writer.writeStartElement("Range");
  for (CLASS_VARS_DIM const* dim : m_dims)
    dim->ToXML(writer);
  writer.writeEndElement();
}
