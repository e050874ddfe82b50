/*
 * Declares the six variable classes as CRTP derivations of VarsNumeric (Bool to Float) or
 * VarsTyped (String), each passing itself as the second template argument. VARS_KIND_OPERATIONS
 * stamps into each class thin wrappers that forward to the base's typed operations: the indexed
 * forms pack their arguments with VarsPackIndexes and add a trace site, while the Linear forms
 * pass a flat index and cache key straight on. The numeric classes inherit the base constructors;
 * String declares its own, because its item takes characters and a length. The extern template
 * lines stop every includer from instantiating the bases, which the per-kind source files
 * instantiate instead.
 */
#pragma once

// The six typed variables. Each names the shared typed operations with its own word
// (SetWord, LinearGetWord, GetWordMaxValue, ...); index lists are given as per-dimension
// indexes closed by VARS_INDEX_END, e.g. var->SetWord(SRC_INIT_REF, 5, 2u, 1u, VARS_INDEX_END).

#include "vars/vars_typed.h"

// A named operation's traces carry its name and the line of the kind's declaration below.
#define VARS_KIND_OPERATIONS(Kind, SetMultiCacheName, MultiCacheGetName)                                               \
public:                                                                                                                \
  template <class... I, VarsIfIndexes<I...> = 0> void Set##Kind(QStringList const& sources, Arg value, I... indexes)   \
  {                                                                                                                    \
    this->SetTyped(sources, value, VarsPackIndexes(indexes...), VARS_TRACE_SITE("Set" #Kind));                         \
  }                                                                                                                    \
  void LinearSet##Kind(QStringList const& sources, Arg value, unsigned int linearIndex, QString const& cacheKey)       \
  {                                                                                                                    \
    this->LinearSetTyped(sources, value, linearIndex, cacheKey);                                                       \
  }                                                                                                                    \
  template <class... I, VarsIfIndexes<I...> = 0> Value Get##Kind(QStringList const& sources, I... indexes)             \
  {                                                                                                                    \
    return this->GetTyped(sources, VarsPackIndexes(indexes...), VARS_TRACE_SITE("Get" #Kind));                         \
  }                                                                                                                    \
  Value LinearGet##Kind(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey)                 \
  {                                                                                                                    \
    return this->LinearGetTyped(sources, linearIndex, cacheKey);                                                       \
  }                                                                                                                    \
  Value LinearGet##Kind##Value(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey)          \
  {                                                                                                                    \
    return this->LinearGetTypedValue(sources, linearIndex, cacheKey);                                                  \
  }                                                                                                                    \
  Limit Get##Kind##MaxValue() const                                                                                    \
  {                                                                                                                    \
    return this->GetTypedMaxValue();                                                                                   \
  }                                                                                                                    \
  Limit Get##Kind##MinValue() const                                                                                    \
  {                                                                                                                    \
    return this->GetTypedMinValue();                                                                                   \
  }                                                                                                                    \
  Value LinearGet##Kind##DefaultValue(unsigned int linearIndex) const                                                  \
  {                                                                                                                    \
    return this->LinearGetTypedDefaultValue(linearIndex);                                                              \
  }                                                                                                                    \
  template <class... I, VarsIfIndexes<I...> = 0> Value Get##Kind##DefaultValue(DefaultProbe, I... indexes) const       \
  {                                                                                                                    \
    return this->GetTypedDefaultValue(VarsPackIndexes(indexes...), VARS_TRACE_SITE("Get" #Kind "DefaultValue"));       \
  }                                                                                                                    \
  bool Call##Kind##UserFunction(QStringList* sources, Arg value, unsigned int linearIndex, void* userData)             \
  {                                                                                                                    \
    return this->CallTypedUserFunction(sources, value, linearIndex, userData);                                         \
  }                                                                                                                    \
  template <class... I, VarsIfIndexes<I...> = 0>                                                                       \
  void SetMultiCacheName(QStringList const& sources, Arg value, QString const& cacheKey, I... indexes)                 \
  {                                                                                                                    \
    this->SetTypedMultiCache(sources, value, cacheKey, VarsPackIndexes(indexes...),                                    \
                             VARS_TRACE_SITE(#SetMultiCacheName));                                                     \
  }                                                                                                                    \
  template <class... I, VarsIfIndexes<I...> = 0>                                                                       \
  Value MultiCacheGetName(QStringList const& sources, QString const& cacheKey, I... indexes)                           \
  {                                                                                                                    \
    return this->MultiCacheGetTyped(sources, cacheKey, VarsPackIndexes(indexes...),                                    \
                                    VARS_TRACE_SITE(#MultiCacheGetName));                                              \
  }

// Bool is the one kind whose multi-cache setter reads MultiCacheSetBool; the other kinds put the
// verb after the kind word (SetByteMultiCache), so callers must use each class's own spelling.
class CLASS_VARS_BOOL : public VarsNumeric<VarsBoolTraits, CLASS_VARS_BOOL>
{
  Q_OBJECT
public:
  using VarsNumeric::VarsNumeric;
  // SetBool(sources, true, 2u, VARS_INDEX_END) expands to SetTyped(sources, true,
  // VarsPackIndexes(2u, VARS_INDEX_END), site named "SetBool"), while LinearSetBool reaches
  // LinearSetTyped with no trace site at all.
  VARS_KIND_OPERATIONS(Bool, MultiCacheSetBool, MultiCacheGetBool)
};

// Deliberately without a meta-object of its own: a byte variable reports CLASS_VARS.
class CLASS_VARS_BYTE : public VarsNumeric<VarsByteTraits, CLASS_VARS_BYTE>
{
public:
  using VarsNumeric::VarsNumeric;
  // Because this class has no Q_OBJECT, Qt refuses to compile a qobject_cast to it, so a byte
  // variable has to be recognised some other way, for example through its kind.
  VARS_KIND_OPERATIONS(Byte, SetByteMultiCache, MultiCacheGetByte)
};

class CLASS_VARS_WORD : public VarsNumeric<VarsWordTraits, CLASS_VARS_WORD>
{
  Q_OBJECT
public:
  using VarsNumeric::VarsNumeric;
  // With the example above, var->SetWord(SRC_INIT_REF, 5, 2u, 1u, VARS_INDEX_END) reaches SetTyped
  // with the value 5, the packed indexes 2, 1 and the end marker, and a trace site named
  // "SetWord".
  VARS_KIND_OPERATIONS(Word, SetWordMultiCache, MultiCacheGetWord)
};

class CLASS_VARS_DWORD : public VarsNumeric<VarsDWordTraits, CLASS_VARS_DWORD>
{
  Q_OBJECT
public:
  using VarsNumeric::VarsNumeric;
  // LinearGetDWord and LinearGetDWordValue both read element linearIndex under cacheKey, but they
  // forward to different base calls, LinearGetTyped and LinearGetTypedValue respectively.
  VARS_KIND_OPERATIONS(DWord, SetDWordMultiCache, MultiCacheGetDWord)
};

class CLASS_VARS_FLOAT : public VarsNumeric<VarsFloatTraits, CLASS_VARS_FLOAT>
{
  Q_OBJECT
public:
  using VarsNumeric::VarsNumeric;
  // Float breaks the naming pattern for reads: its multi-cache reader is GetFloatMultiCache, where
  // every other kind uses MultiCacheGet followed by the kind word.
  VARS_KIND_OPERATIONS(Float, SetFloatMultiCache, GetFloatMultiCache)
};

// Derives from VarsTyped alone, so it has no VarsNumeric layer and none is declared for it below;
// the macro still gives it GetStringMaxValue and GetStringMinValue, which return the text traits'
// Limit type.
class CLASS_VARS_STRING : public VarsTyped<VarsStringTraits, CLASS_VARS_STRING>
{
  Q_OBJECT
public:
  // maxLength is the item size: a text must stay below it. The characters are widened
  // with their sign (0xE9 becomes 0xFFE9). Texts are UTF-8; a null default is empty.
  CLASS_VARS_STRING(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group,
                    QString const& Name, unsigned int Flag, unsigned char maxLength, QString const& itemName, char min,
                    char max, char const* defaultText, bool hasCache, CLASS_VARS_INDEX const* index,
                    CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp, unsigned char Rev,
                    unsigned char Ver, QString const& exportCategory, ReadFunction readFunction,
                    WriteFunction writeFunction, InitFunction initFunction, UserFunction userFunction,
                    CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent = nullptr);
  // Takes one default text per element instead of one shared text.
  CLASS_VARS_STRING(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group,
                    QString const& Name, unsigned int Flag, unsigned char maxLength, QString const& itemName, char min,
                    char max, char const* const* defaults, bool hasCache, CLASS_VARS_INDEX const* index,
                    CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp, unsigned char Rev,
                    unsigned char Ver, QString const& exportCategory, ReadFunction readFunction,
                    WriteFunction writeFunction, InitFunction initFunction, UserFunction userFunction,
                    CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent = nullptr);
  // Rebuilds the variable from its JSON form; being explicit, it never lets a QJsonObject turn
  // into a text variable implicitly.
  explicit CLASS_VARS_STRING(QJsonObject const& object, QObject* parent = nullptr);

  VARS_KIND_OPERATIONS(String, SetStringMultiCache, MultiCacheGetString)
};

#undef VARS_KIND_OPERATIONS

// Each extern declaration here is matched by an explicit instantiation in one kind source file, so
// a new kind needs both a line here and the matching instantiation in its own file.
extern template class VarsTyped<VarsBoolTraits, CLASS_VARS_BOOL>;
extern template class VarsTyped<VarsByteTraits, CLASS_VARS_BYTE>;
extern template class VarsTyped<VarsWordTraits, CLASS_VARS_WORD>;
extern template class VarsTyped<VarsDWordTraits, CLASS_VARS_DWORD>;
extern template class VarsTyped<VarsFloatTraits, CLASS_VARS_FLOAT>;
extern template class VarsTyped<VarsStringTraits, CLASS_VARS_STRING>;
// VarsNumeric is declared only for the five numeric kinds, matching vars_kind_string.cpp, which
// instantiates VarsTyped alone.
extern template class VarsNumeric<VarsBoolTraits, CLASS_VARS_BOOL>;
extern template class VarsNumeric<VarsByteTraits, CLASS_VARS_BYTE>;
extern template class VarsNumeric<VarsWordTraits, CLASS_VARS_WORD>;
extern template class VarsNumeric<VarsDWordTraits, CLASS_VARS_DWORD>;
extern template class VarsNumeric<VarsFloatTraits, CLASS_VARS_FLOAT>;
