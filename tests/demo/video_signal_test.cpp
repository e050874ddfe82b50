/*
 * Checks the demo's default 1080p video signal file. FormatParameters reads its formatParameters
 * object, and FitsField decides whether each numeric key fits its field width. The second test
 * checks that the timing figures add up to the totals and frequencies.
 */
#include "demo_install.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace
{
QJsonObject FormatParameters()
{
  QFile file(kDemoSource + "/resources/Video_Signals/Default_Video_Signal/HDTV_1080p@60Hz.json");
  // A missing file gives an empty object, so every later check fails instead of crashing.
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("formatParameters").toObject();
}

// A whole number that fits the field: anything else (missing, fractional, out of range,
// or all of the field's bits set) refuses the whole file.
bool FitsField(QJsonValue const& value, int bits)
{
  // Non-numbers already fail isDouble; the upper bound is 2^31 − 1.
  double const number = value.toDouble(-1);
  if (!value.isDouble() || number != std::floor(number) || number < 0 || number > 2147483647.0)
    return false;
  // The mask holds the field's bits, and only those low bits are compared. For 8 bits it is 0xFF,
  // so 255 is refused and 254 fits; for 5 bits, 31 is refused.
  quint64 const mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  return (static_cast<quint64>(number) & mask) != mask;
}
} // namespace

// Every plug of a new session shows this signal: one refused key would leave every
// script without a format.
TEST(DefaultVideoSignal, EveryKeyIsReadable)
{
  QJsonObject const format = FormatParameters();
  struct Field {
    char const* key;
    // Enumerations are checked as 32-bit fields, and booleans must be JSON booleans.
    int bits; // 0: an enumeration, -1: a boolean
  };
  Field const fields[] = {
      {"pixelClockFreq", 32},
      {"verticalFreq", 32},
      {"horizontalFreq", 32},
      {"totalPixelsPerLine", 16},
      {"totalLines", 16},
      {"vSync", 8},
      {"vBackPorchOdd", 16},
      {"vActiveLinesOdd", 16},
      {"vFrontPorchOdd", 16},
      {"vBackPorchEven", 16},
      {"vActiveLinesEven", 16},
      {"vFrontPorchEven", 16},
      {"hSync", 16},
      {"hBackPorch", 16},
      {"hActivePixPerLine", 16},
      {"hFrontPorch", 16},
      {"broadPulseSize", 16},
      {"broadPulseStart", 16},
      {"fieldOddStart", 16},
      {"fieldEvenStart", 16},
      {"formatEnum", 8},
      {"formatStandard", 0},
      {"formatType", 0},
      {"aspectRatio", 0},
      {"scanType", 0},
      {"syncTriLevel", -1},
      {"vSyncPol", -1},
      {"hSyncPol", -1},
      {"pixelRepeatCoeff", 5},
      {"colorDepth", 0},
      {"colorSpace", 0},
  };
  for (Field const& field : fields) {
    QJsonValue const value = format.value(field.key);
    if (field.bits == -1)
      EXPECT_TRUE(value.isBool()) << field.key;
    else
      EXPECT_TRUE(FitsField(value, field.bits == 0 ? 32 : field.bits)) << field.key;
  }
  QString const name = format.value("name").toString();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_LE(name.toUtf8().size(), 16);
  // The 31 listed fields plus name make 32 members, so any extra or missing key changes this
  // count.
  EXPECT_EQ(format.size(), 32);
}

TEST(DefaultVideoSignal, TheTimingAddsUp)
{
  QJsonObject const format = FormatParameters();
  // A missing key reads as 0, and fractions are truncated.
  auto const n = [&format](char const* key) { return static_cast<qint64>(format.value(key).toDouble()); };
  EXPECT_EQ(n("hSync") + n("hBackPorch") + n("hActivePixPerLine") + n("hFrontPorch"), n("totalPixelsPerLine"));
  EXPECT_EQ(n("vSync") + n("vBackPorchOdd") + n("vActiveLinesOdd") + n("vFrontPorchOdd"), n("totalLines"));
  // Integer division must match exactly. horizontalFreq * 1000 / totalLines gives verticalFreq in
  // mHz, which must be 60000.
  EXPECT_EQ(n("pixelClockFreq") / n("totalPixelsPerLine"), n("horizontalFreq"));
  EXPECT_EQ(n("horizontalFreq") * 1000 / n("totalLines"), n("verticalFreq"));
  EXPECT_EQ(n("hActivePixPerLine"), 1920);
  EXPECT_EQ(n("vActiveLinesOdd"), 1080);
  EXPECT_EQ(n("verticalFreq"), 60000); // mHz
  EXPECT_EQ(n("scanType"), 0);         // progressive
}
