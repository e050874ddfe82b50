/*
 * Describes each of the six variable kinds as a struct of static members, so that one typed-test
 * body can run over all of them. KindRow, the CRTP base, builds a variable with fixed metadata and
 * the kind's own Min, Max and Default through Make, and turns values into variants through the
 * derived ToVariant. Each kind supplies in-range, default, out-of-range and failure values, along
 * with their variant forms, the expected variant type and the element size. Forwarding templates
 * map generic calls onto the kind's method names, which differ from kind to kind (for example
 * GetFloatMultiCache against MultiCacheGetByte). KindNames turns Word into readable names for the
 * typed suites.
 */
#pragma once

// One row per kind for the tests that run across the six kinds: how to build one, a few
// values of its type, and the failure values it must give.

#include "vars/vars_kinds.h"

#include <QMetaType>
#include <QVariant>

#include <optional>
#include <type_traits>

// Derived is the kind struct itself, so that Make and V can reach its static members; VarT is the
// variable class that gets built.
template <class Derived, class VarT> struct KindRow {
  using Var = VarT;
  // Flag bits: same-value filter, external read and write.
  static constexpr unsigned int flags = 0x19;

  // Returns a variable allocated with new that the caller must delete. By default it has a cache
  // and no read, write, init or user functions, which a test can pass in.
  static Var* Make(CLASS_VARS_INDEX const* index, CLASS_VARS::_VARS_INIT_DESC const* hooks, bool hasCache = true,
                   typename Var::ReadFunction read = nullptr, typename Var::WriteFunction write = nullptr,
                   typename Var::InitFunction init = nullptr, typename Var::UserFunction user = nullptr)
  {
    // The string constructor takes a length (8, matching StringKind::Size) and a character range '
    // ' to '~' with default "abc", instead of minimum, maximum and default values. if constexpr
    // keeps each kind compiled only against its own constructor.
    if constexpr (std::is_same<VarT, CLASS_VARS_STRING>::value)
      return new Var(7, 8, "TypeText", "Group", "Name", flags, 8, "Item", ' ', '~', "abc", hasCache, index, nullptr,
                     "CMD", "RESP", 3, 4, "CAT", read, write, init, user, hooks);
    else
      return new Var(7, 8, "TypeText", "Group", "Name", flags, "Item", Derived::Min(), Derived::Max(),
                     Derived::Default(), hasCache, index, nullptr, "CMD", "RESP", 3, 4, "CAT", read, write, init, user,
                     hooks);
  }
  // Goes through Derived::ToVariant, so byte and word values become int variants, matching their
  // VariantType.
  template <class X> static QVariant V(X const& value) { return Derived::ToVariant(value); }
};

