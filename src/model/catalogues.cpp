#include "model/catalogues.h"

#include "model/model_traces.h"

void CLASS_ENUMS_CONTAINER::InsertIntoIndex(QString const& name, unsigned int const& min, unsigned int const& max,
                                            QStringList const& keys, QStringList const& values)
{
  if (m_catalogue.Holds(name))
    return;
  QHash<QString, unsigned int> table;
  if (keys.size() == values.size()) {
    for (int i = 0; i < keys.size(); ++i)
      table.insert(keys.at(i), values.at(i).toUInt(nullptr, 10));
  }
  m_catalogue.Append(new CLASS_VARS_ENUM(name, min, max, table));
}

void CLASS_DIMENSIONS_CONTAINER::InsertIntoIndex(QString const& name, unsigned int const& min, unsigned int const& max,
                                                 CLASS_VARS_ENUM* enumeration)
{
  if (m_catalogue.Holds(name))
    return;
  // Refused before it exists: an index over such a dimension would count its items wrong.
  if (max < min) {
    KY_TRACE_ERROR(QStringLiteral("Dimension %1 refused: its maximum %2 is below its minimum %3")
                       .arg(ModelTraceText(name))
                       .arg(max)
                       .arg(min));
    return;
  }
  m_catalogue.Append(new CLASS_VARS_DIM(name, min, max, enumeration));
}

void CLASS_INDEXES_CONTAINER::InsertIntoIndex(QString const& name, QList<CLASS_VARS_DIM const*> const& dimensions)
{
  if (m_catalogue.Holds(name))
    return;
  auto* index = new CLASS_VARS_INDEX(name, dimensions);
  if (!index->IsValid()) {
    // The engine has traced why; the index is left out so that its variables get none.
    KY_TRACE_ERROR(QStringLiteral("Index %1 refused").arg(ModelTraceText(name)));
    delete index;
    return;
  }
  m_catalogue.Append(index);
}
