/*
 * Implements the typed variables' get and set paths. Each path turns a QVariant or typed value
 * plus index arguments into one linear element index, then reads or writes that element through a
 * read or write function or through the item's per-key value cache. Index arguments go through
 * VerifyVarIndex, while the item, the linear index and the hooks are checked under m_lock in
 * SetOn, GetOn and GetAllOn. Whether the sources list arrives there as the caller's const list or
 * as a mutable copy decides, by overload and if constexpr, whether m_readFunction and
 * m_writeFunction are used at all. A set that stores a value ends with OnAfterChange and
 * SIGNAL_NewValueEvent, and a refused or unchanged set reports through OnAfterNotChange instead.
 */
#pragma once

// Read and write paths of the typed variables; included only where the kinds are
// instantiated. Every path holds the variable's recursive lock across its hooks, its
// functions and the change signal, so a hook may read or write the same variable again.

#include "traces/traces.h"
#include "vars/vars_typed.h"

#include <mutex>

#include <type_traits>

// Reports whether the variable has an item; when it has none, traces the refusal at the caller's
// site, so callers can return their error value without tracing again.
template <class Traits, class Leaf> bool VarsTyped<Traits, Leaf>::HasItem(VarsTraceSite const& site) const
{
  if (m_item != nullptr)
    return true;
  TraceNoItem(site);
  return false;
}

// Logs an error naming the refused linear index, the item count as its bound and the variable's
// name, located at the site the caller passes.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::TraceLinearRefused(VarsTraceSite const& site, unsigned int linearIndex) const
{
  KyTracesLevelError(KyTracesFormatLocation(site.file, site.function, site.line,
                                            QStringLiteral("Linear index %1 (Max=%2) refused for %3")
                                                .arg(linearIndex)
                                                .arg(GetItemCount())
                                                .arg(GetVarName())),
                     TRACES_MESSAGE_M);
}

// Logs an index error for this variable at the caller's site, so the typed entry points that call
// it point the trace at the code that passed the bad indexes.
template <class Traits, class Leaf> void VarsTyped<Traits, Leaf>::TraceIndexError(VarsTraceSite const& site) const
{
  KyTracesLevelError(KyTracesFormatLocation(site.file, site.function, site.line, "Index error for " + GetVarName()),
                     TRACES_MESSAGE_M);
}

// Mutable-sources overload: a read function, when set, produces the value and is given a mutable
// pointer to the list; only without one is the cache slot for linearIndex and cacheKey read, which
// then needs m_item.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::ReadVarValue(QStringList* sources, unsigned int linearIndex,
                                                             QString const& cacheKey)
{
  if (m_readFunction != nullptr)
    return m_readFunction(Self(), sources, linearIndex);
  return m_item->GetCacheValue(linearIndex, cacheKey);
}

// Const-sources overload, chosen when the caller's list is passed through unchanged: it never
// calls m_readFunction and always reads the cache, even when a read function is set.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::ReadVarValue(QStringList const*, unsigned int linearIndex,
                                                             QString const& cacheKey)
{
  return m_item->GetCacheValue(linearIndex, cacheKey);
}

// Reads the cache directly, with no lock, no hooks and no read function; a missing item yields
// Traits::ErrorValue() after a trace.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::CacheReadVarValue(unsigned int linearIndex,
                                                                  QString const& cacheKey) const
{
  if (!HasItem(VARS_TRACE_SITE("CacheReadVarValue")))
    return Traits::ErrorValue();
  return m_item->GetCacheValue(linearIndex, cacheKey);
}

// Writes the cache slot without any check of its own; m_item must be non-null, which the HasItem
// check in SetOn provides.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::CacheWriteVarValue(Arg value, unsigned int linearIndex, QString const& cacheKey)
{
  // Called by the write path only, which holds m_lock.
  m_item->SetCacheValue(linearIndex, value, cacheKey);
}

// Range check shared by the set path and AcceptsValue, false without an item. Text passes only if
// it is shorter than the item size and every character lies within [min, max]; with size 8, a
// 7-character text can pass and an 8-character one never does. Other kinds need min <= value <=
// max.
template <class Traits, class Leaf> bool VarsTyped<Traits, Leaf>::VerifyVarValue(Arg value) const
{
  if (m_item == nullptr)
    return false;
  if constexpr (Traits::isText) {
    if (value.size() >= static_cast<int>(m_item->GetItemSize()))
      return false;
    for (QChar c : value)
      if (c < m_item->GetMin() || m_item->GetMax() < c)
        return false;
    return true;
  } else {
    // A NaN fails both comparisons and is refused.
    return m_item->GetMin() <= value && value <= m_item->GetMax();
  }
}

