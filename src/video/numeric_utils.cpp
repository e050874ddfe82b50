/*
 * Helpers that write hexadecimal and decimal text, fill buffers with repeated values, clamp
 * additions, round and fix floats, and scale by ratios without overflow. The text writers mostly
 * return the end of what they wrote, so several calls can append to one buffer in turn.
 */
#include "video/numeric_utils.h"

#include <cmath>
#include <cstring>

unsigned char UtilsHex2Int(char digit)
{
  // A character that is not a hex digit gives 0, the same as '0'.
  if (digit >= '0' && digit <= '9')
    return static_cast<unsigned char>(digit - '0');
  if (digit >= 'a' && digit <= 'f')
    return static_cast<unsigned char>(digit - 'a' + 10);
  if (digit >= 'A' && digit <= 'F')
    return static_cast<unsigned char>(digit - 'A' + 10);
  return 0;
}

char UtilsChar2Hex(unsigned char value)
{
  // Only the low nibble counts, so 0x3C gives 'C'.
  return "0123456789ABCDEF"[value & 0x0F];
}

namespace
{
char* HexDigits(std::uint32_t value, int digits, char* out)
{
  // Writes the most significant nibble first, so UtilsWord2Hex(0x1A2) writes "01A2". The buffer
  // needs digits + 1 bytes.
  for (int i = digits - 1; i >= 0; --i)
    *out++ = UtilsChar2Hex(static_cast<unsigned char>(value >> (4 * i)));
  *out = '\0';
  return out;
}
} // namespace

char* UtilsByte2Hex(std::uint8_t value, char* out)
{
  return HexDigits(value, 2, out);
}

char* UtilsWord2Hex(std::uint16_t value, char* out)
{
  return HexDigits(value, 4, out);
}

char* UtilsDWord2Hex(std::uint32_t value, char* out)
{
  return HexDigits(value, 8, out);
}

unsigned int UtilsTab2Hex(std::uint8_t const* in, char* out, unsigned int count)
{
  *out = '\0';
  for (unsigned int i = 0; i < count; ++i)
    out = UtilsByte2Hex(in[i], out);
  // Returns the byte count rather than the characters written (2 x count); a count of 0 leaves an
  // empty text.
  return count;
}

char* UtilsDWordToStr(std::uint32_t value, char* out, unsigned int width)
{
  char digits[11];
  int length = 0;
  // The do-while still writes "0" for 0. Digits come least significant first, at most 10 of them
  // for 4294967295.
  do {
    digits[length++] = static_cast<char>('0' + value % 10u);
    value /= 10u;
  } while (value != 0);
  char* cursor = out;
  // Pads on the left: 42 at width 5 becomes "   42". Unlike its neighbours, this function returns
  // the start of the text.
  for (unsigned int pad = static_cast<unsigned int>(length); pad < width; ++pad)
    *cursor++ = ' ';
  while (length > 0)
    *cursor++ = digits[--length];
  *cursor = '\0';
  return out;
}

char* UtilsWord2Str(std::uint16_t value, char* out)
{
  UtilsDWordToStr(value, out, 0);
  return out + std::strlen(out);
}

char* UtilsIntToStr(std::int16_t value, char* out, bool isSigned, bool bracketZero)
{
  if (isSigned && value < 0) {
    *out++ = '-';
    // Negates through int so that -32768 becomes 32768 and fits the unsigned word.
    return UtilsWord2Str(static_cast<std::uint16_t>(-static_cast<int>(value)), out);
  }
  if (value == 0 && bracketZero) {
    std::memcpy(out, "<0>", 4);
    return out + 3;
  }
  return UtilsWord2Str(static_cast<std::uint16_t>(value), out);
}

// Copies at most max characters and then writes the NUL, so dst needs max + 1 bytes.
char* UtilsStrConcat(char const* src, char* dst, unsigned int max)
{
  unsigned int i = 0;
  for (; i < max && src[i] != '\0'; ++i)
    dst[i] = src[i];
  dst[i] = '\0';
  return dst + i;
}

bool UtilsStrCentered(char const* str, char* dst, unsigned int width)
{
  std::size_t const length = std::strlen(str);
  if (length > width)
    return false;
  // Blanks are written only on the left, with an odd spare going left: "ab" at width 5 becomes "
  // ab". Text longer than width leaves dst untouched.
  std::size_t const blanks = (width - length + 1) / 2;
  std::memset(dst, ' ', blanks);
  std::memcpy(dst + blanks, str, length + 1);
  return true;
}

char* UtilsWordToPercent(std::uint16_t a, std::uint16_t b, char* out)
{
  // Rounds to the nearest percent: 1 of 3 gives (100 + 1) / 3 = 33, written as "33%".
  unsigned int const percent = (a * 100u + b / 2u) / b;
  out = UtilsIntToStr(static_cast<std::int16_t>(static_cast<std::uint16_t>(percent)), out, false, false);
  *out++ = '%';
  *out = '\0';
  return out;
}

void UtilsMemsetByte(void* ptr, std::uint8_t value, unsigned int count)
{
  std::memset(ptr, value, count);
}

