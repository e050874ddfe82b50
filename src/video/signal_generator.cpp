/*
 * Builds the generator's single stored format record from a signal description and grades it
 * against the generator's range. CheckComputerDataValidity is the entry point: it resets the
 * record, then copies a table row, runs the CVT computation, or fills a detailed timing field by
 * field. The CVT and detailed paths name the record with GetFormatBasename and return the first
 * failing CheckFormatParameters code. The result is read back through GetFormatParameters and
 * holds only until the next call.
 */
#include "video/signal_generator.h"

#include "traces/traces.h"
#include "video/cvt.h"
#include "video/format_functions.h"
#include "video/smpte_table.h"

#include <cstdio>
#include <cstring>

namespace SignalGenerator
{

namespace
{
// Limits tested by CheckFormatParameters, in Hz for the two clocks and in pixels for the line
// length.
constexpr unsigned int kMaxPixelClock = 660000000u;
constexpr unsigned int kMinPixelClock = 13500000u;
constexpr unsigned int kMaxLineRate = 160000u;
constexpr unsigned int kMinTotalPixels = 640u;
constexpr unsigned int kMaxField = 0xFFFFu;   // the configuration's 16-bit sizes and margin
constexpr unsigned int kCvtMarginStep = 100u; // 10 % more on each side
} // namespace

CLASS_SIGNAL_GENERATOR::CLASS_SIGNAL_GENERATOR()
{
  // Zeroes every field, which is not the reset record that ResetFormatParameters installs, so a
  // record read before any generation is all zeros.
  std::memset(&m_formatParameters, 0, sizeof m_formatParameters);
}

void CLASS_SIGNAL_GENERATOR::ResetFormatParameters()
{
  m_formatParameters = FormatParametersReset();
}

// Returns the first limit broken in the order written, so a 700 MHz timing with 500-pixel lines
// reports only CHECK_CLOCK_TOO_HIGH; vertical sizes and the field rate are not looked at.
unsigned int CLASS_SIGNAL_GENERATOR::CheckFormatParameters(const _FORMAT_PARAMETERS& params) const
{
  if (params.pixelClockFreq > kMaxPixelClock)
    return CHECK_CLOCK_TOO_HIGH;
  if (params.pixelClockFreq < kMinPixelClock)
    return CHECK_CLOCK_TOO_LOW;
  if (params.horizontalFreq > kMaxLineRate)
    return CHECK_LINE_RATE_TOO_HIGH;
  if (params.totalPixelsPerLine < kMinTotalPixels)
    return CHECK_LINE_TOO_SHORT;
  return CHECK_VALID;
}

void CLASS_SIGNAL_GENERATOR::GetFormatBasename(_FORMAT_PARAMETERS& params) const
{
  char name[64];
  std::snprintf(name, sizeof name, "%ux%u@%.2f", static_cast<unsigned int>(params.hActivePixPerLine),
                static_cast<unsigned int>(params.vActiveLinesOdd), params.verticalFreq / 1000.0);
  FormatParametersSetName(params, name);
}

unsigned int CLASS_SIGNAL_GENERATOR::GenerateFormatCVT(const _SIGNAL_INFO& info)
{
  // The configuration holds 16-bit sizes: larger ones would be cut silently.
  if (info.hActive > kMaxField || info.vActive > kMaxField)
    return CHECK_CLOCK_TOO_HIGH;
  _CVT_CONFIG_DATA config{static_cast<unsigned short>(info.hActive),
                          static_cast<unsigned short>(info.vActive),
                          info.verticalFreq,
                          0,
                          info.reduced,
                          false,
                          true};
  // A refusal code from the CVT computation is returned as it stands, not mapped to a CHECK_CODE,
  // and the record is left unnamed.
  int refusal = CVTGetFormatParameters(&config, &m_formatParameters);
  if (refusal != CVT_COMPUTED)
    return static_cast<unsigned int>(refusal);
  unsigned int code = CheckFormatParameters(m_formatParameters);
  // A standard-blanking timing too slow or too narrow for the range gets wider margins, for
  // as long as the margin fits its field and the timing can be computed: once the totals
  // outgrow the record, the last timing computed and its check code stand.
  while (!config.reduced && (code == CHECK_LINE_TOO_SHORT || code == CHECK_CLOCK_TOO_LOW) &&
         config.margin <= kMaxField - kCvtMarginStep) {
    // The loop guard keeps the sum within 16 bits: a margin of 65400 passes and becomes 65500,
    // which then fails the guard and ends the loop.
    config.margin = static_cast<unsigned short>(config.margin + kCvtMarginStep);
    // A refused computation leaves the record as it was.
    if (CVTGetFormatParameters(&config, &m_formatParameters) != CVT_COMPUTED)
      break;
    code = CheckFormatParameters(m_formatParameters);
  }
  // The record is named even when the final code is a failure, so a rejected timing still carries
  // its sizes and rate.
  GetFormatBasename(m_formatParameters);
  return code;
}

unsigned int CLASS_SIGNAL_GENERATOR::GenerateFormatFULL(const _SIGNAL_INFO& info)
{
  _FORMAT_PARAMETERS& p = m_formatParameters;
  p.hSync = static_cast<unsigned short>(info.hSync);
  p.hFrontPorch = static_cast<unsigned short>(info.hFrontPorch);
  p.hBackPorch = static_cast<unsigned short>(info.hBackPorch);
  p.hActivePixPerLine = static_cast<unsigned short>(info.hActive);
  p.hSyncPol = info.hSyncPol ? 1 : 0;
  p.vSync = static_cast<unsigned char>(info.vSync);
  p.vFrontPorchOdd = static_cast<unsigned short>(info.vFrontPorch);
  p.vBackPorchOdd = static_cast<unsigned short>(info.vBackPorch);
  p.vActiveLinesOdd = static_cast<unsigned short>(info.vActive);
  p.vSyncPol = info.vSyncPol ? 1 : 0;
  p.verticalFreq = info.verticalFreq;
  // The sums are taken in 64 bits, so four 32-bit fields cannot wrap before the range test below;
  // 0xFFFFFFFF four times still fits.
  unsigned long long const totalPixels = 0ull + info.hBackPorch + info.hSync + info.hActive + info.hFrontPorch;
  unsigned long long const totalLines = 0ull + info.vFrontPorch + info.vBackPorch + info.vActive + info.vSync;
  p.totalPixelsPerLine = static_cast<unsigned short>(totalPixels);
  p.totalLines = static_cast<unsigned short>(totalLines);
  p.scanType = FORMAT_SCAN_TYPE_PROGRESSIVE;
  // Both rates come from the stored 16-bit totals, so they match the record as kept, even when a
  // total was cut.
  p.pixelClockFreq = FormatComputeFreqPixel(info.verticalFreq, p.totalLines, p.totalPixelsPerLine, p.scanType);
  p.horizontalFreq = FormatComputeFreqLine(info.verticalFreq, p.totalLines, p.scanType);
  p.formatType = FORMAT_TYPE_COMPUTER;
  // The record is named before the range test, so a rejected record still holds every given field
  // and its name.
  GetFormatBasename(p);
  // A field given wider than the record holds would leave a cut timing that may look valid.
  if (totalPixels > kMaxField || totalLines > kMaxField || info.vSync > 0xFFu || info.hActive > kMaxField ||
      info.vActive > kMaxField)
    return CHECK_CLOCK_TOO_HIGH;
  return CheckFormatParameters(p);
}

unsigned int CLASS_SIGNAL_GENERATOR::CheckComputerDataValidity(const _SIGNAL_INFO& info)
{
  // Every path starts from the reset record, and a path that fills nothing leaves that record as
  // the result.
  ResetFormatParameters();
  switch (info.signalType) {
  case 0:
    // An index beyond the table grades the reset record instead of reading a row.
    if (info.smpteFormat >= SMPTE_FORMAT_COUNT)
      return CheckFormatParameters(m_formatParameters);
    // Table rows come back as valid without passing through the range check.
    m_formatParameters = SMPTEGetFormatParameters(info.smpteFormat);
    return CHECK_VALID;
  case 1:
    if (info.computerKind == 0)
      return GenerateFormatCVT(info);
    if (info.computerKind == 1)
      return GenerateFormatFULL(info);
    return CHECK_VALID;
  default:
    // An unrecognised type is traced, and the reset record stays in place.
    KY_TRACE_ERROR(QStringLiteral("The signal type is not recognized"));
    return CHECK_VALID;
  }
}

} // namespace SignalGenerator