// ---- write path ----

template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::InternalSet(QStringList const& sources, Arg value, unsigned int linearIndex,
                                          QString const& cacheKey)
{
  // Without list functions the caller's const list goes through, so SetOn's const instantiation
  // writes the cache and reads through the const ReadVarValue; with them, a copy lets the
  // functions change the list without touching the caller's.
  if (!HasListFunctions()) {
    SetOn(sources, value, linearIndex, cacheKey);
    return;
  }
  QStringList own = sources;
  SetOn(own, value, linearIndex, cacheKey);
}

template <class Traits, class Leaf>
template <class Sources>
void VarsTyped<Traits, Leaf>::SetOn(Sources& sources, Arg value, unsigned int linearIndex, QString const& cacheKey)
{
  // One recursive lock spans the checks, the hooks, the read and write functions and the signal,
  // so another thread's set cannot slip in between the comparison and the write.
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (!HasItem(VARS_TRACE_SITE("InternalSet")))
    return;
  if (!VerifyLinearIndex(linearIndex)) {
    TraceLinearRefused(VARS_TRACE_SITE("InternalSet"), linearIndex);
    return;
  }
  // Permission first, then range: an out-of-range value equal to the stored one is a refusal.
  if ((m_hooks.OnBeforeSet != nullptr && !m_hooks.OnBeforeSet(this, sources)) || !VerifyVarValue(value)) {
    // A refused set still reports the value currently stored for this cache key to
    // OnAfterNotChange.
    if (m_hooks.OnAfterNotChange != nullptr) {
      Value const stored = ReadVarValue(&sources, linearIndex, cacheKey);
      m_hooks.OnAfterNotChange(this, sources, Traits::ToVariant(stored), linearIndex);
    }
    return;
  }
  // Stays equal to the new value when DoNotFilter skips filtering, so a write function that takes
  // an old value then receives the new value as both.
  Value oldValue = value;
  // Unless DoNotFilter returns true, a value equal to the stored one is not written and no change
  // is signalled; setting 5 over a stored 5 ends in OnAfterNotChange only.
  if (m_hooks.DoNotFilter == nullptr || !m_hooks.DoNotFilter(this, sources)) {
    Value const stored = ReadVarValue(&sources, linearIndex, cacheKey);
    if (Traits::Equal(value, stored)) {
      if (m_hooks.OnAfterNotChange != nullptr) {
        // Traits::unchangedReportsStored decides whether listeners see the stored value or the
        // requested one; the two can differ only when Traits::Equal treats unlike values as equal.
        Value const reported = Traits::unchangedReportsStored ? stored : Value(value);
        m_hooks.OnAfterNotChange(this, sources, Traits::ToVariant(reported), linearIndex);
      }
      return;
    }
    oldValue = stored;
  }
  // With the caller's const list, the write function is never called and the cache is written
  // directly.
  if constexpr (std::is_const_v<Sources>) {
    CacheWriteVarValue(value, linearIndex, cacheKey);
  } else if (m_writeFunction != nullptr) {
    // Traits::writeHasOldValue selects which of two write-function signatures this kind uses.
    if constexpr (Traits::writeHasOldValue)
      m_writeFunction(Self(), &sources, value, oldValue, linearIndex);
    else
      m_writeFunction(Self(), &sources, value, linearIndex);
  } else {
    CacheWriteVarValue(value, linearIndex, cacheKey);
  }
  // Listeners get what the variable holds now, which a write function may have shaped.
  QVariant const readBack = Traits::ToVariant(ReadVarValue(&sources, linearIndex, cacheKey));
  if (m_hooks.OnAfterChange != nullptr)
    m_hooks.OnAfterChange(this, sources, readBack, linearIndex);
  // Emitted after OnAfterChange, still under the lock, with the same read-back value.
  emit SIGNAL_NewValueEvent(this, sources, linearIndex, readBack);
}

