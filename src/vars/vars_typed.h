#pragma once

// The typed variable written once for the six kinds. Leaf is the kind's own class
// (vars_kinds.h): the four optional functions receive it as their first argument.

#include "vars/vars.h"
#include "vars/vars_items.h"

#include <type_traits>

template <class Traits, class Leaf> class VarsTyped : public CLASS_VARS
{
public:
  using Value = typename Traits::Value;
  using Arg = typename Traits::Arg;
  using Limit = typename Traits::Limit;
  using Item = typename Traits::Item;
  using DefaultProbe = typename Traits::DefaultProbe;

  // Replaces every cache read when set.
  typedef Value (*ReadFunction)(Leaf* variable, QStringList* sources, unsigned int linearIndex);
  // Replaces the cache write when set; the text kind gets no old value.
  typedef std::conditional_t<Traits::writeHasOldValue,
                             void (*)(Leaf* variable, QStringList* sources, Arg newValue, Arg oldValue,
                                      unsigned int linearIndex),
                             void (*)(Leaf* variable, QStringList* sources, Arg newValue, unsigned int linearIndex)>
      WriteFunction;
  // Replaces the cache write of an initialisation when set.
  typedef void (*InitFunction)(Leaf* variable, Arg defaultValue, unsigned int linearIndex);
  typedef bool (*UserFunction)(Leaf* variable, QStringList* sources, Arg value, unsigned int linearIndex,
                               void* userData);

  ~VarsTyped() override;

  bool IsValid() const override { return m_valid; }
  QJsonObject ToJson() const override;
  CLASS_VARS_ITEM* GetVarsItemObj() const override { return m_item; }
  DefaultsState DefaultCacheState() const override;
  bool ReadsTheCacheAlone() const override { return m_item != nullptr && m_readFunction == nullptr; }
  VarsKind const* GetKind() const override;
  QJsonValue LinearGetAsKept(unsigned int linearIndex) const override;
  bool AcceptsValue(QVariant const& value) const override;

  QVariant GetMaxValue() const override;
  QVariant GetMinValue() const override;
  using CLASS_VARS::GetDefaultValue;
  QVariant GetDefaultValue(QVariant unused, VarsIndexArgs const& indexes) const override;
  QVariant LinearGetDefaultValue(unsigned int linearIndex) const override;

  using CLASS_VARS::Get;
  QVariant Get(QStringList const& sources, VarsIndexArgs const& indexes) override;
  using CLASS_VARS::Set;
  void Set(QStringList const& sources, QVariant const& value, VarsIndexArgs const& indexes) override;
  QVariant LinearGetValue(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey) override;
  QVariant LinearGet(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey) override;
  void LinearGetAll(QStringList const& sources, bool onlyNotDefault, QString const& cacheKey) override;
  void LinearSet(QStringList const& sources, QVariant const& value, unsigned int linearIndex,
                 QString const& cacheKey) override;

  void ResetVar(QStringList const& sources) override;
  using CLASS_VARS::ResetIndex;
  void ResetIndex(QStringList const& sources, VarsIndexArgs const& indexes) override;
  void LinearResetIndex(QStringList const& sources, unsigned int linearIndex) override;
  void InitVar() override;
  using CLASS_VARS::InitIndex;
  void InitIndex(unsigned int unused, VarsIndexArgs const& indexes) override;
  void LinearInitIndex(unsigned int linearIndex) override;

  bool CallUserFunction(QStringList* sources, QVariant value, unsigned int linearIndex, void* userData) override;
  void AddCacheInstance(QString const& cacheKey) override;
  void RemoveCacheInstance(QString const& cacheKey) override;

  // Element of a named cache instance by per-dimension indexes.
  QVariant MultiCacheGet(QStringList const& sources, QString const& cacheKey, VarsIndexArgs const& indexes);
  template <class... I, VarsIfIndexes<I...> = 0>
  QVariant MultiCacheGet(QStringList const& sources, QString const& cacheKey, I... indexes)
  {
    return MultiCacheGet(sources, cacheKey, VarsPackIndexes(indexes...));
  }
  void MultiCacheSet(QStringList const& sources, QVariant const& value, QString const& cacheKey,
                     VarsIndexArgs const& indexes);
  template <class... I, VarsIfIndexes<I...> = 0>
  void MultiCacheSet(QStringList const& sources, QVariant const& value, QString const& cacheKey, I... indexes)
  {
    MultiCacheSet(sources, value, cacheKey, VarsPackIndexes(indexes...));
  }

  // Range test against the item's bounds (for texts: length below the item size and
  // every character within the character range).
  bool VerifyVarValue(Arg value) const;
  // The item's cached value alone: no read function, no lock.
  Value CacheReadVarValue(unsigned int linearIndex, QString const& cacheKey) const;

protected:
  // Full constructors: the leaf builds the item afterwards with SetItem.
  VarsTyped(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group, QString const& Name,
            unsigned int Flag, CLASS_VARS_INDEX const* index, CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd,
            char const* Resp, unsigned char Rev, unsigned char Ver, QString const& exportCategory,
            ReadFunction readFunction, WriteFunction writeFunction, InitFunction initFunction,
            UserFunction userFunction, CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent);
  // From the variable's JSON form; valid only when the descriptor and the item are.
  VarsTyped(QJsonObject const& object, QObject* parent);
  void SetItem(Item* item) { m_item = item; }

  // The typed operations behind the kind's named ones (SetWord, GetWord, ...); those that
  // trace take the named operation's site, so that a trace names SetWord, not SetTyped.
  void SetTyped(QStringList const& sources, Arg value, VarsIndexArgs const& indexes, VarsTraceSite const& site);
  void LinearSetTyped(QStringList const& sources, Arg value, unsigned int linearIndex, QString const& cacheKey);
  Value GetTyped(QStringList const& sources, VarsIndexArgs const& indexes, VarsTraceSite const& site);
  Value LinearGetTyped(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey);
  Value LinearGetTypedValue(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey);
  Limit GetTypedMaxValue() const;
  Limit GetTypedMinValue() const;
  Value LinearGetTypedDefaultValue(unsigned int linearIndex) const;
  Value GetTypedDefaultValue(VarsIndexArgs const& indexes, VarsTraceSite const& site) const;
  bool CallTypedUserFunction(QStringList* sources, Arg value, unsigned int linearIndex, void* userData);
  void SetTypedMultiCache(QStringList const& sources, Arg value, QString const& cacheKey, VarsIndexArgs const& indexes,
                          VarsTraceSite const& site);
  Value MultiCacheGetTyped(QStringList const& sources, QString const& cacheKey, VarsIndexArgs const& indexes,
                           VarsTraceSite const& site);

private:
  Leaf* Self() { return static_cast<Leaf*>(this); }
  bool HasItem(VarsTraceSite const& site) const;
  // A read or write function may change the list it is given: with one, the paths work on
  // a copy of the caller's list (which the hooks and the signal then see); without, nothing
  // changes the list and the caller's own serves, uncopied. Sources is QStringList or
  // QStringList const accordingly.
  bool HasListFunctions() const { return m_readFunction != nullptr || m_writeFunction != nullptr; }
  void InternalSet(QStringList const& sources, Arg value, unsigned int linearIndex, QString const& cacheKey);
  template <class Sources> void SetOn(Sources& sources, Arg value, unsigned int linearIndex, QString const& cacheKey);
  Value InternalGet(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey);
  template <class Sources> Value GetOn(Sources& sources, unsigned int linearIndex, QString const& cacheKey);
  Value InternalGetValue(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey);
  void InternalGetAll(QStringList const& sources, bool onlyNotDefault, QString const& cacheKey);
  template <class Sources> void GetAllOn(Sources& sources, bool onlyNotDefault, QString const& cacheKey);
  Value ReadVarValue(QStringList* sources, unsigned int linearIndex, QString const& cacheKey);
  // Only where no function is set: the cached value.
  Value ReadVarValue(QStringList const* sources, unsigned int linearIndex, QString const& cacheKey);
  void CacheWriteVarValue(Arg value, unsigned int linearIndex, QString const& cacheKey);
  void TraceLinearRefused(VarsTraceSite const& site, unsigned int linearIndex) const;
  void TraceIndexError(VarsTraceSite const& site) const;

  bool m_valid = false;
  Item* m_item = nullptr;
  ReadFunction m_readFunction = nullptr;
  WriteFunction m_writeFunction = nullptr;
  InitFunction m_initFunction = nullptr;
  UserFunction m_userFunction = nullptr;
};

