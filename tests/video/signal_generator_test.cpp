// The signal generator: check codes, table rows, CVT and detailed timings, and requests
// outside its range that must end with a check code rather than loop or divide by zero.

#include "video/cvt.h"
#include "video/signal_generator.h"
#include "video/smpte_table.h"

#include "support/trace_capture.h"

#include <gtest/gtest.h>

#include <cstring>

using SignalGenerator::CLASS_SIGNAL_GENERATOR;

namespace
{
_SIGNAL_INFO Cvt(unsigned int width, unsigned int height, unsigned int rate, bool reduced)
{
  _SIGNAL_INFO info{};
  info.signalType = 1;
  info.computerKind = 0;
  info.hActive = width;
  info.vActive = height;
  info.verticalFreq = rate;
  info.reduced = reduced;
  return info;
}
} // namespace

TEST(SignalGenerator, CheckCodesInTheirOrder)
{
  struct Case {
    unsigned int clock, lineRate, totalPixels, expected;
  } const cases[] = {
      {700000000, 67500, 500, 2}, // the clock test comes first
      {660000001, 67500, 2200, 2}, {660000000, 67500, 2200, 1}, {13499999, 15000, 858, 3},
      {13500000, 160001, 858, 4},  {148500000, 67500, 639, 5},  {148500000, 160000, 640, 1},
  };
  CLASS_SIGNAL_GENERATOR generator;
  for (Case const& c : cases) {
    _FORMAT_PARAMETERS p = FormatParametersReset();
    p.pixelClockFreq = c.clock;
    p.horizontalFreq = c.lineRate;
    p.totalPixelsPerLine = static_cast<unsigned short>(c.totalPixels);
    EXPECT_EQ(generator.CheckFormatParameters(p), c.expected) << c.clock << " " << c.lineRate << " " << c.totalPixels;
  }
}

TEST(SignalGenerator, ATableRow)
{
  CLASS_SIGNAL_GENERATOR generator;
  _SIGNAL_INFO info{};
  info.signalType = 0;
  info.smpteFormat = 31;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 1u);
  EXPECT_EQ(std::memcmp(&generator.GetFormatParameters(), &SMPTEFormatList[31], sizeof(_FORMAT_PARAMETERS)), 0);

  // A row beyond the table is not read: the record stays reset, and its check says so.
  info.smpteFormat = 60;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 3u);
  EXPECT_STREQ(generator.GetFormatParameters().name, "NONE");
}

TEST(SignalGenerator, UnknownSignalTypesAndKinds)
{
  CLASS_SIGNAL_GENERATOR generator;
  TraceCapture traces;
  _SIGNAL_INFO info{};
  info.signalType = 2;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 1u);
  EXPECT_TRUE(traces.hasError("The signal type is not recognized"));
  EXPECT_NE(traces.errors().value(0).indexOf("CheckComputerDataValidity() Line "), -1);
  info.signalType = 1;
  info.computerKind = 2;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 1u);
  EXPECT_STREQ(generator.GetFormatParameters().name, "NONE");
}

TEST(SignalGenerator, CvtTimings)
{
  CLASS_SIGNAL_GENERATOR generator;
  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(1920, 1080, 60000, false)), 1u);
  _FORMAT_PARAMETERS const& p = generator.GetFormatParameters();
  EXPECT_STREQ(p.name, "1920x1080@60.00");
  EXPECT_EQ(p.verticalFreq, 60000u) << "the exact clock keeps the requested rate";
  EXPECT_EQ(p.pixelClockFreq, 2576u * 1120u * 60u);
  EXPECT_EQ(p.formatStandard, FORMAT_STANDARD_CVT);

  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(1920, 1200, 59950, true)), 1u);
  EXPECT_STREQ(generator.GetFormatParameters().name, "1920x1200@59.95");
  EXPECT_EQ(generator.GetFormatParameters().totalPixelsPerLine, 2080);

  // Too high a clock for the generator: the record is filled all the same.
  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(3840, 2160, 75000, false)), 2u);
  EXPECT_EQ(generator.GetFormatParameters().hActivePixPerLine, 3840);
}

TEST(SignalGenerator, ASmallStandardTimingGetsMarginsUntilItFits)
{
  CLASS_SIGNAL_GENERATOR generator;
  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(320, 240, 60000, false)), 1u);
  _FORMAT_PARAMETERS const& p = generator.GetFormatParameters();
  EXPECT_EQ(p.hActivePixPerLine, 320) << "the margins are blanking, not picture";
  EXPECT_GE(p.totalPixelsPerLine, 640);
  EXPECT_GE(p.pixelClockFreq, 13500000u);
  EXPECT_STREQ(p.name, "320x240@60.00");
  // Reduced blanking gets no margins.
  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(320, 240, 60000, true)), 3u);
}

