// The format functions and the small numeric and text helpers of the video library.

#include "video/format_functions.h"
#include "video/numeric_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// 1366x768 is not exactly 16:9 but maps to it. A zero height gives NONE instead of dividing by
// zero, and a square has no entry.
TEST(FormatFunctions, AspectRatioLookups)
{
  struct Case {
    unsigned short width, height;
    _FORMAT_ASP_RATIO expected;
  } const cases[] = {
      {1920, 1080, FORMAT_ASP_RATIO_16_9},  {1280, 1024, FORMAT_ASP_RATIO_5_4},  {1024, 768, FORMAT_ASP_RATIO_4_3},
      {1920, 1200, FORMAT_ASP_RATIO_16_10}, {1366, 768, FORMAT_ASP_RATIO_16_9},  {2520, 1080, FORMAT_ASP_RATIO_21_9},
      {1000, 0, FORMAT_ASP_RATIO_NONE},     {1000, 1000, FORMAT_ASP_RATIO_NONE},
  };
  for (Case const& c : cases)
    EXPECT_EQ(FormatGetAspectRatio(c.width, c.height), c.expected) << c.width << "x" << c.height;

  // Both values match the ratio times 1000 rounded up: 4/3 gives 1333.3, so 1334.
  EXPECT_EQ(FormatGetAspectRatioValue(FORMAT_ASP_RATIO_4_3), 1334u);
  EXPECT_EQ(FormatGetAspectRatioValue(FORMAT_ASP_RATIO_21_9), 2334u);
  EXPECT_EQ(FormatGetAspectRatioNumerator(FORMAT_ASP_RATIO_15_9), 15u);
  EXPECT_EQ(FormatGetAspectRatioDenominator(FORMAT_ASP_RATIO_19_10), 10u);
  EXPECT_EQ(FormatGetAspectRatioValue(FORMAT_ASP_RATIO_NONE), 0u);
  // Outside the enumeration: read as "none", never past the tables.
  EXPECT_EQ(FormatGetAspectRatioValue(static_cast<_FORMAT_ASP_RATIO>(99)), 0u);
}

TEST(FormatFunctions, ClockAndLineRates)
{
  // 50 Hz * 1125 lines * 2640 pixels gives 148500000 progressive. Interlaced scan halves it to
  // 74250000.
  EXPECT_EQ(FormatComputeFreqPixel(50000, 1125, 2640, FORMAT_SCAN_TYPE_INTERLACED), 74250000u);
  EXPECT_EQ(FormatComputeFreqPixel(50000, 1125, 2640, FORMAT_SCAN_TYPE_PROGRESSIVE), 148500000u);
  // 59.94 * 1125 * 2200 = 148351500 exactly, because the mHz rate keeps the fraction.
  EXPECT_EQ(FormatComputeFreqPixel(59940, 1125, 2200, FORMAT_SCAN_TYPE_PROGRESSIVE), 148351500u);
  EXPECT_EQ(FormatComputeFreqLine(60000, 1125, FORMAT_SCAN_TYPE_PROGRESSIVE), 67500u);
  // 50 * 1125 / 2 = 28125, so a segmented frame halves the line rate like interlaced scan.
  EXPECT_EQ(FormatComputeFreqLine(50000, 1125, FORMAT_SCAN_TYPE_SEGMENTED_FRAME), 28125u);
  EXPECT_FALSE(FormatIsInterlaced(FORMAT_SCAN_TYPE_PROGRESSIVE));
  // Each of these four reports interlaced, NONE included.
  for (auto scan : {FORMAT_SCAN_TYPE_INTERLACED, FORMAT_SCAN_TYPE_INTERLACED_ALT, FORMAT_SCAN_TYPE_SEGMENTED_FRAME,
                    FORMAT_SCAN_TYPE_NONE})
    EXPECT_TRUE(FormatIsInterlaced(scan)) << scan;
}

