#pragma once

// An ordered list of dimensions (outermost first) with the row-major weights and the
// item count of the variables that use it. Many variables may share one index.

#include <QJsonObject>
#include <QList>
#include <QString>

class QXmlStreamWriter;
class CLASS_VARS_DIM;

class CLASS_VARS_INDEX
{
public:
  // Converts a linear index in place; the first argument is the variable.
  typedef bool (*T_INDEX_CONVERT_FCT)(void const* variable, unsigned int* linearIndex);

  // Does not own the dimensions. Invalid (traced) when a dimension is missing or invalid,
  // when there are more than 255 dimensions, or when the item count overflows 32 bits.
  CLASS_VARS_INDEX(QString const& name, QList<CLASS_VARS_DIM const*> const& dimensions);
  // Builds and owns its dimensions from {"Name", "Dim": [...]}; invalid on any missing piece.
  explicit CLASS_VARS_INDEX(QJsonObject const& object);
  ~CLASS_VARS_INDEX();
  CLASS_VARS_INDEX(CLASS_VARS_INDEX const&) = delete;
  CLASS_VARS_INDEX& operator=(CLASS_VARS_INDEX const&) = delete;

  bool IsValid() const { return m_valid; }
  QString const& GetName() const { return m_name; }
  // 0 for an invalid index, so that nothing is ever allocated for it.
  unsigned int GetNumberOfItems() const { return m_itemCount; }
  unsigned char GetNumberOfDimensions() const { return static_cast<unsigned char>(m_dims.size()); }
  CLASS_VARS_DIM const* GetDim(unsigned int i) const { return m_dims.at(static_cast<int>(i)); }
  unsigned int GetDimWeight(unsigned int i) const { return m_weights.at(static_cast<int>(i)); }

  T_INDEX_CONVERT_FCT GetExtToInternFct() const { return m_extToIntern; }
  T_INDEX_CONVERT_FCT GetIntToExternFct() const { return m_intToExtern; }
  void SetExtToInternFct(T_INDEX_CONVERT_FCT fct) { m_extToIntern = fct; }
  void SetIntToExternFct(T_INDEX_CONVERT_FCT fct) { m_intToExtern = fct; }

  // Per-dimension indexes of a linear index (one entry per dimension); not range-tested.
  void GetIndexInArray(unsigned int linearIndex, unsigned int* out) const;

  QJsonObject ToJson() const;
  void ToXML(QXmlStreamWriter& writer) const;

private:
  void ComputeLayout();

  bool m_valid = false;
  QString m_name;
  QList<CLASS_VARS_DIM const*> m_dims;
  bool m_ownsDims = false;
  QList<unsigned int> m_weights;
  unsigned int m_itemCount = 0;
  T_INDEX_CONVERT_FCT m_extToIntern = nullptr;
  T_INDEX_CONVERT_FCT m_intToExtern = nullptr;
};
