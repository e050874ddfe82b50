// CVT timings: the common modes against the VESA formula (and against Debian's cvt tool
// when it is installed), the library's own choices, the recognition of a measured CVT
// timing, and the configurations the method cannot compute.

#include "video/cvt.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace
{

// One timing in the terms of a modeline.
struct Timing {
  int hActive, hTotal, hSync, hFront, hBack;
  int vActive, vTotal, vSync, vFront, vBack;
  int clockKHz;
};

Timing FromRecord(_FORMAT_PARAMETERS const& p)
{
  return {p.hActivePixPerLine,
          p.totalPixelsPerLine,
          p.hSync,
          p.hFrontPorch,
          p.hBackPorch,
          p.vActiveLinesOdd,
          p.totalLines,
          p.vSync,
          p.vFrontPorchOdd,
          p.vBackPorchOdd,
          static_cast<int>(p.pixelClockFreq / 1000u)};
}

_FORMAT_PARAMETERS Compute(int width, int height, int hz, bool reduced, bool exactClock = false)
{
  _CVT_CONFIG_DATA const config{static_cast<unsigned short>(width),
                                static_cast<unsigned short>(height),
                                static_cast<unsigned int>(hz) * 1000u,
                                0,
                                reduced,
                                false,
                                exactClock};
  _FORMAT_PARAMETERS p = FormatParametersReset();
  EXPECT_EQ(CVTGetFormatParameters(&config, &p), CVT_COMPUTED) << width << "x" << height << "@" << hz;
  return p;
}

// The VESA formula in floating point, written from the standard's own worksheet: periods
// in microseconds, the clock rounded down to a 250 kHz step. The vertical sync width comes
// from the exact aspect ratio (10 lines for a ratio the standard does not name). The
// standard's minimum vertical back porch is 6 lines.
Timing Vesa(int width, int height, double hz, bool reduced, int minVBackPorch, int vSyncOverride = 0)
{
  Timing t{};
  t.hActive = width - width % 8;
  t.vActive = height;
  t.vFront = 3;
  if (height % 3 == 0 && height * 4 / 3 == t.hActive)
    t.vSync = 4;
  else if (height % 9 == 0 && height * 16 / 9 == t.hActive)
    t.vSync = 5;
  else if (height % 10 == 0 && height * 16 / 10 == t.hActive)
    t.vSync = 6;
  else if ((height % 4 == 0 && height * 5 / 4 == t.hActive) || (height % 9 == 0 && height * 15 / 9 == t.hActive))
    t.vSync = 7;
  else
    t.vSync = 10;
  if (vSyncOverride != 0)
    t.vSync = vSyncOverride;
  double period = 0;
  if (!reduced) {
    period = (1000000.0 / hz - 550.0) / (height + 3);
    int const syncAndBackPorch = std::max(static_cast<int>(550.0 / period) + 1, t.vSync + minVBackPorch);
    t.vBack = syncAndBackPorch - t.vSync;
    t.vTotal = height + syncAndBackPorch + 3;
    double const duty = std::max(30.0 - 300.0 * period / 1000.0, 20.0);
    int hBlank = static_cast<int>(t.hActive * duty / (100.0 - duty));
    hBlank -= hBlank % 16;
    t.hTotal = t.hActive + hBlank;
    t.hSync = t.hTotal * 8 / 100 / 8 * 8;
    t.hBack = hBlank / 2;
    t.hFront = hBlank / 2 - t.hSync;
  } else {
    period = (1000000.0 / hz - 460.0) / height;
    int const blanking = std::max(static_cast<int>(460.0 / period) + 1, 3 + t.vSync + minVBackPorch);
    t.vTotal = height + blanking;
    t.vBack = blanking - 3 - t.vSync;
    t.hTotal = t.hActive + 160;
    t.hSync = 32;
    t.hFront = 48;
    t.hBack = 80;
  }
  int const clock = static_cast<int>(t.hTotal * 1000.0 / period);
  t.clockKHz = clock - clock % 250;
  return t;
}

void ExpectSameTiming(Timing const& ours, Timing const& vesa)
{
  EXPECT_EQ(ours.hActive, vesa.hActive);
  EXPECT_EQ(ours.hTotal, vesa.hTotal);
  EXPECT_EQ(ours.hSync, vesa.hSync);
  EXPECT_EQ(ours.hFront, vesa.hFront);
  EXPECT_EQ(ours.hBack, vesa.hBack);
  EXPECT_EQ(ours.vActive, vesa.vActive);
  EXPECT_EQ(ours.vTotal, vesa.vTotal);
  EXPECT_EQ(ours.vFront, vesa.vFront);
  EXPECT_EQ(ours.vSync, vesa.vSync);
  EXPECT_EQ(ours.vBack, vesa.vBack);
  EXPECT_LE(std::abs(ours.clockKHz - vesa.clockKHz), 250);
}

struct Mode {
  int width, height;
};
Mode const kModes[] = {{640, 480},  {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
                       {1366, 768}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
int const kRates[] = {50, 60, 75};

// Where this library differs from the standard on purpose, for the modes above:
// - 1366 pixels: the width goes down to the 8-pixel cell, 1360 (the cvt tool rounds it up
//   to 1368), and the vertical sync is 5 lines because the nearest aspect ratio, 16:9,
//   decides it; the standard gives 10 lines to a ratio it does not name exactly. The
//   back porch follows from the sync width, so at 50 Hz in the reduced form, where the
//   minimum porch binds, the total is one line shorter than the standard's too.
// - The minimum vertical back porch is 7 lines in both forms (the reduced form of the
//   standard allows 6); it binds for none of these modes.
int OwnVSync(Mode const& mode)
{
  return mode.width == 1366 ? 5 : 0;
}

} // namespace

TEST(Cvt, CommonModesFollowTheVesaFormula)
{
  QStringList boundByTheBackPorch;
  for (bool reduced : {false, true})
    for (int hz : kRates)
      for (Mode const& mode : kModes) {
        QString const name =
            QStringLiteral("%1x%2@%3%4").arg(mode.width).arg(mode.height).arg(hz).arg(reduced ? " RB" : "");
        SCOPED_TRACE(name.toStdString());
        _FORMAT_PARAMETERS const p = Compute(mode.width, mode.height, hz, reduced);
        Timing const vesa = Vesa(mode.width, mode.height, hz, reduced, 6, OwnVSync(mode));
        Timing const withOurPorch = Vesa(mode.width, mode.height, hz, reduced, 7, OwnVSync(mode));
        if (vesa.vTotal != withOurPorch.vTotal)
          boundByTheBackPorch << name;
        ExpectSameTiming(FromRecord(p), withOurPorch);
        EXPECT_EQ(p.hSyncPol, reduced ? 1 : 0);
        EXPECT_EQ(p.vSyncPol, reduced ? 0 : 1);
        EXPECT_EQ(p.pixelClockFreq % 250000u, 0u);
        EXPECT_TRUE(CVTFormatIsCompatible(&p));
        EXPECT_EQ(CVTFormatIsReduced(&p), reduced);
      }
  // The only modes where the 7-line minimum back porch binds: one line more than the
  // standard's reduced form, in total and in back porch; everything else is equal.
  EXPECT_EQ(boundByTheBackPorch, QStringList({"640x480@50 RB"}));
}

// Debian's cvt tool (package xcvt) prints the standard's modelines: standard blanking at
// every rate, reduced blanking at 60 Hz only.
TEST(Cvt, CommonModesAgreeWithTheCvtTool)
{
  QString const tool = QStandardPaths::findExecutable(QStringLiteral("cvt"));
  if (tool.isEmpty())
    GTEST_SKIP() << "the cvt tool (Debian package xcvt) is not installed";
  for (bool reduced : {false, true})
    for (int hz : kRates) {
      if (reduced && hz != 60)
        continue;
      for (Mode const& mode : kModes) {
        SCOPED_TRACE(testing::Message() << mode.width << "x" << mode.height << "@" << hz << (reduced ? " RB" : ""));
        QStringList arguments;
        if (reduced)
          arguments << QStringLiteral("-r");
        arguments << QString::number(mode.width) << QString::number(mode.height) << QString::number(hz);
        QProcess process;
        process.start(tool, arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        QString const output = QString::fromLatin1(process.readAllStandardOutput());
        QString modeline;
        for (QString const& line : output.split('\n'))
          if (line.startsWith(QLatin1String("Modeline")))
            modeline = line;
        QStringList const f = modeline.simplified().split(' ');
        ASSERT_GE(f.size(), 11) << output.toStdString();
        // clock hdisp hsyncstart hsyncend htotal vdisp vsyncstart vsyncend vtotal
        int const hDisplay = f[3].toInt(), hSyncStart = f[4].toInt(), hSyncEnd = f[5].toInt();
        int const hTotal = f[6].toInt(), vDisplay = f[7].toInt(), vSyncStart = f[8].toInt();
        int const vSyncEnd = f[9].toInt(), vTotal = f[10].toInt();
        Timing fromTool{hDisplay,
                        hTotal,
                        hSyncEnd - hSyncStart,
                        hSyncStart - hDisplay,
                        hTotal - hSyncEnd,
                        vDisplay,
                        vTotal,
                        vSyncEnd - vSyncStart,
                        vSyncStart - vDisplay,
                        vTotal - vSyncEnd,
                        static_cast<int>(std::lround(f[2].toDouble() * 1000.0))};
        // The tool moves a sync start that already lies on a cell boundary one cell later,
        // so its sync is 8 pixels shorter whenever 8 % of the total is a whole number of
        // cells; the standard's worksheet rounds the sync width down, as this library does.
        if (!reduced && fromTool.hTotal * 8 / 100 % 8 == 0) {
          fromTool.hSync += 8;
          fromTool.hFront -= 8;
        }
        _FORMAT_PARAMETERS const p = Compute(mode.width, mode.height, hz, reduced);
        if (OwnVSync(mode) != 0) {
          EXPECT_EQ(fromTool.hActive, 1368);
          EXPECT_EQ(p.hActivePixPerLine, 1360);
          EXPECT_EQ(p.vSync, 5);
          EXPECT_EQ(fromTool.vSync, 10);
          EXPECT_EQ(p.totalLines, fromTool.vTotal);
          continue;
        }
        ExpectSameTiming(FromRecord(p), fromTool);
      }
    }
}

TEST(Cvt, ReducedBlanking1080p60)
{
  _FORMAT_PARAMETERS const p = Compute(1920, 1080, 60, true);
  EXPECT_EQ(p.totalPixelsPerLine, 2080);
  EXPECT_EQ(p.hSync, 32);
  EXPECT_EQ(p.hFrontPorch, 48);
  EXPECT_EQ(p.hBackPorch, 80);
  EXPECT_EQ(p.vSync, 5);
  EXPECT_EQ(p.vFrontPorchOdd, 3);
  EXPECT_EQ(p.hSyncPol, 1);
  EXPECT_EQ(p.vSyncPol, 0);
  EXPECT_STREQ(p.name, "1920x1080 CVT");
  EXPECT_EQ(p.formatStandard, FORMAT_STANDARD_CVT);
  EXPECT_EQ(p.formatEnum, 255);
  EXPECT_EQ(p.formatType, FORMAT_TYPE_COMPUTER);
  EXPECT_EQ(p.aspectRatio, FORMAT_ASP_RATIO_16_9);
  EXPECT_EQ(p.pixelRepeatCoeff, 1);
  EXPECT_EQ(p.pixelClockFreq, 138500000u);
  EXPECT_EQ(p.horizontalFreq, 66587u); // 138.5 MHz / 2080, rounded
  EXPECT_EQ(p.verticalFreq, 59934u);
}

TEST(Cvt, AWidthOf1366IsTakenAs1360InBothForms)
{
  EXPECT_EQ(Compute(1366, 768, 60, false).hActivePixPerLine, 1360);
  EXPECT_EQ(Compute(1366, 768, 60, true).hActivePixPerLine, 1360);
  EXPECT_STREQ(Compute(1366, 768, 60, true).name, "1360x768 CVT");
}

TEST(Cvt, TheExactClockKeepsTheRequestedRate)
{
  _FORMAT_PARAMETERS const p = Compute(1920, 1080, 60, false, true);
  EXPECT_EQ(p.verticalFreq, 60000u);
  EXPECT_EQ(p.pixelClockFreq, 2576u * 1120u * 60u);
  EXPECT_EQ(p.horizontalFreq, 67195u); // the rounded estimate of the line rate, not clock / total
}

TEST(Cvt, AnInterlacedTiming)
{
  _CVT_CONFIG_DATA const config{1920, 1080, 30000, 0, false, true, false};
  _FORMAT_PARAMETERS p = FormatParametersReset();
  ASSERT_EQ(CVTGetFormatParameters(&config, &p), CVT_COMPUTED);
  EXPECT_EQ(p.scanType, FORMAT_SCAN_TYPE_SEGMENTED_FRAME);
  EXPECT_EQ(p.vActiveLinesOdd, 540);
  EXPECT_EQ(p.vActiveLinesEven, 540);
  unsigned int const fieldTotal = 540u + p.vSync + p.vBackPorchOdd + 3u;
  EXPECT_EQ(p.totalLines, 2u * fieldTotal + 1u);
  EXPECT_EQ(p.vFrontPorchEven, 4);
  EXPECT_EQ(p.vBackPorchEven, p.vBackPorchOdd);
  EXPECT_EQ(p.fieldOddStart, 1);
  EXPECT_EQ(p.fieldEvenStart, p.vSync + 540 + 4 + p.vBackPorchOdd);
  EXPECT_STREQ(p.name, "1920x1080 CVT");
  EXPECT_FALSE(CVTFormatIsCompatible(&p));
}

TEST(Cvt, ConfigurationsTheMethodCannotComputeAreRefusedAndChangeNothing)
{
  struct Case {
    char const* name;
    _CVT_CONFIG_DATA config;
    int expected;
  } const cases[] = {
      {"no pixels", {0, 480, 60000, 0, false, false, false}, CVT_REFUSED_TOO_NARROW},
      {"7 pixels", {7, 480, 60000, 0, true, false, false}, CVT_REFUSED_TOO_NARROW},
      {"no lines", {640, 0, 60000, 0, false, false, false}, CVT_REFUSED_TOO_SLOW},
      {"one interlaced line", {640, 1, 60000, 0, false, true, false}, CVT_REFUSED_TOO_SLOW},
      {"no rate", {640, 480, 0, 0, false, false, true}, CVT_REFUSED_TOO_SLOW},
      {"no rate, reduced", {640, 480, 0, 0, true, false, false}, CVT_REFUSED_TOO_SLOW},
      {"a field shorter than the blanking", {640, 480, 2000000, 0, false, false, false}, CVT_REFUSED_TOO_FAST},
      {"reduced, too fast", {640, 480, 2200000, 0, true, false, false}, CVT_REFUSED_TOO_FAST},
      {"more lines than the period holds", {640, 65535, 1800000, 0, false, false, false}, CVT_REFUSED_TOO_FAST},
      {"too wide for the record", {65528, 1000, 60000, 0, true, false, false}, CVT_REFUSED_TOO_LARGE},
      {"margins too wide", {40000, 1000, 60000, 1000, false, false, false}, CVT_REFUSED_TOO_LARGE},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    _FORMAT_PARAMETERS p = FormatParametersReset();
    _FORMAT_PARAMETERS const before = p;
    EXPECT_EQ(CVTGetFormatParameters(&c.config, &p), c.expected);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  }
  // The slowest rate the record can carry still computes.
  _CVT_CONFIG_DATA const slow{640, 480, 1, 0, false, false, false};
  _FORMAT_PARAMETERS p = FormatParametersReset();
  EXPECT_NE(CVTGetFormatParameters(&slow, &p), CVT_COMPUTED);
}

TEST(Cvt, AMeasuredTimingIsRecognised)
{
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "standard");
    _FORMAT_PARAMETERS const computed = Compute(1920, 1080, 60, reduced);
    _FORMAT_PARAMETERS measured = FormatParametersReset();
    measured.totalLines = computed.totalLines;
    measured.vSync = computed.vSync;
    measured.horizontalFreq = computed.horizontalFreq;
    measured.verticalFreq = computed.verticalFreq;
    measured.hSyncPol = computed.hSyncPol;
    measured.vSyncPol = computed.vSyncPol;
    EXPECT_TRUE(CVTSearchForFormat(&measured));
    EXPECT_EQ(FromRecord(measured).hTotal, computed.totalPixelsPerLine);
    EXPECT_EQ(measured.hActivePixPerLine, 1920);
    EXPECT_EQ(measured.vActiveLinesOdd, 1080);
    EXPECT_EQ(measured.hSync, computed.hSync);
    EXPECT_EQ(measured.hFrontPorch, computed.hFrontPorch);
    EXPECT_EQ(measured.hBackPorch, computed.hBackPorch);
    EXPECT_EQ(measured.vBackPorchOdd, computed.vBackPorchOdd);
    EXPECT_EQ(measured.aspectRatio, FORMAT_ASP_RATIO_16_9);
    EXPECT_STREQ(measured.name, "1920x1080 CVT");
    EXPECT_EQ(measured.formatEnum, 255);
    EXPECT_EQ(CVTFormatIsReduced(&measured), reduced);
    // The clock of the measured rate over the recognised totals.
    EXPECT_EQ(measured.pixelClockFreq,
              static_cast<unsigned int>(static_cast<unsigned long long>(measured.totalPixelsPerLine) *
                                        measured.totalLines * measured.verticalFreq / 1000u));
  }
}

TEST(Cvt, AMeasurementWithoutALineRateOrWithTooFewLinesIsNoCvtTiming)
{
  for (unsigned short lines : {0, 10}) {
    _FORMAT_PARAMETERS p = FormatParametersReset();
    p.totalLines = lines == 0 ? 1125 : lines;
    p.horizontalFreq = lines == 0 ? 0 : 67500;
    p.vSync = 5;
    p.vSyncPol = 1;
    _FORMAT_PARAMETERS const before = p;
    EXPECT_FALSE(CVTSearchForFormat(&p));
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  }
}

TEST(Cvt, Compatibility)
{
  _FORMAT_PARAMETERS const base = Compute(1280, 1024, 60, false);
  ASSERT_TRUE(CVTFormatIsCompatible(&base));
  _FORMAT_PARAMETERS p = base;
  p.hSyncPol = 1;
  EXPECT_FALSE(CVTFormatIsCompatible(&p)) << "both polarities positive";
  p = base;
  p.vSync = 3;
  EXPECT_FALSE(CVTFormatIsCompatible(&p));
  p.vSync = 8;
  EXPECT_FALSE(CVTFormatIsCompatible(&p));
  p = base;
  p.scanType = FORMAT_SCAN_TYPE_INTERLACED;
  EXPECT_FALSE(CVTFormatIsCompatible(&p));
  EXPECT_FALSE(CVTFormatIsReduced(&base));
}