// Each boundary sits at the midpoint of two neighbouring rates, and the midpoint goes to the
// higher one. For example, 59970 lies halfway between 59940 and 60000 and gives 9. Rates past the
// last entry stay at 15.
TEST(FormatFunctions, ClosestStandardRate)
{
  struct Case {
    unsigned int rate;
    T_FORMAT_FIELDRATE expected;
  } const cases[] = {
      {0, 0},     {23976, 0}, {23987, 0}, {23988, 1},   {29984, 3},   {29985, 4},   {59940, 8},
      {59969, 8}, {59970, 9}, {60000, 9}, {119939, 14}, {119940, 15}, {500000, 15},
  };
  for (Case const& c : cases)
    EXPECT_EQ(FormatGetClosestNormalizeRate(c.rate), c.expected) << c.rate;
  EXPECT_EQ(FormatFieldRateName2Value(8), 59940u);
  // Indices past the table give 0.
  EXPECT_EQ(FormatFieldRateName2Value(16), 0u);
  EXPECT_EQ(FormatFieldRateName2Value(17), 0u);
}

TEST(FormatFunctions, ReRatingToAMeasuredFrequency)
{
  _FORMAT_PARAMETERS p = FormatParametersReset();
  p.totalLines = 1125;
  p.totalPixelsPerLine = 2200;
  p.scanType = FORMAT_SCAN_TYPE_PROGRESSIVE;
  // 59.94 * 1125 = 67432.5 is truncated to 67432. The returned clock is built from that truncated
  // line rate, not from 59940 directly.
  EXPECT_EQ(FormatAdaptParamsToRealFreqV(&p, 59940), 2200u * 67432u);
  EXPECT_EQ(p.horizontalFreq, 67432u);
  EXPECT_EQ(p.verticalFreq, 59940u);
  p.scanType = FORMAT_SCAN_TYPE_INTERLACED;
  FormatAdaptParamsToRealFreqV(&p, 50000);
  // 50 * 1125 / 2 = 28125 for interlaced scan.
  EXPECT_EQ(p.horizontalFreq, 28125u);
  // The clock is the given line rate times the line length, 45000 * 2200, and the field rate is
  // taken as given.
  FormatAdaptParamsToRealFreqHV(&p, 45000, 60000);
  EXPECT_EQ(p.pixelClockFreq, 45000u * 2200u);
  EXPECT_EQ(p.verticalFreq, 60000u);
}

TEST(NumericUtils, HexadecimalAndDecimalTexts)
{
  char out[32];
  EXPECT_EQ(UtilsHex2Int('a'), 10);
  EXPECT_EQ(UtilsHex2Int('F'), 15);
  EXPECT_EQ(UtilsHex2Int('7'), 7);
  // A non-hex character gives 0, the same as '0'.
  EXPECT_EQ(UtilsHex2Int('g'), 0);
  EXPECT_EQ(UtilsChar2Hex(11), 'B');

  // The output is uppercase and zero-padded to four digits. The returned pointer is the
  // terminator.
  char* end = UtilsWord2Hex(0x0A5F, out);
  EXPECT_STREQ(out, "0A5F");
  EXPECT_EQ(end, out + 4);
  UtilsByte2Hex(0x0F, out);
  EXPECT_STREQ(out, "0F");
  UtilsDWord2Hex(0xDEADBEEF, out);
  EXPECT_STREQ(out, "DEADBEEF");
  std::uint8_t const bytes[] = {0x01, 0xAB, 0xFF};
  // Two characters are written per byte. A count of 0 still writes the terminator.
  EXPECT_EQ(UtilsTab2Hex(bytes, out, 3), 3u);
  EXPECT_STREQ(out, "01ABFF");
  EXPECT_EQ(UtilsTab2Hex(bytes, out, 0), 0u);
  EXPECT_STREQ(out, "");

  // Right-justified with spaces to width 5. A wider number is not cut, as 123456 in width 3 shows.
  EXPECT_EQ(UtilsDWordToStr(42, out, 5), out);
  EXPECT_STREQ(out, "   42");
  UtilsDWordToStr(123456, out, 3);
  EXPECT_STREQ(out, "123456");
  UtilsDWordToStr(0, out, 0);
  EXPECT_STREQ(out, "0");
  end = UtilsWord2Str(65535, out);
  EXPECT_STREQ(out, "65535");
  EXPECT_EQ(end, out + 5);

  // 0 with both flags set is bracketed. With the third argument false, -1 is printed as unsigned
  // 16-bit, 65535.
  UtilsIntToStr(0, out, true, true);
  EXPECT_STREQ(out, "<0>");
  UtilsIntToStr(-5, out, true, false);
  EXPECT_STREQ(out, "-5");
  UtilsIntToStr(-1, out, false, false);
  EXPECT_STREQ(out, "65535");
  // 1/3 truncates to 33%.
  end = UtilsWordToPercent(1, 3, out);
  EXPECT_STREQ(out, "33%");
  EXPECT_EQ(*end, '\0');
}

