// The bundled default video signal read as the format record reads it: every key within
// its field of _FORMAT_PARAMETERS, and the timing consistent.

#include "video/format_parameters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>

namespace
{
// Opens the bundled signal file under VDD_SOURCE_DIR and returns its "formatParameters" object. An
// unreadable file, a root that is not an object or a missing key all give an empty object, so the
// tests below fail on their checks instead of crashing.
QJsonObject FormatParameters()
{
  QFile file(VDD_SOURCE_DIR "/demo/resources/Video_Signals/Default_Video_Signal/HDTV_1080p@60Hz.json");
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("formatParameters").toObject();
}

// A whole number that fits the field: anything else (missing, fractional, out of range,
// or all of the field's bits set) refuses the whole file.
bool FitsField(QJsonValue const& value, int bits)
{
  double const number = value.toDouble(-1);
  if (!value.isDouble() || number != std::floor(number) || number < 0 || number > 2147483647.0)
    return false;
  // The mask covers the field's lowest `bits` bits. For example, with 5 bits the mask is 31: a
  // value of 31 is refused and 30 passes.
  quint64 const mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  return (static_cast<quint64>(number) & mask) != mask;
}
} // namespace

// A field's width in the format record.
constexpr int Bits(std::size_t bytes)
{
  // A member's size in bytes becomes its width in bits, so a 2-byte member gives 16.
  return int(8 * bytes);
}

// Every plug of a new session shows this signal: one refused key would leave every
// script without a format.
TEST(DefaultVideoSignal, EveryKeyIsReadable)
{
  QJsonObject const format = FormatParameters();
  struct Field {
    char const* key;
    // Boolean keys are checked with isBool instead of FitsField.
    int bits; // -1: a boolean
  };
  // Widths come from sizeof on the record's members, so changing a member's type changes what this
  // test accepts. pixelRepeatCoeff alone is given its width directly.
  Field const fields[] = {
      {"pixelClockFreq", Bits(sizeof(_FORMAT_PARAMETERS::pixelClockFreq))},
      {"verticalFreq", Bits(sizeof(_FORMAT_PARAMETERS::verticalFreq))},
      {"horizontalFreq", Bits(sizeof(_FORMAT_PARAMETERS::horizontalFreq))},
      {"totalPixelsPerLine", Bits(sizeof(_FORMAT_PARAMETERS::totalPixelsPerLine))},
      {"totalLines", Bits(sizeof(_FORMAT_PARAMETERS::totalLines))},
      {"vSync", Bits(sizeof(_FORMAT_PARAMETERS::vSync))},
      {"vBackPorchOdd", Bits(sizeof(_FORMAT_PARAMETERS::vBackPorchOdd))},
      {"vActiveLinesOdd", Bits(sizeof(_FORMAT_PARAMETERS::vActiveLinesOdd))},
      {"vFrontPorchOdd", Bits(sizeof(_FORMAT_PARAMETERS::vFrontPorchOdd))},
      {"vBackPorchEven", Bits(sizeof(_FORMAT_PARAMETERS::vBackPorchEven))},
      {"vActiveLinesEven", Bits(sizeof(_FORMAT_PARAMETERS::vActiveLinesEven))},
      {"vFrontPorchEven", Bits(sizeof(_FORMAT_PARAMETERS::vFrontPorchEven))},
      {"hSync", Bits(sizeof(_FORMAT_PARAMETERS::hSync))},
      {"hBackPorch", Bits(sizeof(_FORMAT_PARAMETERS::hBackPorch))},
      {"hActivePixPerLine", Bits(sizeof(_FORMAT_PARAMETERS::hActivePixPerLine))},
      {"hFrontPorch", Bits(sizeof(_FORMAT_PARAMETERS::hFrontPorch))},
      {"broadPulseSize", Bits(sizeof(_FORMAT_PARAMETERS::broadPulseSize))},
      {"broadPulseStart", Bits(sizeof(_FORMAT_PARAMETERS::broadPulseStart))},
      {"fieldOddStart", Bits(sizeof(_FORMAT_PARAMETERS::fieldOddStart))},
      {"fieldEvenStart", Bits(sizeof(_FORMAT_PARAMETERS::fieldEvenStart))},
      {"formatEnum", Bits(sizeof(_FORMAT_PARAMETERS::formatEnum))},
      {"formatStandard", Bits(sizeof(_FORMAT_PARAMETERS::formatStandard))},
      {"formatType", Bits(sizeof(_FORMAT_PARAMETERS::formatType))},
      {"aspectRatio", Bits(sizeof(_FORMAT_PARAMETERS::aspectRatio))},
      {"scanType", Bits(sizeof(_FORMAT_PARAMETERS::scanType))},
      {"syncTriLevel", -1},
      {"vSyncPol", -1},
      {"hSyncPol", -1},
      {"pixelRepeatCoeff", 5},
      {"colorDepth", Bits(sizeof(_FORMAT_PARAMETERS::colorDepth))},
      {"colorSpace", Bits(sizeof(_FORMAT_PARAMETERS::colorSpace))},
  };
  // EXPECT, not ASSERT: every key is still checked after one fails, and each failure names its
  // key.
  for (Field const& field : fields) {
    QJsonValue const value = format.value(field.key);
    if (field.bits == -1)
      EXPECT_TRUE(value.isBool()) << field.key;
    else
      EXPECT_TRUE(FitsField(value, field.bits)) << field.key;
  }
  // "name" is the only key outside the table. It must be non-empty and at most 16 bytes as UTF-8.
  QString const name = format.value("name").toString();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_LE(name.toUtf8().size(), 16);
  // 31 listed keys plus "name" make 32, so an extra or a missing key fails here.
  EXPECT_EQ(format.size(), 32);
}

TEST(DefaultVideoSignal, TheTimingAddsUp)
{
  QJsonObject const format = FormatParameters();
  // A missing key reads as 0.
  auto const n = [&format](char const* key) { return static_cast<qint64>(format.value(key).toDouble()); };
  EXPECT_EQ(n("hSync") + n("hBackPorch") + n("hActivePixPerLine") + n("hFrontPorch"), n("totalPixelsPerLine"));
  // Only the odd field's lines are summed, which suits the progressive scan checked below.
  EXPECT_EQ(n("vSync") + n("vBackPorchOdd") + n("vActiveLinesOdd") + n("vFrontPorchOdd"), n("totalLines"));
  // Integer division truncates, for example 148500000 / 2200 = 67500.
  EXPECT_EQ(n("pixelClockFreq") / n("totalPixelsPerLine"), n("horizontalFreq"));
  // A line rate in Hz times 1000 gives a field rate in mHz: 67500 * 1000 / 1125 = 60000.
  EXPECT_EQ(n("horizontalFreq") * 1000 / n("totalLines"), n("verticalFreq"));
  EXPECT_EQ(n("hActivePixPerLine"), 1920);
  EXPECT_EQ(n("vActiveLinesOdd"), 1080);
  EXPECT_EQ(n("verticalFreq"), 60000); // mHz
  EXPECT_EQ(n("scanType"), 0);         // progressive
}