// Converts the QVariant with Traits::FromVariant before the typed path; the range check happens
// later, in SetOn, through VerifyVarValue.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::LinearSet(QStringList const& sources, QVariant const& value, unsigned int linearIndex,
                                        QString const& cacheKey)
{
  InternalSet(sources, Traits::FromVariant(value), linearIndex, cacheKey);
}

template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::LinearSetTyped(QStringList const& sources, Arg value, unsigned int linearIndex,
                                             QString const& cacheKey)
{
  InternalSet(sources, value, linearIndex, cacheKey);
}

// Maps the index arguments to a linear index; on failure it traces at this file's own location and
// writes nothing. It always writes with a null cache key, unlike MultiCacheSet.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::Set(QStringList const& sources, QVariant const& value, VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return;
  }
  LinearSet(sources, value, linear, QString());
}

// Same as Set for a typed value, but an index error is traced at the caller's site.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::SetTyped(QStringList const& sources, Arg value, VarsIndexArgs const& indexes,
                                       VarsTraceSite const& site)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    TraceIndexError(site);
    return;
  }
  InternalSet(sources, value, linear, QString());
}

// Converts the value with Traits::FromVariant and forwards it to CallTypedUserFunction.
template <class Traits, class Leaf>
bool VarsTyped<Traits, Leaf>::CallUserFunction(QStringList* sources, QVariant value, unsigned int linearIndex,
                                               void* userData)
{
  return CallTypedUserFunction(sources, Traits::FromVariant(value), linearIndex, userData);
}

// Returns false when no user function is set, otherwise the function's own result, called under
// the variable's lock.
template <class Traits, class Leaf>
bool VarsTyped<Traits, Leaf>::CallTypedUserFunction(QStringList* sources, Arg value, unsigned int linearIndex,
                                                    void* userData)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  return m_userFunction != nullptr && m_userFunction(Self(), sources, value, linearIndex, userData);
}

// ---- read path ----

template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::InternalGet(QStringList const& sources, unsigned int linearIndex,
                                                            QString const& cacheKey)
{
  // Makes the same const-or-copy choice as InternalSet: without list functions the read function
  // is bypassed and the cache is read.
  if (!HasListFunctions())
    return GetOn(sources, linearIndex, cacheKey);
  QStringList own = sources;
  return GetOn(own, linearIndex, cacheKey);
}

// Returns Traits::ErrorValue() when there is no item, when the linear index is refused or when
// OnBeforeGet refuses; otherwise reads one element and hands it to OnAfterGet before returning it.
template <class Traits, class Leaf>
template <class Sources>
typename Traits::Value VarsTyped<Traits, Leaf>::GetOn(Sources& sources, unsigned int linearIndex,
                                                      QString const& cacheKey)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (!HasItem(VARS_TRACE_SITE("InternalGet")))
    return Traits::ErrorValue();
  if (!VerifyLinearIndex(linearIndex)) {
    TraceLinearRefused(VARS_TRACE_SITE("InternalGet"), linearIndex);
    return Traits::ErrorValue();
  }
  if (m_hooks.OnBeforeGet != nullptr && !m_hooks.OnBeforeGet(this, sources))
    return Traits::ErrorValue();
  Value const value = ReadVarValue(&sources, linearIndex, cacheKey);
  if (m_hooks.OnAfterGet != nullptr)
    m_hooks.OnAfterGet(this, sources, Traits::ToVariant(value), linearIndex);
  return value;
}

// Reads one element under the lock, with the same item and index checks as GetOn but without
// OnBeforeGet or OnAfterGet.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::InternalGetValue(QStringList const& sources, unsigned int linearIndex,
                                                                 QString const& cacheKey)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (!HasItem(VARS_TRACE_SITE("InternalGetValue")))
    return Traits::ErrorValue();
  if (!VerifyLinearIndex(linearIndex)) {
    TraceLinearRefused(VARS_TRACE_SITE("InternalGetValue"), linearIndex);
    return Traits::ErrorValue();
  }
  if (!HasListFunctions())
    return ReadVarValue(&sources, linearIndex, cacheKey);
  QStringList own = sources;
  return ReadVarValue(&own, linearIndex, cacheKey);
}

// Reports every element to the get hooks instead of returning values; the sources list is copied
// under the same rule as InternalSet.
template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::InternalGetAll(QStringList const& sources, bool onlyNotDefault, QString const& cacheKey)
{
  if (!HasListFunctions()) {
    GetAllOn(sources, onlyNotDefault, cacheKey);
    return;
  }
  QStringList own = sources;
  GetAllOn(own, onlyNotDefault, cacheKey);
}

