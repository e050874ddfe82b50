/*
 * Builds the typed variables in one of two ways: from descriptor arguments with optional read,
 * write, init and user functions, or from a JSON object whose ItemObj creates the item; ToJson
 * writes them back out. The other methods work on the item that VarsTyped owns and deletes. They
 * cover limits and defaults with their index conversion, a summary of whether the default cache
 * still holds defaults, reset, which writes defaults through the full set path, and
 * initialisation, which puts defaults straight into the cache or into the init function. Named
 * cache instances change under the same lock the access paths take. The multi-cache accessors are
 * index-checked entry points that pass a cache key down, and the numeric kinds create their item
 * from limits and one default or an array of them.
 */
#pragma once

// Construction, JSON form, limits, defaults, reset, initialisation and multi-cache access
// of the typed variables; included only where the kinds are instantiated.

#include "vars/vars_index.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_typed_access_impl.h"

// Stores the four function pointers, any of which may be null, and marks the variable valid; no
// item is created here, the numeric kinds' constructors add it through SetItem.
template <class Traits, class Leaf>
VarsTyped<Traits, Leaf>::VarsTyped(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group,
                                   QString const& Name, unsigned int Flag, CLASS_VARS_INDEX const* index,
                                   CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
                                   unsigned char Rev, unsigned char Ver, QString const& exportCategory,
                                   ReadFunction readFunction, WriteFunction writeFunction, InitFunction initFunction,
                                   UserFunction userFunction, CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent)
    : CLASS_VARS(ID, COMM_ID, Type, Group, Name, Flag, index, memInfo, Cmd, Resp, Rev, Ver, exportCategory, hooks,
                 parent),
      m_valid(true), m_readFunction(readFunction), m_writeFunction(writeFunction), m_initFunction(initFunction),
      m_userFunction(userFunction)
{
}

// Creates no item when the JSON type word differs from this kind's, when ItemObj is absent or when
// the base FromJson fails; otherwise the item is read from ItemObj and the variable is valid only
// if that item is.
template <class Traits, class Leaf>
VarsTyped<Traits, Leaf>::VarsTyped(QJsonObject const& object, QObject* parent) : CLASS_VARS(parent)
{
  if (GetTypeFromJson(object) != QLatin1String(Traits::TypeWord()) || !object.contains("ItemObj") || !FromJson(object))
    return;
  m_item = new Item(object.value("ItemObj").toObject());
  m_valid = m_item->IsValid();
}

// The variable owns its item and deletes it along with itself.
template <class Traits, class Leaf> VarsTyped<Traits, Leaf>::~VarsTyped()
{
  delete m_item;
}

template <class Traits, class Leaf> QJsonObject VarsTyped<Traits, Leaf>::ToJson() const
{
  // The item's values go out with it: another thread (a configuration export) may read
  // them while a command writes, and a text being replaced must not be read as it is freed.
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  QJsonObject object = CLASS_VARS::ToJson();
  // A variable without an item is exported with the base fields only.
  if (m_item != nullptr)
    object.insert("ItemObj", m_item->ToJson());
  return object;
}

// ---- limits and defaults ----

template <class Traits, class Leaf> typename Traits::Limit VarsTyped<Traits, Leaf>::GetTypedMaxValue() const
{
  // Without an item, the text kinds, whose limit is a character, return a null QChar; the other
  // kinds return their error value.
  if (!HasItem(VARS_TRACE_SITE("GetMaxValue"))) {
    if constexpr (Traits::isText)
      return QChar();
    else
      return Traits::ErrorValue();
  }
  return m_item->GetMax();
}

template <class Traits, class Leaf> typename Traits::Limit VarsTyped<Traits, Leaf>::GetTypedMinValue() const
{
  if (!HasItem(VARS_TRACE_SITE("GetMinValue"))) {
    if constexpr (Traits::isText)
      return QChar();
    else
      return Traits::ErrorValue();
  }
  return m_item->GetMin();
}

// Variant form of the typed maximum through Traits::LimitToVariant, which also handles the text
// kinds' character limit.
template <class Traits, class Leaf> QVariant VarsTyped<Traits, Leaf>::GetMaxValue() const
{
  return Traits::LimitToVariant(GetTypedMaxValue());
}

template <class Traits, class Leaf> QVariant VarsTyped<Traits, Leaf>::GetMinValue() const
{
  return Traits::LimitToVariant(GetTypedMinValue());
}

// Converts the linear index with IndexIntToExt before reading the default table, so a conversion
// function makes element i report another element's default. When the conversion refuses,
// Traits::ConversionRefusedDefault derives the result from the item's minimum.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::LinearGetTypedDefaultValue(unsigned int linearIndex) const
{
  if (!HasItem(VARS_TRACE_SITE("LinearGetDefaultValue")))
    return Traits::ErrorValue();
  unsigned int converted = linearIndex;
  if (!IndexIntToExt(&converted))
    return Traits::ConversionRefusedDefault(m_item->GetMin());
  return m_item->GetDefaultValue(converted);
}

template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::LinearGetDefaultValue(unsigned int linearIndex) const
{
  return Traits::ToVariant(LinearGetTypedDefaultValue(linearIndex));
}