// The five numeric kinds share their constructors.
template <class Traits, class Leaf> class VarsNumeric : public VarsTyped<Traits, Leaf>
{
  using Base = VarsTyped<Traits, Leaf>;

public:
  using Value = typename Traits::Value;
  using typename Base::InitFunction;
  using typename Base::ReadFunction;
  using typename Base::UserFunction;
  using typename Base::WriteFunction;

  // A literal 0 as defaultValue is ambiguous with the array form: write the kind's type.
  VarsNumeric(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group, QString const& Name,
              unsigned int Flag, QString const& itemName, Value min, Value max, Value defaultValue, bool hasCache,
              CLASS_VARS_INDEX const* index, CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
              unsigned char Rev, unsigned char Ver, QString const& exportCategory, ReadFunction readFunction,
              WriteFunction writeFunction, InitFunction initFunction, UserFunction userFunction,
              CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent = nullptr);
  // One default per element, as many as the item count.
  VarsNumeric(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group, QString const& Name,
              unsigned int Flag, QString const& itemName, Value min, Value max, Value const* defaults, bool hasCache,
              CLASS_VARS_INDEX const* index, CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
              unsigned char Rev, unsigned char Ver, QString const& exportCategory, ReadFunction readFunction,
              WriteFunction writeFunction, InitFunction initFunction, UserFunction userFunction,
              CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent = nullptr);
  explicit VarsNumeric(QJsonObject const& object, QObject* parent = nullptr);
};
