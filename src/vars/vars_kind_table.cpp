/*
 * Builds one static table with a row per variable kind and answers every kind lookup from it. Each
 * row pairs a traits type with its variable class: the type word and flags come from the traits,
 * the QMetaType and JSON type are read off a default-constructed value, and three function
 * pointers rebuild a variable from JSON, convert a file value and build a numeric variable. The
 * String row has no numeric builder; text variables are built through VarsMakeString instead.
 */
#include "vars/vars_kind_table.h"

#include "vars/vars_kinds.h"

#include <vector>

namespace
{
// The variable is constructed without any validity check; callers test IsValid() themselves.
template <class K> std::unique_ptr<CLASS_VARS> FromJson(QJsonObject const& object)
{
  return std::make_unique<K>(object);
}

// converted is written only on success; on failure it keeps whatever the caller put there.
template <class Traits> bool FromFile(QVariant const& value, QVariant* converted)
{
  typename Traits::Value kindValue{};
  if (!Traits::FromFileValue(value, &kindValue))
    return false;
  *converted = Traits::ToVariant(kindValue);
  return true;
}

// Fills both ID and COMM_ID from d.id, leaves the item name empty, and passes no read, write, init
// or user function and no parent; the 32-bit bounds and default are cast to the kind's Value.
template <class K>
CLASS_VARS* MakeNumeric(VarsDefinition const& d, unsigned int min, unsigned int max, unsigned int def)
{
  using Value = typename K::Value;
  return new K(d.id, d.id, d.type, d.group, d.name, d.flags, QString(), static_cast<Value>(min),
               static_cast<Value>(max), static_cast<Value>(def), d.hasCache, d.index, d.memInfo, d.cmd.constData(),
               d.resp.constData(), d.rev, d.ver, d.exportCategory, nullptr, nullptr, nullptr, nullptr, d.hooks,
               nullptr);
}

template <class Traits, class K>
VarsKind Row(CLASS_VARS* (*makeNumeric)(VarsDefinition const&, unsigned int, unsigned int, unsigned int))
{
  return VarsKind{Traits::TypeWord(),
                  Traits::isText,
                  Traits::isWholeNumber,
                  Traits::ToVariant(typename Traits::Value()).userType(),
                  Traits::ValueToJson(typename Traits::Value()).type(),
                  &FromJson<K>,
                  &FromFile<Traits>,
                  makeNumeric};
}

QList<VarsKind> const& Table()
{
  // Built on the first call and never changed afterwards, so the row pointers handed out below
  // stay valid. Row order matters to VarsKindOfValue, because the first row with a matching
  // variant type wins.
  static QList<VarsKind> const table{
      Row<VarsBoolTraits, CLASS_VARS_BOOL>(&MakeNumeric<CLASS_VARS_BOOL>),
      Row<VarsByteTraits, CLASS_VARS_BYTE>(&MakeNumeric<CLASS_VARS_BYTE>),
      Row<VarsWordTraits, CLASS_VARS_WORD>(&MakeNumeric<CLASS_VARS_WORD>),
      Row<VarsDWordTraits, CLASS_VARS_DWORD>(&MakeNumeric<CLASS_VARS_DWORD>),
      Row<VarsFloatTraits, CLASS_VARS_FLOAT>(&MakeNumeric<CLASS_VARS_FLOAT>),
      Row<VarsStringTraits, CLASS_VARS_STRING>(nullptr),
  };
  return table;
}
} // namespace

VarsKind const* VarsKindByTypeWord(QString const& typeWord)
{
  // Asked on every command write: the words are measured once, and the length rules out
  // most rows before any text is compared.
  struct Word {
    QLatin1String word;
    VarsKind const* kind;
  };
  // Built once, on the first lookup, from the same static table, so each stored kind pointer stays
  // valid.
  static std::vector<Word> const words = [] {
    std::vector<Word> built;
    for (VarsKind const& kind : Table())
      built.push_back(Word{QLatin1String(kind.typeWord), &kind});
    return built;
  }();
  // Matching is exact and case-sensitive; the size test only lets rows of another length be
  // skipped early.
  int const size = typeWord.size();
  for (Word const& word : words)
    if (word.word.size() == size && typeWord == word.word)
      return word.kind;
  return nullptr;
}

VarsKind const* VarsKindOfValue(QVariant const& value)
{
  for (VarsKind const& kind : Table())
    if (value.userType() == kind.variantType)
      return &kind;
  return nullptr;
}

QList<VarsKind const*> VarsAllKinds()
{
  QList<VarsKind const*> kinds;
  for (VarsKind const& kind : Table())
    kinds << &kind;
  return kinds;
}

// No parent is given, so the caller owns the returned variable.
CLASS_VARS* VarsMakeString(VarsDefinition const& d, unsigned char maxLength, char min, char max,
                           char const* defaultText)
{
  return new CLASS_VARS_STRING(d.id, d.id, d.type, d.group, d.name, d.flags, maxLength, QString(), min, max,
                               defaultText, d.hasCache, d.index, d.memInfo, d.cmd.constData(), d.resp.constData(),
                               d.rev, d.ver, d.exportCategory, nullptr, nullptr, nullptr, nullptr, d.hooks, nullptr);
}