// The QVariant argument is ignored; an index error yields Traits::BadListVariant().
template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::GetDefaultValue(QVariant, VarsIndexArgs const& indexes) const
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return Traits::BadListVariant();
  }
  return LinearGetDefaultValue(linear);
}

template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::GetTypedDefaultValue(VarsIndexArgs const& indexes,
                                                                     VarsTraceSite const& site) const
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    TraceIndexError(site);
    return Traits::BadListValue();
  }
  return LinearGetTypedDefaultValue(linear);
}

// Tells whether every cached element still equals its default without reading the elements one by
// one. It answers Unknown whenever the cache cannot stand for the values: with no item, or with a
// read function that supplies values from elsewhere.
template <class Traits, class Leaf> CLASS_VARS::DefaultsState VarsTyped<Traits, Leaf>::DefaultCacheState() const
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (m_item == nullptr || m_readFunction != nullptr)
    return DefaultsState::Unknown;
  CLASS_VARS_INDEX const* index = GetIndex();
  // A conversion makes item i's default another element's default, which the count does
  // not follow; a cache of another size reads past its end or leaves items out.
  if ((index != nullptr && index->GetIntToExternFct() != nullptr) || m_item->DefaultCacheSize() != GetItemCount())
    return DefaultsState::Unknown;
  // A negative count means the item could not tell; zero differing elements means all defaults,
  // and any other count means some differ.
  long long const differing = m_item->DefaultCacheDiffering();
  if (differing < 0)
    return DefaultsState::Unknown;
  return differing == 0 ? DefaultsState::AllDefault : DefaultsState::SomeDiffer;
}

// Returns the default-cache entry in the item's JSON form, or an undefined QJsonValue, without any
// trace, when there is no item or the index is refused.
template <class Traits, class Leaf> QJsonValue VarsTyped<Traits, Leaf>::LinearGetAsKept(unsigned int linearIndex) const
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (m_item == nullptr || !VerifyLinearIndex(linearIndex))
    return QJsonValue(QJsonValue::Undefined);
  return m_item->GetDefaultCacheStored(linearIndex);
}

// Answers whether a value would pass the set path's range check, without writing it; the QVariant
// is first converted by Traits::FromVariant.
template <class Traits, class Leaf> bool VarsTyped<Traits, Leaf>::AcceptsValue(QVariant const& value) const
{
  return VerifyVarValue(Traits::FromVariant(value));
}

// With a valid item, the kind for this Traits type word is looked up once per template
// instantiation and kept in a function-local static, initialised once even with concurrent
// callers; otherwise the lookup by GetItemType() runs on every call.
template <class Traits, class Leaf> VarsKind const* VarsTyped<Traits, Leaf>::GetKind() const
{
  if (m_item != nullptr && m_item->IsValid()) {
    static VarsKind const* const kind = VarsKindByTypeWord(QLatin1String(Traits::TypeWord()));
    return kind;
  }
  return VarsKindByTypeWord(GetItemType());
}

// ---- reset: defaults written through the write path, hooks and signal included ----

template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::ResetVar(QStringList const& sources)
{
  // Without index the item count is 1: element 0 alone.
  unsigned int const count = GetItemCount();
  // Each element goes through LinearResetIndex and so through the full set path, taking the lock
  // once per element; unless DoNotFilter disables filtering, an element already at its default
  // raises OnAfterNotChange instead of a change signal.
  for (unsigned int i = 0; i < count; ++i)
    LinearResetIndex(sources, i);
}

// Converts the index arguments to one linear index; on failure it traces the error and resets
// nothing.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::ResetIndex(QStringList const& sources, VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return;
  }
  LinearResetIndex(sources, linear);
}

template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::LinearResetIndex(QStringList const& sources, unsigned int linearIndex)
{
  // Reads the default after IndexIntToExt, as LinearGetTypedDefaultValue does, and a refused
  // conversion leaves the element unchanged without a trace. The write uses a null cache key.
  if (!HasItem(VARS_TRACE_SITE("LinearResetIndex")))
    return;
  unsigned int converted = linearIndex;
  if (!IndexIntToExt(&converted))
    return;
  Value const defaultValue = m_item->GetDefaultValue(converted);
  LinearSetTyped(sources, defaultValue, linearIndex, QString());
}

// ---- initialisation: defaults put straight into the default cache ----

template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::InitVar()
{
  // A variable without a default is left uninitialised; otherwise each of its GetItemCount()
  // elements is initialised in turn.
  if (!HasADefaultValue())
    return;
  unsigned int const count = GetItemCount();
  for (unsigned int i = 0; i < count; ++i)
    LinearInitIndex(i);
}

// The first argument is ignored; the element comes from the index arguments alone.
template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::InitIndex(unsigned int, VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return;
  }
  LinearInitIndex(linear);
}

