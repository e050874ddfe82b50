/*
 * Converts doubles with bounded truncation and saturating narrowing, reads decimal and
 * whole-number values strictly, and holds the out-of-line float and text traits built on these.
 */
#include "vars/vars_traits.h"

#include <QByteArray>

#include <cmath>
#include <limits>

std::int64_t VarsConvert::TruncateToInt64(double value)
{
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  // 1e19 and NaN both give the lowest value; -2^63 itself passes, being representable.
  if (std::isnan(value) || value >= limit || value < -limit)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

float VarsConvert::NarrowToFloat(double value)
{
  constexpr double highest = std::numeric_limits<float>::max();
  // Infinite inputs pass through; only a finite value past the float maximum saturates, so 1e39
  // gives +infinity.
  if (value > highest && !std::isinf(value))
    return std::numeric_limits<float>::infinity();
  if (value < -highest && !std::isinf(value))
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

QChar VarsConvert::WidenSignedChar(char c)
{
  return QChar(static_cast<ushort>(static_cast<short>(static_cast<signed char>(c))));
}

bool VarsConvert::ShortDecimal(QString const& text, unsigned int* value)
{
  int const size = text.size();
  // Nine digits at most keep the number below 10^9, so the loop cannot overflow.
  if (size < 1 || size > 9)
    return false;
  unsigned int number = 0;
  for (QChar const c : text) {
    ushort const code = c.unicode();
    if (code < '0' || code > '9')
      return false;
    number = number * 10u + (code - '0');
  }
  *value = number;
  return true;
}

unsigned int VarsConvert::ToUInt(QVariant const& value)
{
  unsigned int number = 0;
  if (value.userType() == QMetaType::QString && ShortDecimal(value.toString(), &number))
    return number;
  return value.toUInt();
}

bool VarsConvert::WholeNumberUpTo(QVariant const& value, double highest, double* number)
{
  bool ok = false;
  double const read = value.toDouble(&ok);
  // Also false for a NaN.
  if (!ok || !(read >= 0.0 && read <= highest) || std::floor(read) != read)
    return false;
  *number = read;
  return true;
}

bool VarsFloatTraits::FromFileValue(QVariant const& v, float* value)
{
  bool ok = false;
  double const read = v.toDouble(&ok);
  float const narrowed = VarsConvert::NarrowToFloat(read);
  // Refused when the read fails or narrowing turned a finite value infinite; an infinite input
  // stays infinite.
  if (!ok || (std::isinf(narrowed) && !std::isinf(read)))
    return false;
  *value = narrowed;
  return true;
}

QString VarsStringTraits::FromVariant(QVariant const& v)
{
  QByteArray const bytes = v.toByteArray();
  int const end = bytes.indexOf('\0');
  return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}

QChar VarsStringTraits::LimitFromJson(QJsonValue const& v)
{
  if (v.isString()) {
    QString const text = v.toString();
    return text.isEmpty() ? QChar(0) : text.at(0);
  }
  // A number is a character code, truncated to 16 bits; an empty text gives character 0.
  return QChar(static_cast<ushort>(VarsConvert::TruncateToInt64(v.toDouble(0))));
}