// Min and Max span the whole type, so no bool lies out of range and OutOfRange is empty; the
// failure values are all false.
struct BoolKind : KindRow<BoolKind, CLASS_VARS_BOOL> {
  using Value = bool;
  static char const* Word() { return "Bool"; }
  static Value Min() { return false; }
  static Value Max() { return true; }
  static Value Default() { return false; }
  static Value Other() { return true; }
  static std::optional<Value> OutOfRange() { return std::nullopt; }
  static Value Error() { return false; }
  static QVariant BadListVariant() { return QVariant(false); }
  static Value BadListValue() { return false; }
  static QVariant NoCacheValue() { return QVariant(false); }
  static QVariant ToVariant(Value v) { return QVariant(v); }
  static int VariantType() { return QMetaType::Bool; }
  static QVariant MinVariant() { return QVariant(false); }
  static QVariant MaxVariant() { return QVariant(true); }
  static unsigned short Size() { return 1; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetBool(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetBool(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->MultiCacheSetBool(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->MultiCacheGetBool(a...); }
  // DefaultT puts one fixed leading argument of the kind's type before the forwarded ones (false,
  // 0, 0.0f or nullptr, depending on the kind).
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetBoolDefaultValue(false, a...); }
};

// The range 10 to 200 leaves 250 out of range while it still fits in the type; Error and
// BadListValue are the type's top value, 255.
struct ByteKind : KindRow<ByteKind, CLASS_VARS_BYTE> {
  using Value = unsigned char;
  static char const* Word() { return "Byte"; }
  static Value Min() { return 10; }
  static Value Max() { return 200; }
  static Value Default() { return 15; }
  static Value Other() { return 42; }
  static std::optional<Value> OutOfRange() { return Value(250); }
  static Value Error() { return 255; }
  static QVariant BadListVariant() { return QVariant(255); }
  static Value BadListValue() { return 255; }
  static QVariant NoCacheValue() { return QVariant(10); }
  // int(v) makes the variant hold an int, as VariantType expects, rather than a char-typed value.
  static QVariant ToVariant(Value v) { return QVariant(int(v)); }
  static int VariantType() { return QMetaType::Int; }
  static QVariant MinVariant() { return QVariant(10); }
  static QVariant MaxVariant() { return QVariant(200); }
  static unsigned short Size() { return 1; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetByte(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetByte(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->SetByteMultiCache(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->MultiCacheGetByte(a...); }
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetByteDefaultValue(0, a...); }
};

// 2000 lies above Max 1000 but within unsigned short; 65535 is the type's top value.
struct WordKind : KindRow<WordKind, CLASS_VARS_WORD> {
  using Value = unsigned short;
  static char const* Word() { return "Word"; }
  static Value Min() { return 10; }
  static Value Max() { return 1000; }
  static Value Default() { return 15; }
  static Value Other() { return 42; }
  static std::optional<Value> OutOfRange() { return Value(2000); }
  static Value Error() { return 65535; }
  static QVariant BadListVariant() { return QVariant(65535); }
  static Value BadListValue() { return 65535; }
  static QVariant NoCacheValue() { return QVariant(10); }
  static QVariant ToVariant(Value v) { return QVariant(int(v)); }
  static int VariantType() { return QMetaType::Int; }
  static QVariant MinVariant() { return QVariant(10); }
  static QVariant MaxVariant() { return QVariant(1000); }
  static unsigned short Size() { return 2; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetWord(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetWord(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->SetWordMultiCache(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->MultiCacheGetWord(a...); }
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetWordDefaultValue(0, a...); }
};

// Max stays below the type's limit, so 4100000000 can still be out of range. Other, 3000000000, is
// above the signed 32-bit maximum and checks that values keep their unsigned meaning; the variants
// hold UInt.
struct DWordKind : KindRow<DWordKind, CLASS_VARS_DWORD> {
  using Value = unsigned int;
  static char const* Word() { return "DWord"; }
  static Value Min() { return 10; }
  static Value Max() { return 4000000000u; }
  static Value Default() { return 15; }
  static Value Other() { return 3000000000u; }
  static std::optional<Value> OutOfRange() { return 4100000000u; }
  static Value Error() { return 4294967295u; }
  static QVariant BadListVariant() { return QVariant(4294967295u); }
  static Value BadListValue() { return 4294967295u; }
  static QVariant NoCacheValue() { return QVariant(10u); }
  static QVariant ToVariant(Value v) { return QVariant(v); }
  static int VariantType() { return QMetaType::UInt; }
  static QVariant MinVariant() { return QVariant(10u); }
  static QVariant MaxVariant() { return QVariant(4000000000u); }
  static unsigned short Size() { return 4; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetDWord(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetDWord(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->SetDWordMultiCache(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->MultiCacheGetDWord(a...); }
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetDWordDefaultValue(0, a...); }
};

// Min 0.5 puts the Error value 0.0 below the range; 200.0 lies above Max 100.
struct FloatKind : KindRow<FloatKind, CLASS_VARS_FLOAT> {
  using Value = float;
  static char const* Word() { return "Float"; }
  static Value Min() { return 0.5f; }
  static Value Max() { return 100.0f; }
  static Value Default() { return 1.5f; }
  static Value Other() { return 2.25f; }
  static std::optional<Value> OutOfRange() { return 200.0f; }
  static Value Error() { return 0.0f; }
  static QVariant BadListVariant() { return QVariant(0); }
  static Value BadListValue() { return 0.0f; }
  static QVariant NoCacheValue() { return QVariant(0.5f); }
  static QVariant ToVariant(Value v) { return QVariant(v); }
  static int VariantType() { return QMetaType::Float; }
  static QVariant MinVariant() { return QVariant(0.5f); }
  static QVariant MaxVariant() { return QVariant(100.0f); }
  static unsigned short Size() { return 4; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetFloat(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetFloat(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->SetFloatMultiCache(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->GetFloatMultiCache(a...); }
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetFloatDefaultValue(0.0f, a...); }
};

// This kind has no Max. Make uses literals for the string constructor, with the default "abc"
// matching Default. OutOfRange holds a tab, which lies below the ' ' to '~' range. Min and max are
// given as single-character variants.
struct StringKind : KindRow<StringKind, CLASS_VARS_STRING> {
  using Value = QString;
  static char const* Word() { return "String"; }
  static Value Min() { return QStringLiteral(" "); }
  static Value Default() { return QStringLiteral("abc"); }
  static Value Other() { return QStringLiteral("xyz"); }
  static std::optional<Value> OutOfRange() { return QStringLiteral("a\tb"); }
  static Value Error() { return QStringLiteral(""); }
  static QVariant BadListVariant() { return QVariant(QStringLiteral("")); }
  // BadListValue is a null QString while Error is an empty one; QString's == treats the two as
  // equal.
  static Value BadListValue() { return QString(); }
  static QVariant NoCacheValue() { return QVariant(QString()); }
  static QVariant ToVariant(Value const& v) { return QVariant(v); }
  static int VariantType() { return QMetaType::QString; }
  static QVariant MinVariant() { return QVariant(QChar(' ')); }
  static QVariant MaxVariant() { return QVariant(QChar('~')); }
  static unsigned short Size() { return 8; }
  template <class... A> static void SetT(Var* v, A... a) { v->SetString(a...); }
  template <class... A> static Value GetT(Var* v, A... a) { return v->GetString(a...); }
  template <class... A> static void MultiSetT(Var* v, A... a) { v->SetStringMultiCache(a...); }
  template <class... A> static Value MultiGetT(Var* v, A... a) { return v->MultiCacheGetString(a...); }
  template <class... A> static Value DefaultT(Var* v, A... a) { return v->GetStringDefaultValue(nullptr, a...); }
};

struct KindNames {
  // Has the shape Google Test expects of a name generator for typed suites; the int index is
  // ignored and each kind is named by its Word.
  template <class K> static std::string GetName(int) { return K::Word(); }
};