// Unlike reset, initialisation runs no hooks, no range check, no filtering and no signal: the
// default goes to the init function when one is set, otherwise straight into the cache under a
// null key.
template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::LinearInitIndex(unsigned int linearIndex)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (!HasItem(VARS_TRACE_SITE("LinearInitIndex")))
    return;
  // A refused conversion leaves the element untouched, without a trace.
  unsigned int converted = linearIndex;
  if (!IndexExtToInt(&converted))
    return;
  // Refused like a write: an element past the end does not exist.
  if (!VerifyLinearIndex(linearIndex)) {
    TraceLinearRefused(VARS_TRACE_SITE("LinearInitIndex"), linearIndex);
    return;
  }
  Value const defaultValue = m_item->GetDefaultValue(converted);
  if (m_initFunction != nullptr)
    m_initFunction(Self(), defaultValue, linearIndex);
  else
    m_item->SetCacheValue(linearIndex, defaultValue, QString());
}

// ---- named cache instances ----

// Under the lock, so that an instance never comes or goes while another thread reads or
// writes the variable.
template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::AddCacheInstance(QString const& cacheKey)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (HasItem(VARS_TRACE_SITE("AddCacheInstance")))
    m_item->AddCacheInstance(cacheKey);
}

template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::RemoveCacheInstance(QString const& cacheKey)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (HasItem(VARS_TRACE_SITE("RemoveCacheInstance")))
    m_item->RemoveCacheInstance(cacheKey);
}

// Index-checked read of one element from the cache instance named by cacheKey, through the full
// get path with its hooks.
template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::MultiCacheGet(QStringList const& sources, QString const& cacheKey,
                                                VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return Traits::BadListVariant();
  }
  return LinearGet(sources, linear, cacheKey);
}

// Index-checked write into the cache instance named by cacheKey, through the full set path; the
// key also selects the stored value that the equality filter compares against.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::MultiCacheSet(QStringList const& sources, QVariant const& value, QString const& cacheKey,
                                            VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return;
  }
  LinearSet(sources, value, linear, cacheKey);
}

// Typed form of MultiCacheSet; an index error is traced at the caller's site.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::SetTypedMultiCache(QStringList const& sources, Arg value, QString const& cacheKey,
                                                 VarsIndexArgs const& indexes, VarsTraceSite const& site)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    TraceIndexError(site);
    return;
  }
  InternalSet(sources, value, linear, cacheKey);
}

// Typed form of MultiCacheGet, returning Traits::BadListValue() on an index error.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::MultiCacheGetTyped(QStringList const& sources, QString const& cacheKey,
                                                                   VarsIndexArgs const& indexes,
                                                                   VarsTraceSite const& site)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    TraceIndexError(site);
    return Traits::BadListValue();
  }
  return LinearGetTyped(sources, linear, cacheKey);
}

// ---- the numeric kinds' constructors ----

template <class Traits, class Leaf>
VarsNumeric<Traits, Leaf>::VarsNumeric(unsigned short ID, unsigned short COMM_ID, QString const& Type,
                                       QString const& Group, QString const& Name, unsigned int Flag,
                                       QString const& itemName, Value min, Value max, Value defaultValue, bool hasCache,
                                       CLASS_VARS_INDEX const* index, CLASS_ABSTRACT_VARSMEM_INFO* memInfo,
                                       char const* Cmd, char const* Resp, unsigned char Rev, unsigned char Ver,
                                       QString const& exportCategory, ReadFunction readFunction,
                                       WriteFunction writeFunction, InitFunction initFunction,
                                       UserFunction userFunction, CLASS_VARS::_VARS_INIT_DESC const* hooks,
                                       QObject* parent)
    : Base(ID, COMM_ID, Type, Group, Name, Flag, index, memInfo, Cmd, Resp, Rev, Ver, exportCategory, readFunction,
           writeFunction, initFunction, userFunction, hooks, parent)
{
  // The item receives the single default together with GetItemCount(), which the base constructor
  // has already fixed from the index.
  this->SetItem(new typename Traits::Item(itemName, min, max, hasCache, defaultValue, this->GetItemCount()));
}

template <class Traits, class Leaf>
VarsNumeric<Traits, Leaf>::VarsNumeric(unsigned short ID, unsigned short COMM_ID, QString const& Type,
                                       QString const& Group, QString const& Name, unsigned int Flag,
                                       QString const& itemName, Value min, Value max, Value const* defaults,
                                       bool hasCache, CLASS_VARS_INDEX const* index,
                                       CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
                                       unsigned char Rev, unsigned char Ver, QString const& exportCategory,
                                       ReadFunction readFunction, WriteFunction writeFunction,
                                       InitFunction initFunction, UserFunction userFunction,
                                       CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent)
    : Base(ID, COMM_ID, Type, Group, Name, Flag, index, memInfo, Cmd, Resp, Rev, Ver, exportCategory, readFunction,
           writeFunction, initFunction, userFunction, hooks, parent)
{
  // Same as above, with a pointer to per-element defaults passed alongside the element count.
  this->SetItem(new typename Traits::Item(itemName, min, max, hasCache, defaults, this->GetItemCount()));
}

// The JSON base constructor already creates the item from ItemObj, so nothing is added here.
template <class Traits, class Leaf>
VarsNumeric<Traits, Leaf>::VarsNumeric(QJsonObject const& object, QObject* parent) : Base(object, parent)
{
}