void UtilsMemsetWord(void* ptr, std::uint16_t value, unsigned int count)
{
  auto* bytes = static_cast<unsigned char*>(ptr);
  // Copying each element by memcpy needs no alignment of ptr; count is in elements, not bytes.
  for (unsigned int i = 0; i < count; ++i)
    std::memcpy(bytes + i * sizeof value, &value, sizeof value);
}

void UtilsMemsetDWord(void* ptr, std::uint32_t value, unsigned int count)
{
  auto* bytes = static_cast<unsigned char*>(ptr);
  for (unsigned int i = 0; i < count; ++i)
    std::memcpy(bytes + i * sizeof value, &value, sizeof value);
}

std::uint16_t UtilsSwapWord(std::uint16_t value)
{
  // For example, 0x1234 becomes 0x3412.
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

bool UtilsInRangeU(std::uint32_t value, std::uint32_t min, std::uint32_t max)
{
  return min <= value && value <= max;
}

bool UtilsInRangeS(std::int32_t value, std::int32_t min, std::int32_t max)
{
  return min <= value && value <= max;
}

bool UtilsIsOdd(int value)
{
  return (value & 1) != 0;
}

bool UtilsIsEven(int value)
{
  return (value & 1) == 0;
}

std::uint8_t UtilsClampAddByte(std::uint8_t value, std::int16_t delta, std::uint8_t min, std::uint8_t max)
{
  // For example, 250 + 10 with max 255 gives 255, and 5 - 10 with min 0 gives 0.
  auto const sum = static_cast<std::int16_t>(value + delta);
  if (sum < min)
    return min;
  if (sum > max)
    return max;
  return static_cast<std::uint8_t>(sum);
}

std::uint16_t UtilsClampAddWord(std::uint16_t value, std::int16_t delta, std::uint16_t min, std::uint16_t max)
{
  // The sum is a signed 16-bit number: 32768 and above count as negative.
  auto const sum = static_cast<std::int16_t>(static_cast<std::uint16_t>(value + delta));
  if (sum < static_cast<int>(min))
    return min;
  if (sum > static_cast<int>(max))
    return max;
  return static_cast<std::uint16_t>(sum);
}

std::uint32_t UtilsClampAddDWord(std::uint32_t value, std::int32_t delta, std::uint32_t min, std::uint32_t max)
{
  auto const sum = static_cast<std::int32_t>(value + static_cast<std::uint32_t>(delta));
  if (sum < static_cast<std::int32_t>(min))
    return min;
  if (sum > static_cast<std::int32_t>(max))
    return max;
  return static_cast<std::uint32_t>(sum);
}

float UtilsRound(float value)
{
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return std::trunc(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

std::uint32_t UtilsFastFloat32ToFixedReal32(float value, unsigned int n)
{
  float const magnitude = std::fabs(value);
  auto const whole = static_cast<std::uint32_t>(magnitude);
  auto const fraction = static_cast<std::uint32_t>((magnitude - static_cast<float>(whole)) * std::ldexp(1.0f, n));
  // At n = 4, 1.75 gives 1 << 4 | 0.75 x 16 = 28; -1.75 gives the two's complement of 28.
  std::uint32_t const fixed = (whole << n) | fraction;
  return value < 0.0f ? 0u - fixed : fixed;
}

std::uint32_t UtilsAccurateCrossProduct(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
  // Splits a into q x c + r so that a x b / c = q x b + r x b / c. Since r < c, only r x b and q x
  // b must fit: a = 10, b = 7, c = 4 gives 2 x 7 / 4 + 7 x 2 = 17.
  return (a % c) * b / c + b * (a / c);
}

std::int32_t UtilsAccurateSignedCrossProduct(std::int32_t a, std::int32_t b, std::int32_t c)
{
  // Computed wide and cut back to 32 bits: the same result wherever the 32-bit steps do
  // not overflow, and no undefined behaviour where they would.
  std::int64_t const rest = static_cast<std::int64_t>(a % c) * b / c;
  std::int64_t const whole = static_cast<std::int64_t>(b) * (a / c);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rest + whole));
}

std::uint32_t UtilsGetPGDC(std::uint32_t a, std::uint32_t b)
{
  // Euclid's method: gcd(12, 18) steps through (18, 12) and (12, 6) to 6; gcd(0, 0) is 0.
  while (b != 0) {
    std::uint32_t const rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

std::int32_t UtilsGetAbsDiff(std::int32_t a, std::int32_t b)
{
  return a > b ? a - b : b - a;
}

bool UtilsFrequenciesAreClose(std::int32_t f1, std::int32_t f2, std::int32_t ppm)
{
  // The tolerance is f1 x ppm / 10^6, and both bounds are inclusive. For example, 148500000 Hz at
  // 500 ppm allows plus or minus 74250 Hz.
  std::int32_t const tolerance = UtilsAccurateSignedCrossProduct(f1, ppm, 1000000);
  return f1 - tolerance <= f2 && f2 <= f1 + tolerance;
}