template <class Traits, class Leaf>
template <class Sources>
void VarsTyped<Traits, Leaf>::GetAllOn(Sources& sources, bool onlyNotDefault, QString const& cacheKey)
{
  std::lock_guard<VarsRecursiveLock> locker(m_lock);
  if (!HasItem(VARS_TRACE_SITE("InternalGetAll")))
    return;
  if (m_hooks.OnBeforeGet != nullptr && !m_hooks.OnBeforeGet(this, sources))
    return;
  // Every linear index from 0 to GetItemCount() - 1 is read; with neither OnAfterGetAll nor
  // OnAfterGet set, nothing is read at all.
  unsigned int const count = GetItemCount();
  if (!onlyNotDefault) {
    // OnAfterGetAll, when set, takes precedence and receives all values in one list in index
    // order; OnAfterGet is then not called.
    if (m_hooks.OnAfterGetAll != nullptr) {
      QList<QVariant> values;
      values.reserve(static_cast<int>(count));
      for (unsigned int i = 0; i < count; ++i)
        values.append(Traits::ToVariant(ReadVarValue(&sources, i, cacheKey)));
      m_hooks.OnAfterGetAll(this, sources, values);
    } else if (m_hooks.OnAfterGet != nullptr) {
      for (unsigned int i = 0; i < count; ++i)
        m_hooks.OnAfterGet(this, sources, Traits::ToVariant(ReadVarValue(&sources, i, cacheKey)), i);
    }
    return;
  }
  // Reporting only the elements that differ from their defaults needs OnAfterGet; OnAfterGetAll is
  // not used in this mode.
  if (m_hooks.OnAfterGet == nullptr)
    return;
  for (unsigned int i = 0; i < count; ++i) {
    Value const value = ReadVarValue(&sources, i, cacheKey);
    // A NaN compares unequal to everything, its default included: it is always reported.
    if (!Traits::Equal(value, m_item->GetDefaultValue(i)))
      m_hooks.OnAfterGet(this, sources, Traits::ToVariant(value), i);
  }
}

// Wraps InternalGet's typed result in a QVariant; error values go through the same conversion.
template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::LinearGet(QStringList const& sources, unsigned int linearIndex,
                                            QString const& cacheKey)
{
  return Traits::ToVariant(InternalGet(sources, linearIndex, cacheKey));
}

template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::LinearGetTyped(QStringList const& sources, unsigned int linearIndex,
                                                               QString const& cacheKey)
{
  return InternalGet(sources, linearIndex, cacheKey);
}

// Variant form of InternalGetValue, for reads that skip the get hooks.
template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::LinearGetValue(QStringList const& sources, unsigned int linearIndex,
                                                 QString const& cacheKey)
{
  return Traits::ToVariant(InternalGetValue(sources, linearIndex, cacheKey));
}

template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::LinearGetTypedValue(QStringList const& sources,
                                                                    unsigned int linearIndex, QString const& cacheKey)
{
  return InternalGetValue(sources, linearIndex, cacheKey);
}

template <class Traits, class Leaf>
void VarsTyped<Traits, Leaf>::LinearGetAll(QStringList const& sources, bool onlyNotDefault, QString const& cacheKey)
{
  InternalGetAll(sources, onlyNotDefault, cacheKey);
}

// On an index error returns Traits::BadListVariant(), not the error value that InternalGet gives
// for a missing item or a refused linear index.
template <class Traits, class Leaf>
QVariant VarsTyped<Traits, Leaf>::Get(QStringList const& sources, VarsIndexArgs const& indexes)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    KY_TRACE_ERROR("Index error for " + GetVarName());
    return Traits::BadListVariant();
  }
  return LinearGet(sources, linear, QString());
}

// Typed counterpart of Get: it returns Traits::BadListValue() on an index error and traces that
// error at the caller's site.
template <class Traits, class Leaf>
typename Traits::Value VarsTyped<Traits, Leaf>::GetTyped(QStringList const& sources, VarsIndexArgs const& indexes,
                                                         VarsTraceSite const& site)
{
  unsigned int linear = 0;
  if (!VerifyVarIndex(indexes, &linear)) {
    TraceIndexError(site);
    return Traits::BadListValue();
  }
  return LinearGetTyped(sources, linear, QString());
}
