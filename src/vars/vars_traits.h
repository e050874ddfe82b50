#pragma once

// What differs between the six kinds of values, in one place: value type, JSON and
// QVariant forms, failure values. Both the typed items and the typed variables are
// written once over these traits.

#include <QChar>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>

class CLASS_VARS_ITEM_BOOL;
class CLASS_VARS_ITEM_BYTE;
class CLASS_VARS_ITEM_WORD;
class CLASS_VARS_ITEM_DWORD;
class CLASS_VARS_ITEM_FLOAT;
class CLASS_VARS_ITEM_STRING;

namespace VarsConvert
{
// Truncation toward zero; a NaN or a value outside the 64-bit range gives the lowest
// 64-bit value (what the processor's conversion gives), whose low 32 bits are 0.
std::int64_t TruncateToInt64(double value);
// Narrowing that saturates to infinity instead of leaving the float range undefined.
float NarrowToFloat(double value);
// Lowest or highest character given as an 8-bit character: widened with its sign.
QChar WidenSignedChar(char c);
// A text of one to nine ASCII digits and nothing else gives its value, which every decimal
// reading of a text (QString::toUInt, a variant's conversion to a number) gives alike;
// anything else is false, to be left to those readings. Commands bring values as such texts.
bool ShortDecimal(QString const& text, unsigned int* value);
// A variant's toUInt(), with a short decimal text read at once.
unsigned int ToUInt(QVariant const& value);
// A value from a file (a number, or a text that reads as one) that is a whole number from 0
// to highest, without any narrowing: false for a fraction, a negative number, a number above
// highest and anything that is no number.
bool WholeNumberUpTo(QVariant const& value, double highest, double* number);
// The same up to the highest value of the unsigned type V (bool: 1), given in that type.
template <class V> bool WholeNumberOf(QVariant const& value, V* number)
{
  double read = 0;
  if (!WholeNumberUpTo(value, static_cast<double>(std::numeric_limits<V>::max()), &read))
    return false;
  *number = static_cast<V>(read);
  return true;
}
} // namespace VarsConvert

// Values are kept in a storage form chosen so that an element read from JSON is written
// back to JSON as it came (a 300 in a byte array stays 300, a 0.1 in a float array stays
// 0.1) while reads see the kind's value.
template <class V, class S> struct VarsNumericTraits {
  using Value = V;
  using Arg = V;
  using Limit = V;
  using Storage = S;
  using DefaultProbe = V;
  static constexpr bool isText = false;
  // Byte, Word and DWord: a text written to them must read as a decimal number.
  static constexpr bool isWholeNumber = false;
  static constexpr bool unchangedReportsStored = false;
  static constexpr bool writeHasOldValue = true;
  static Value FillFromMin(Limit min) { return min; }
  static Value NoCacheFallback(Limit min) { return min; }
  static Value ConversionRefusedDefault(Limit min) { return min; }
  static QJsonValue StorageToJson(Storage s) { return QJsonValue(s); }
  static Value PastEndValue() { return Value(); }
  static bool Equal(Value a, Value b) { return a == b; }
};

template <class V> struct VarsIntegerTraits : VarsNumericTraits<V, int> {
  static constexpr bool isWholeNumber = true;
  static V FromJson(QJsonValue const& v) { return static_cast<V>(v.toInt(0)); }
  static int StorageFromJson(QJsonValue const& v) { return v.toInt(0); }
  static V Load(int s) { return static_cast<V>(s); }
  static int Store(V v) { return static_cast<int>(v); }
  static QJsonValue ValueToJson(V v) { return QJsonValue(static_cast<int>(v)); }
  static QVariant ToVariant(V v) { return QVariant(static_cast<int>(v)); }
  static V FromVariant(QVariant const& v) { return static_cast<V>(VarsConvert::ToUInt(v)); }
  // Values kept in files are taken only when they fit: FromVariant would make 356 a byte's 100.
  static bool FromFileValue(QVariant const& v, V* value) { return VarsConvert::WholeNumberOf(v, value); }
  static V ErrorValue() { return static_cast<V>(~0u); }
  static V BadListValue() { return ErrorValue(); }
  static QVariant BadListVariant() { return ToVariant(ErrorValue()); }
  static QVariant LimitToVariant(V l) { return ToVariant(l); }
  static V LimitFromJson(QJsonValue const& v) { return FromJson(v); }
  static QJsonValue LimitToJson(V l) { return ValueToJson(l); }
};

