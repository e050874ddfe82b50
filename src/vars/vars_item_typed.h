#pragma once

// The value item written once for the six kinds (see vars_traits.h for what differs).
// Each cache instance holds one value per element, in the kind's storage form.

#include "vars/vars_item.h"
#include "vars/vars_traits.h"

#include <QHash>
#include <QJsonArray>

#include <vector>

template <class Traits> class VarsItemTyped : public CLASS_VARS_ITEM
{
public:
  using Value = typename Traits::Value;
  using Arg = typename Traits::Arg;
  using Limit = typename Traits::Limit;
  using Storage = typename Traits::Storage;

  // Inclusive bounds; the minimum is also the fill value of new instances and the value
  // of a read that finds no instance.
  Limit GetMin() const { return m_min; }
  Limit GetMax() const { return m_max; }
  bool HasMultipleDefaultValues() const override { return m_hasDefaultTable; }
  // Entry of the per-element table when there is one, else the single default.
  Value GetDefaultValue(unsigned int index) const;
  Value GetCacheValue(unsigned int index, QString const& key) const;
  // The element of the default cache in its JSON form, before the conversion of
  // GetCacheValue (a byte item built from JSON keeps a 356, which reads as 100): for an item
  // built from JSON and not written since, the file's own value ("40", true, 2.5 or
  // 4294967297 among a byte's values), which the storage form would make 0. Undefined
  // without a default cache or past its end.
  QJsonValue GetDefaultCacheStored(unsigned int index) const;
  // Callers pass indexes below the item count; anything else is refused, never written.
  void SetCacheValue(unsigned int index, Arg value, QString const& key);
  void AddCacheInstance(QString const& key) override;
  QJsonObject ToJson() const override;

  // How many elements of the default cache differ from their default (GetCacheValue(i, "")
  // against GetDefaultValue(i)), or -1 without a default cache; and the default cache's
  // element count. Kept up to date by every change of the default cache, so that telling
  // whether a variable is back at its defaults does not read every element again.
  long long DefaultCacheDiffering() const;
  unsigned int DefaultCacheSize() const { return m_hasDefaultCache ? static_cast<unsigned int>(m_default.size()) : 0; }

protected:
  // One single default (hasDefault tells whether it was given).
  VarsItemTyped(QString const& name, Limit min, Limit max, unsigned short size, bool hasCache, bool hasDefault,
                Value const& singleDefault, unsigned int count);
  // One default per element, converted from the caller's array; none when defaults is null.
  template <class D>
  VarsItemTyped(QString const& name, Limit min, Limit max, unsigned short size, bool hasCache, D const* defaults,
                unsigned int count);
  explicit VarsItemTyped(QJsonObject const& object);

  bool HasCacheInstances() const override { return m_hasDefaultCache || !m_caches.isEmpty(); }
  bool EraseCacheInstance(QString const& key) override;

private:
  // Traced as the item class's constructor, at the line given (the constructor's).
  bool RefuseZeroCount(int line);
  // The instance under that key; null when there is none.
  std::vector<Storage> const* Instance(QString const& key) const;
  std::vector<Storage>* Instance(QString const& key);
  void PutDefaultCache(std::vector<Storage> values);
  bool DiffersFromDefault(unsigned int index, Storage const& stored) const;

  Limit m_min;
  Limit m_max;
  Value m_singleDefault;
  // The default cache ("") apart from the named instances: every ordinary read and write
  // goes to it, without a lookup by key. The empty key is the default cache however it is
  // spelt (null or empty text), as it was as a key among the others.
  std::vector<Storage> m_default;
  bool m_hasDefaultCache = false;
  // The "Values" array that the default cache was read from, as the file gave it; dropped
  // at the default cache's first change.
  QJsonArray m_fileValues;
  QHash<QString, std::vector<Storage>> m_caches;
  std::vector<Storage> m_defaultTable;
  bool m_hasDefaultTable = false;
  // Elements of m_default that differ from their default; -1 until counted. Only the
  // members below change m_default, and each keeps the count or drops it.
  mutable long long m_defaultDiffering = -1;
};

// The five numeric items share their constructors.
template <class Traits> class VarsItemNumeric : public VarsItemTyped<Traits>
{
public:
  using Value = typename Traits::Value;

  VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, Value defaultValue, unsigned int count);
  VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, unsigned int count);
  // A literal 0 as defaultValue is ambiguous with this one: write the kind's type, e.g. quint16(0).
  VarsItemNumeric(QString const& name, Value min, Value max, bool hasCache, Value const* defaults, unsigned int count);
  explicit VarsItemNumeric(QJsonObject const& object);
};

extern template class VarsItemTyped<VarsBoolTraits>;
extern template class VarsItemTyped<VarsByteTraits>;
extern template class VarsItemTyped<VarsWordTraits>;
extern template class VarsItemTyped<VarsDWordTraits>;
extern template class VarsItemTyped<VarsFloatTraits>;
extern template class VarsItemTyped<VarsStringTraits>;
extern template class VarsItemNumeric<VarsBoolTraits>;
extern template class VarsItemNumeric<VarsByteTraits>;
extern template class VarsItemNumeric<VarsWordTraits>;
extern template class VarsItemNumeric<VarsDWordTraits>;
extern template class VarsItemNumeric<VarsFloatTraits>;
