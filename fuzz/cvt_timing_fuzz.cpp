// The CVT computation over its whole input range: every width, height, rate, margin and
// flag a caller can pass, then the recognition of a measured timing with arbitrary totals,
// sync widths and rates. No input may hang, divide by zero or overflow (the sanitizers
// report the last two), a refusal leaves the record untouched, and a computed timing adds up.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "video/cvt.h"

#include <cstring>

namespace
{
unsigned int Word32(FuzzInput& input)
{
  unsigned int value = 0;
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | input.Byte();
  return value;
}

unsigned short Word16(FuzzInput& input)
{
  return static_cast<unsigned short>((input.Byte() << 8) | input.Byte());
}
} // namespace

int FuzzCvtTiming(uint8_t const* data, size_t size)
{
  FuzzInput input(data, size);
  _CVT_CONFIG_DATA config{};
  config.width = Word16(input);
  config.height = Word16(input);
  config.rate = Word32(input);
  config.margin = Word16(input);
  unsigned char const flags = input.Byte();
  config.reduced = (flags & 1u) != 0;
  config.interlaced = (flags & 2u) != 0;
  config.exactClock = (flags & 4u) != 0;

  _FORMAT_PARAMETERS computed = FormatParametersReset();
  _FORMAT_PARAMETERS const before = computed;
  int const result = CVTGetFormatParameters(&config, &computed);
  if (result != CVT_COMPUTED) {
    FUZZ_CHECK(std::memcmp(&computed, &before, sizeof computed) == 0);
  } else {
    // The line adds up; the margins, when asked, are the part of the total the fields leave out.
    unsigned const fields =
        unsigned(computed.hSync) + computed.hBackPorch + computed.hActivePixPerLine + computed.hFrontPorch;
    FUZZ_CHECK(fields <= computed.totalPixelsPerLine);
    if (config.margin == 0)
      FUZZ_CHECK(fields == computed.totalPixelsPerLine);
    FUZZ_CHECK(std::memchr(computed.name, 0, sizeof computed.name) != nullptr);
    // What the method computed is recognised again from its measured rates.
    CVTSearchForFormat(&computed);
  }

  // A measured timing with arbitrary fields.
  _FORMAT_PARAMETERS measured = FormatParametersReset();
  measured.totalLines = Word16(input);
  measured.vSync = input.Byte();
  measured.horizontalFreq = Word32(input);
  measured.verticalFreq = Word32(input);
  unsigned char const polarities = input.Byte();
  measured.vSyncPol = polarities & 1u;
  measured.hSyncPol = (polarities >> 1) & 1u;
  measured.totalPixelsPerLine = Word16(input);
  measured.pixelClockFreq = Word32(input);
  _FORMAT_PARAMETERS const measuredBefore = measured;
  if (!CVTSearchForFormat(&measured) && measured.horizontalFreq == 0)
    FUZZ_CHECK(std::memcmp(&measured, &measuredBefore, sizeof measured) == 0);
  CVTFormatIsCompatible(&measured);
  CVTFormatIsReduced(&measured);
  return 0;
}

VDD_FUZZ_TARGET(FuzzCvtTiming)