struct VarsByteTraits : VarsIntegerTraits<unsigned char> {
  using Item = CLASS_VARS_ITEM_BYTE;
  static char const* TypeWord() { return "Byte"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_BYTE"; }
  static constexpr unsigned short itemSize = 1;
};

struct VarsWordTraits : VarsIntegerTraits<unsigned short> {
  using Item = CLASS_VARS_ITEM_WORD;
  static char const* TypeWord() { return "Word"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_WORD"; }
  static constexpr unsigned short itemSize = 2;
};

struct VarsDWordTraits : VarsNumericTraits<unsigned int, double> {
  static constexpr bool isWholeNumber = true;
  using Item = CLASS_VARS_ITEM_DWORD;
  static char const* TypeWord() { return "DWord"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_DWORD"; }
  static constexpr unsigned short itemSize = 4;
  static unsigned int Load(double s) { return static_cast<unsigned int>(VarsConvert::TruncateToInt64(s)); }
  static double Store(unsigned int v) { return v; }
  static unsigned int FromJson(QJsonValue const& v) { return Load(v.toDouble(0)); }
  static double StorageFromJson(QJsonValue const& v) { return v.toDouble(0); }
  static QJsonValue ValueToJson(unsigned int v) { return QJsonValue(static_cast<double>(v)); }
  static QVariant ToVariant(unsigned int v) { return QVariant(v); }
  static unsigned int FromVariant(QVariant const& v) { return VarsConvert::ToUInt(v); }
  static bool FromFileValue(QVariant const& v, unsigned int* value) { return VarsConvert::WholeNumberOf(v, value); }
  static unsigned int ErrorValue() { return 4294967295u; }
  static unsigned int BadListValue() { return ErrorValue(); }
  static QVariant BadListVariant() { return ToVariant(ErrorValue()); }
  static QVariant LimitToVariant(unsigned int l) { return ToVariant(l); }
  static unsigned int LimitFromJson(QJsonValue const& v) { return FromJson(v); }
  static QJsonValue LimitToJson(unsigned int l) { return ValueToJson(l); }
};

struct VarsFloatTraits : VarsNumericTraits<float, double> {
  using Item = CLASS_VARS_ITEM_FLOAT;
  static char const* TypeWord() { return "Float"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_FLOAT"; }
  static constexpr unsigned short itemSize = 4;
  static constexpr bool unchangedReportsStored = true;
  static float Load(double s) { return VarsConvert::NarrowToFloat(s); }
  static double Store(float v) { return v; }
  static float FromJson(QJsonValue const& v) { return Load(v.toDouble(0)); }
  static double StorageFromJson(QJsonValue const& v) { return v.toDouble(0); }
  static QJsonValue ValueToJson(float v) { return QJsonValue(static_cast<double>(v)); }
  static QVariant ToVariant(float v) { return QVariant(v); }
  static float FromVariant(QVariant const& v) { return v.toFloat(); }
  // A finite number beyond the float range is refused rather than made infinite.
  static bool FromFileValue(QVariant const& v, float* value);
  static float ErrorValue() { return 0.0f; }
  static float BadListValue() { return 0.0f; }
  // An index list refused gives an integer variant, not a float one.
  static QVariant BadListVariant() { return QVariant(0); }
  static QVariant LimitToVariant(float l) { return ToVariant(l); }
  static float LimitFromJson(QJsonValue const& v) { return FromJson(v); }
  static QJsonValue LimitToJson(float l) { return ValueToJson(l); }
};

struct VarsBoolTraits : VarsNumericTraits<bool, bool> {
  using Item = CLASS_VARS_ITEM_BOOL;
  static char const* TypeWord() { return "Bool"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_BOOL"; }
  static constexpr unsigned short itemSize = 1;
  static bool Load(bool s) { return s; }
  static bool Store(bool v) { return v; }
  static bool FromJson(QJsonValue const& v) { return v.toBool(false); }
  static bool StorageFromJson(QJsonValue const& v) { return v.toBool(false); }
  static QJsonValue ValueToJson(bool v) { return QJsonValue(v); }
  static QVariant ToVariant(bool v) { return QVariant(v); }
  static bool FromVariant(QVariant const& v) { return v.toBool(); }
  // A boolean, or the number 0 or 1.
  static bool FromFileValue(QVariant const& v, bool* value)
  {
    if (v.userType() != QMetaType::Bool)
      return VarsConvert::WholeNumberOf(v, value);
    *value = v.toBool();
    return true;
  }
  static bool ErrorValue() { return false; }
  static bool BadListValue() { return false; }
  static QVariant BadListVariant() { return QVariant(false); }
  static QVariant LimitToVariant(bool l) { return ToVariant(l); }
  static bool LimitFromJson(QJsonValue const& v) { return FromJson(v); }
  static QJsonValue LimitToJson(bool l) { return ValueToJson(l); }
};

struct VarsStringTraits {
  using Item = CLASS_VARS_ITEM_STRING;
  using Value = QString;
  using Arg = QString const&;
  using Limit = QChar;
  using Storage = QString;
  using DefaultProbe = QString const*;
  static constexpr bool isText = true;
  static constexpr bool isWholeNumber = false;
  static constexpr bool unchangedReportsStored = true;
  static constexpr bool writeHasOldValue = false;
  static char const* TypeWord() { return "String"; }
  static char const* ItemClassName() { return "CLASS_VARS_ITEM_STRING"; }
  static QString Load(QString const& s) { return s; }
  static QString const& Store(QString const& v) { return v; }
  static QString FromJson(QJsonValue const& v) { return v.toString(); }
  static QString StorageFromJson(QJsonValue const& v) { return v.toString(); }
  static QJsonValue StorageToJson(QString const& s) { return QJsonValue(s); }
  static QJsonValue ValueToJson(QString const& v) { return QJsonValue(v); }
  static QVariant ToVariant(QString const& v) { return QVariant(v); }
  // The value's bytes (UTF-8 for a text) read as text up to the first NUL byte.
  static QString FromVariant(QVariant const& v);
  // Every text is one; its length and characters are the variable's bounds.
  static bool FromFileValue(QVariant const& v, QString* value)
  {
    *value = FromVariant(v);
    return true;
  }
  static QString PastEndValue() { return QString(); }
  static QString FillFromMin(QChar min) { return QString(min); }
  static QString NoCacheFallback(QChar) { return QString(); }
  static QString ConversionRefusedDefault(QChar) { return QString(); }
  // A failed element read gives an empty text; a refused index list a null one.
  static QString ErrorValue() { return QStringLiteral(""); }
  static QString BadListValue() { return QString(); }
  static QVariant BadListVariant() { return QVariant(QStringLiteral("")); }
  static bool Equal(QString const& a, QString const& b) { return a == b; }
  static QVariant LimitToVariant(QChar l) { return QVariant(l); }
  // Written as a one-character text; read back from that text or from a character code.
  static QChar LimitFromJson(QJsonValue const& v);
  static QJsonValue LimitToJson(QChar l) { return QJsonValue(QString(l)); }
};