// The margins grow for as long as the check asks for them and the margin and the totals fit
// their fields: a tiny timing needs many times its own width on each side.
TEST(SignalGenerator, MarginsGrowUntilTheTimingFitsOrOutgrowsTheRecord)
{
  CLASS_SIGNAL_GENERATOR generator;
  ASSERT_EQ(generator.CheckComputerDataValidity(Cvt(32, 24, 60000, false)), 1u);
  _FORMAT_PARAMETERS const generated = generator.GetFormatParameters();
  // It is the timing of margin 7500, the first step that passes the check.
  _CVT_CONFIG_DATA config{32, 24, 60000, 7500, false, false, true};
  _FORMAT_PARAMETERS computed{};
  ASSERT_EQ(CVTGetFormatParameters(&config, &computed), CVT_COMPUTED);
  EXPECT_EQ(generated.totalPixelsPerLine, computed.totalPixelsPerLine);
  EXPECT_EQ(generated.totalLines, computed.totalLines);
  EXPECT_EQ(generated.pixelClockFreq, computed.pixelClockFreq);
  EXPECT_EQ(generated.hActivePixPerLine, 32);
  config.margin = 7400;
  ASSERT_EQ(CVTGetFormatParameters(&config, &computed), CVT_COMPUTED);
  EXPECT_NE(generator.CheckFormatParameters(computed), 1u);

  // A timing still too slow when its margins no longer fit the record keeps the last
  // timing computed and its check code.
  EXPECT_EQ(generator.CheckComputerDataValidity(Cvt(8000, 100, 10, false)), 3u);
  EXPECT_GT(generator.GetFormatParameters().totalPixelsPerLine, 60000);
}

TEST(SignalGenerator, RequestsOutsideTheRangeEndWithACheckCode)
{
  struct Case {
    char const* name;
    _SIGNAL_INFO info;
    unsigned int expected;
  } const cases[] = {
      {"no width", Cvt(0, 480, 60000, false), 5},
      {"7 pixels", Cvt(7, 480, 60000, false), 5},
      {"no rate", Cvt(640, 480, 0, false), 3},
      {"no lines", Cvt(640, 0, 60000, true), 3},
      {"a rate too slow for any margin", Cvt(8, 1, 1, false), 3},
      {"too fast for its blanking", Cvt(640, 480, 5000000, false), 4},
      {"wider than the record", Cvt(70000, 480, 60000, false), 2},
  };
  CLASS_SIGNAL_GENERATOR generator;
  for (Case const& c : cases)
    EXPECT_EQ(generator.CheckComputerDataValidity(c.info), c.expected) << c.name;
}

TEST(SignalGenerator, ADetailedTiming)
{
  _SIGNAL_INFO info{};
  info.signalType = 1;
  info.computerKind = 1;
  info.verticalFreq = 60000;
  info.hActive = 1920;
  info.hFrontPorch = 88;
  info.hBackPorch = 148;
  info.hSync = 44;
  info.hSyncPol = true;
  info.vActive = 1080;
  info.vFrontPorch = 4;
  info.vBackPorch = 36;
  info.vSync = 5;
  info.vSyncPol = false;
  CLASS_SIGNAL_GENERATOR generator;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 1u);
  _FORMAT_PARAMETERS const& p = generator.GetFormatParameters();
  EXPECT_EQ(p.totalPixelsPerLine, 2200);
  EXPECT_EQ(p.totalLines, 1125);
  EXPECT_EQ(p.pixelClockFreq, 148500000u);
  EXPECT_EQ(p.horizontalFreq, 67500u);
  EXPECT_EQ(p.hSyncPol, 1);
  EXPECT_EQ(p.vSyncPol, 0);
  EXPECT_EQ(p.formatType, FORMAT_TYPE_COMPUTER);
  EXPECT_EQ(p.scanType, FORMAT_SCAN_TYPE_PROGRESSIVE);
  EXPECT_EQ(p.formatStandard, FORMAT_STANDARD_NONE) << "kept from the reset";
  EXPECT_EQ(p.aspectRatio, FORMAT_ASP_RATIO_NONE);
  EXPECT_STREQ(p.name, "1920x1080@60.00");

  // Totals wider than the record's fields would leave a cut timing that looks valid.
  info.hFrontPorch = 65000;
  EXPECT_EQ(generator.CheckComputerDataValidity(info), 2u);
}