TEST(NumericUtils, TextCopies)
{
  char out[32];
  // At most 3 characters are copied, and the end pointer lands on the terminator.
  char* end = UtilsStrConcat("abcdef", out, 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(end, out + 3);
  UtilsStrConcat("abcdef", out, 0);
  EXPECT_STREQ(out, "");
  // Length 3 in width 8 gets 3 leading spaces and no trailing ones. Text too long for the width
  // returns false and leaves the buffer untouched.
  EXPECT_TRUE(UtilsStrCentered("abc", out, 8));
  EXPECT_STREQ(out, "   abc");
  std::strcpy(out, "kept");
  EXPECT_FALSE(UtilsStrCentered("too long", out, 3));
  EXPECT_STREQ(out, "kept");
}

TEST(NumericUtils, Arithmetic)
{
  EXPECT_EQ(UtilsSwapWord(0x1234), 0x3412);
  EXPECT_TRUE(UtilsInRangeU(5, 5, 6));
  EXPECT_FALSE(UtilsInRangeU(7, 5, 6));
  EXPECT_TRUE(UtilsInRangeS(-3, -3, 0));
  EXPECT_TRUE(UtilsIsOdd(-1));
  EXPECT_TRUE(UtilsIsEven(4));
  // 250 + 10 = 260 is clamped to the maximum 255, and 5 - 10 = -5 is clamped to the minimum 2.
  EXPECT_EQ(UtilsClampAddByte(250, 10, 0, 255), 255);
  EXPECT_EQ(UtilsClampAddByte(5, -10, 2, 200), 2);
  EXPECT_EQ(UtilsClampAddWord(32760, 10, 0, 65535), 0) << "a sum of 32768 or more counts as negative";
  EXPECT_EQ(UtilsClampAddWord(100, 50, 0, 120), 120);
  EXPECT_EQ(UtilsClampAddDWord(10, -20, 0, 100), 0u);
  EXPECT_EQ(UtilsClampAddDWord(10, 20, 0, 100), 30u);
  // Halves round away from zero.
  EXPECT_EQ(UtilsRound(-1.5f), -2.0f);
  EXPECT_EQ(UtilsRound(2.5f), 3.0f);
  EXPECT_EQ(UtilsRound(-0.4f), 0.0f);
  // 1.5 * 2^8 = 384 = 0x180. A negative value gives the two's complement.
  EXPECT_EQ(UtilsFastFloat32ToFixedReal32(1.5f, 8), 0x180u);
  EXPECT_EQ(UtilsFastFloat32ToFixedReal32(-1.5f, 8), 0u - 0x180u);
  // 4000000000 * 3 overflows 32 bits, yet the result 3000000000 is exact. -10.5 truncates toward
  // zero to -10.
  EXPECT_EQ(UtilsAccurateCrossProduct(4000000000u, 3u, 4u), 3000000000u);
  EXPECT_EQ(UtilsAccurateSignedCrossProduct(-7, 3, 2), -10);
  // A zero argument gives the other number, and two zeros give 0.
  EXPECT_EQ(UtilsGetPGDC(1920, 1080), 120u);
  EXPECT_EQ(UtilsGetPGDC(0, 7), 7u);
  EXPECT_EQ(UtilsGetPGDC(0, 0), 0u);
  EXPECT_EQ(UtilsGetAbsDiff(-5, 5), 10);
  // At this magnitude, a difference of 100 in either direction passes and 101 fails.
  EXPECT_TRUE(UtilsFrequenciesAreClose(1000000, 1000100, 100));
  EXPECT_FALSE(UtilsFrequenciesAreClose(1000000, 1000101, 100));
  EXPECT_TRUE(UtilsFrequenciesAreClose(1000000, 999900, 100));

  std::uint16_t words[3] = {};
  // Only the first count words are written, and a count of 0 writes nothing.
  UtilsMemsetWord(words, 0xBEEF, 2);
  EXPECT_EQ(words[1], 0xBEEF);
  EXPECT_EQ(words[2], 0);
  std::uint32_t dwords[2] = {};
  UtilsMemsetDWord(dwords, 7, 0);
  EXPECT_EQ(dwords[0], 0u);
}
