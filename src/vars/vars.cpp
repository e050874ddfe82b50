/*
 * Implements a device variable: its identifiers, names, flags and command texts, plus an optional
 * index that makes it an array of items. Without an index the variable has one item at linear
 * index 0. With an index, each dimension's minimum and weight turn a list of per-dimension values
 * into a linear index, and GetIndexInArray turns it back. Questions about the value item go to
 * GetVarsItemObj; a missing item is traced and answered with an empty or zero result. Both
 * constructors register the meta types the change signal needs.
 */
#include "vars/vars.h"

#include "traces/traces.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_item.h"

#include <QMetaType>

namespace
{
QString FromUtf8OrEmpty(char const* text)
{
  // A null command or response pointer gives an empty text instead of reaching fromUtf8.
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

// All seven hooks null: used when the constructor gets no hooks, so a null hooks pointer is never
// dereferenced.
CLASS_VARS::_VARS_INIT_DESC const noHooks{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace

CLASS_VARS::CLASS_VARS(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group,
                       QString const& Name, unsigned int Flag, CLASS_VARS_INDEX const* index,
                       CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp, unsigned char Rev,
                       unsigned char Ver, QString const& exportCategory, CLASS_VARS::_VARS_INIT_DESC const* hooks,
                       QObject* parent)
    : QObject(parent), m_hooks(hooks != nullptr ? *hooks : noHooks), m_id(ID), m_commId(COMM_ID), m_type(Type),
      m_group(Group), m_name(Name), m_memInfo(memInfo), m_cmd(FromUtf8OrEmpty(Cmd)), m_resp(FromUtf8OrEmpty(Resp)),
      m_rev(Rev), m_ver(Ver), m_exportCategory(exportCategory), m_flag(Flag), m_index(index)
{
  RegisterMetaTypes();
}

CLASS_VARS::CLASS_VARS(QObject* parent) : QObject(parent), m_hooks(noHooks)
{
  RegisterMetaTypes();
}

CLASS_VARS::~CLASS_VARS()
{
  // The index is deleted only when m_ownsIndex says this object owns it; the index pointer given
  // to the first constructor is only stored.
  if (m_ownsIndex)
    delete m_index;
}

void CLASS_VARS::RegisterMetaTypes()
{
  // Every parameter type of the change signal is known by name, so that the signal can
  // cross threads through queued connections (its first one is spelled "CLASS_VARS*const").
  // Once per process: the registry keeps them, and a device builds many variables.
  static bool const registered = [] {
    qRegisterMetaType<QStringList>("T_VAR_EVT_SRC");
    qRegisterMetaType<DWord>("DWord");
    qRegisterMetaType<CLASS_VARS*>();
    qRegisterMetaType<CLASS_VARS*>("CLASS_VARS*const");
    return true;
  }();
  Q_UNUSED(registered)
}

bool CLASS_VARS::IsValid() const
{
  return false;
}

void CLASS_VARS::TraceNoItem(VarsTraceSite const& site) const
{
  KyTracesLevelError(
      KyTracesFormatLocation(site.file, site.function, site.line,
                             QStringLiteral("No value item in %1 for %2").arg(QLatin1String(site.function), m_name)),
      TRACES_MESSAGE_M);
}

unsigned int CLASS_VARS::GetItemCount() const
{
  return m_index == nullptr ? 1u : m_index->GetNumberOfItems();
}

unsigned int CLASS_VARS::GetMaxLinearIndex() const
{
  return m_index == nullptr ? 0u : m_index->GetNumberOfItems() - 1u;
}

QString const& CLASS_VARS::GetItemType() const
{
  // Static, so the returned reference stays valid when there is no item.
  static QString const none;
  CLASS_VARS_ITEM const* item = GetVarsItemObj();
  if (item == nullptr) {
    TraceNoItem(VARS_TRACE_SITE("GetItemType"));
    return none;
  }
  return item->GetItemType();
}

unsigned short CLASS_VARS::GetItemSize() const
{
  CLASS_VARS_ITEM const* item = GetVarsItemObj();
  if (item == nullptr) {
    TraceNoItem(VARS_TRACE_SITE("GetItemSize"));
    return 0;
  }
  return item->GetItemSize();
}

quint64 CLASS_VARS::GetItemTotalSize() const
{
  // Widened before multiplying, so 65535 bytes times 100000 items does not wrap at 32 bits.
  return static_cast<quint64>(GetItemSize()) * GetItemCount();
}

bool CLASS_VARS::HasADefaultValue() const
{
  CLASS_VARS_ITEM const* item = GetVarsItemObj();
  if (item == nullptr) {
    TraceNoItem(VARS_TRACE_SITE("HasADefaultValue"));
    return false;
  }
  return item->HasDefaultValue();
}

bool CLASS_VARS::HasMultipleDefaultValues() const
{
  CLASS_VARS_ITEM const* item = GetVarsItemObj();
  if (item == nullptr) {
    TraceNoItem(VARS_TRACE_SITE("HasMultipleDefaultValues"));
    return false;
  }
  return item->HasMultipleDefaultValues();
}

bool CLASS_VARS::HasCache() const
{
  CLASS_VARS_ITEM const* item = GetVarsItemObj();
  if (item == nullptr) {
    TraceNoItem(VARS_TRACE_SITE("HasCache"));
    return false;
  }
  return item->HasCache();
}

// Sum of (value - min) x weight over the dimensions, once every value is known in range.
unsigned int CLASS_VARS::ComputeLinear(unsigned int const* values) const
{
  // Example with two dimensions, minimums 1 and 0, weights 3 and 1: values (2, 1) give (2 - 1) x 3
  // + (1 - 0) x 1 = 4. A value below its minimum would wrap, so the values must be checked first.
  unsigned int linear = 0;
  for (unsigned int d = 0; d < m_index->GetNumberOfDimensions(); ++d)
    linear += (values[d] - m_index->GetDim(d)->GetMinValue()) * m_index->GetDimWeight(d);
  return linear;
}

bool CLASS_VARS::VerifyVarIndex(VarsIndexArgs const& indexes, unsigned int* linearIndex) const
{
  *linearIndex = 0;
  // A variable without an index takes no values, only the end marker as the first element.
  if (m_index == nullptr)
    return indexes.Count() >= 1 && indexes.At(0) == VARS_INDEX_END;
  int const dims = m_index->GetNumberOfDimensions();
  // The values after the last dimension must start with the end marker; a short list is refused.
  if (indexes.Count() <= dims || indexes.At(dims) != VARS_INDEX_END)
    return false;
  // Copies the dimensions' values into contiguous storage for the pointer overload; up to eight
  // stay on the stack.
  QVarLengthArray<unsigned int, 8> values;
  for (int d = 0; d < dims; ++d)
    values.append(indexes.At(d));
  return VerifyVarIndex(values.constData(), linearIndex);
}

bool CLASS_VARS::VerifyVarIndex(unsigned int const* indexes, unsigned int* linearIndex) const
{
  *linearIndex = 0;
  if (m_index == nullptr)
    return true;
  bool valid = true;
  // Every dimension is checked even after one fails, because the call comes before && valid.
  for (unsigned int d = 0; d < m_index->GetNumberOfDimensions(); ++d)
    valid = m_index->GetDim(d)->IsInRange(indexes[d]) && valid;
  if (valid)
    *linearIndex = ComputeLinear(indexes);
  return valid;
}

bool CLASS_VARS::VerifyVarIndex(QList<unsigned int> const& indexes, unsigned int* linearIndex) const
{
  *linearIndex = 0;
  // Without an index only an empty list is valid; with one, the list must hold exactly one value
  // per dimension.
  if (m_index == nullptr)
    return indexes.isEmpty();
  if (indexes.size() != m_index->GetNumberOfDimensions())
    return false;
  QVarLengthArray<unsigned int, 8> values;
  for (unsigned int value : indexes)
    values.append(value);
  return VerifyVarIndex(values.constData(), linearIndex);
}

unsigned int CLASS_VARS::GetLinearIndex(bool* ok, VarsIndexArgs const& indexes) const
{
  unsigned int linear = 0;
  *ok = VerifyVarIndex(indexes, &linear);
  if (*ok)
    return linear;
  KY_TRACE_ERROR("Index error for " + m_name);
  // The largest 32-bit unsigned value marks failure; *ok is false and the error is traced with the
  // variable's name.
  return 4294967295u;
}

unsigned int CLASS_VARS::GetLinearIndex(unsigned int const* indexes, bool* ok) const
{
  unsigned int linear = 0;
  *ok = VerifyVarIndex(indexes, &linear);
  if (*ok)
    return linear;
  KY_TRACE_ERROR("Index error for " + m_name);
  return 4294967295u;
}

unsigned int CLASS_VARS::GetLinearIndex(QList<unsigned int> const& indexes, bool* ok) const
{
  unsigned int linear = 0;
  *ok = VerifyVarIndex(indexes, &linear);
  if (*ok)
    return linear;
  KY_TRACE_ERROR("Index error for " + m_name);
  return 4294967295u;
}

bool CLASS_VARS::VerifyLinearIndex(unsigned int linearIndex) const
{
  // Without an index only 0 is valid; with one, 0 up to the item count minus one.
  return m_index == nullptr ? linearIndex == 0 : linearIndex < m_index->GetNumberOfItems();
}

void CLASS_VARS::GetIndexInArray(unsigned int linearIndex, unsigned int* out) const
{
  // The caller's array needs one slot per dimension, or one slot when there is no index.
  if (m_index == nullptr)
    out[0] = 0;
  else
    m_index->GetIndexInArray(linearIndex, out);
}

void CLASS_VARS::GetIndexInList(unsigned int linearIndex, QList<unsigned int>& out) const
{
  out.clear();
  if (m_index == nullptr) {
    out.append(0);
    return;
  }
  // Sized to the number of dimensions, then filled by the index before being copied into the list.
  QVarLengthArray<unsigned int, 8> values(m_index->GetNumberOfDimensions());
  m_index->GetIndexInArray(linearIndex, values.data());
  for (unsigned int value : values)
    out.append(value);
}

bool CLASS_VARS::IndexIntToExt(unsigned int* linearIndex) const
{
  // With no index or no conversion function, the linear index is left as it is and the conversion
  // counts as done.
  if (m_index == nullptr || m_index->GetIntToExternFct() == nullptr)
    return true;
  // The function gets this variable, may rewrite the linear index in place, and its result is
  // passed on.
  return m_index->GetIntToExternFct()(this, linearIndex);
}

bool CLASS_VARS::IndexExtToInt(unsigned int* linearIndex) const
{
  if (m_index == nullptr || m_index->GetExtToInternFct() == nullptr)
    return true;
  return m_index->GetExtToInternFct()(this, linearIndex);
}
