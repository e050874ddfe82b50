/*
 * Computes CVT video timings from a requested size and rate, and reconstructs them from a measured
 * timing. CVTGetFormatParameters works on a copy of the caller's parameters. It derives the field
 * and line periods, then the horizontal blanking from a duty cycle in the standard form or fixed
 * 160-pixel blanking in the reduced form, and the vertical blanking from minimum durations. It
 * then checks that each count fits 16 bits, sets the pixel clock and copies the result back only
 * on CVT_COMPUTED. CVTSearchForFormat works in the other direction, from total lines, vertical
 * sync and line rate to active size and horizontal timing. Sync polarities mark the form, hSyncPol
 * 0 with vSyncPol 1 for standard and the reverse for reduced, and the two predicates test them.
 */
#include "video/cvt.h"

#include "video/format_functions.h"
#include "video/numeric_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{

using U64 = std::uint64_t;

constexpr U64 kNanosecondsPerSecond = 1000000000u;
// Minimum vertical sync plus back porch of the standard form, and minimum vertical
// blanking of the reduced form, in ns.
constexpr U64 kMinVSyncBackPorchNs = 550000u;
constexpr U64 kMinVBlankReducedNs = 460000u;
// The method's vertical front porch, and this library's minimum vertical back porch (in
// both forms).
constexpr U64 kVFrontPorch = 3u;
constexpr U64 kMinVBackPorch = 7u;
// Reduced-form horizontal blanking: the sum of its 32-pixel sync, 48-pixel front porch and
// 80-pixel back porch.
constexpr U64 kReducedHBlank = 160u;
// Step to which the pixel clock is rounded down when the exact clock is not requested.
constexpr U64 kClockStep = 250000u;
// Largest value a 16-bit timing field holds; counts above it are refused.
constexpr U64 kMaxField = 0xFFFFu;

// Integer division rounded half up: Rounded(7, 2) is 4 and Rounded(5, 4) is 1.
U64 Rounded(U64 dividend, U64 divisor)
{
  return (dividend + divisor / 2u) / divisor;
}

// Writes a name such as "1920x1080 CVT"; the 32-byte buffer truncates anything longer.
void SetCvtName(_FORMAT_PARAMETERS* params, U64 width, U64 lines)
{
  char name[32];
  std::snprintf(name, sizeof name, "%dx%d CVT", static_cast<int>(width), static_cast<int>(lines));
  FormatParametersSetName(*params, name);
}

// Zeroes the second-field and broad-pulse fields, so a progressive result keeps none of the
// caller's earlier values there.
void ClearSecondField(_FORMAT_PARAMETERS* params)
{
  params->vBackPorchEven = 0;
  params->vActiveLinesEven = 0;
  params->vFrontPorchEven = 0;
  params->broadPulseStart = 0;
  params->broadPulseSize = 0;
  params->fieldOddStart = 0;
  params->fieldEvenStart = 0;
}

// Aspect ratio of a measured CVT timing, told apart by its vertical sync width.
_FORMAT_ASP_RATIO AspectFromVSync(unsigned int vSync, unsigned int totalLines)
{
  // Sync width 4, and any width not listed, gives 4:3; width 7 is shared by two ratios and is
  // decided by the total line count.
  switch (vSync) {
  case 6:
    return FORMAT_ASP_RATIO_16_10;
  case 5:
    return FORMAT_ASP_RATIO_16_9;
  case 7:
    return (totalLines == 1057 || totalLines > 1062) ? FORMAT_ASP_RATIO_5_4 : FORMAT_ASP_RATIO_15_9;
  default:
    return FORMAT_ASP_RATIO_4_3;
  }
}

} // namespace

// Returns a refusal code and leaves *params unchanged on any refusal; only a fully computed timing
// is copied back.
int CVTGetFormatParameters(const _CVT_CONFIG_DATA* config, _FORMAT_PARAMETERS* params)
{
  // The width is cut to a multiple of 8, so 1366 becomes 1360, and anything below 8 is refused.
  U64 const width = config->width - config->width % 8u;
  // An interlaced request counts lines and rate per field: a height of 1080 becomes 540 lines, and
  // rate 30 becomes field rate 60.
  U64 const lines = config->interlaced ? config->height / 2u : config->height;
  U64 const fieldRate = static_cast<U64>(config->rate) * (config->interlaced ? 2u : 1u);
  U64 const margin = config->margin;
  U64 const interlace = config->interlaced ? 1u : 0u;
  // Refused before anything is divided: the method has no meaning for them.
  if (width < 8u)
    return CVT_REFUSED_TOO_NARROW;
  if (lines == 0u || fieldRate == 0u)
    return CVT_REFUSED_TOO_SLOW;

  // Starts from the caller's parameters so that fields not computed here keep their values.
  _FORMAT_PARAMETERS result = *params;
  result.aspectRatio = FormatGetAspectRatio(config->width, config->height);
  result.formatType = FORMAT_TYPE_COMPUTER;
  result.scanType = config->interlaced ? FORMAT_SCAN_TYPE_SEGMENTED_FRAME : FORMAT_SCAN_TYPE_PROGRESSIVE;
  result.syncTriLevel = 0;
  result.pixelRepeatCoeff = 1;

  // Field period in ns, from whole microseconds and the remainder.
  U64 const fieldPeriod =
      kNanosecondsPerSecond / fieldRate * 1000u + kNanosecondsPerSecond % fieldRate * 1000u / fieldRate;
  // The margin counts per thousand of the active lines on each side: margin 18 with 1080 lines
  // gives 18 * 1080 / 1000 = 19 lines, doubled to 38.
  U64 const marginLines = margin * lines / 1000u * 2u;
  // vSync comes from the CVT table for the ratio derived from the full requested size.
  U64 const vSync = TabFormatAspectRatioCVTVSync[result.aspectRatio];

  U64 activeWidth = 0; // with the margins
  U64 totalPixels = 0;
  U64 lineRate = 0;
  U64 fieldLines = 0;
  U64 vBackPorch = 0;
  if (config->reduced) {
    // Reduced form: horizontal margins are per thousand of the width on each side, followed by the
    // fixed 160-pixel blanking.
    activeWidth = width + width * margin / 1000u * 2u;
    totalPixels = activeWidth + kReducedHBlank;
    result.hActivePixPerLine = static_cast<unsigned short>(activeWidth);
    result.hSync = 32;
    result.hFrontPorch = 48;
    result.hBackPorch = 80;
    result.hSyncPol = 1;
    result.vSyncPol = 0;
    // Every period subtraction is guarded like this first, so the unsigned difference never wraps.
    if (fieldPeriod <= kMinVBlankReducedNs)
      return CVT_REFUSED_TOO_FAST;
    // The line period is the field time left after the minimum blanking, shared over the active
    // and margin lines; doubling both sides lets an interlaced field add half a line to the count.
    U64 const linePeriod = Rounded((fieldPeriod - kMinVBlankReducedNs) * 2u, 2u * (lines + marginLines) + interlace);
    if (linePeriod == 0u)
      return CVT_REFUSED_TOO_FAST;
    lineRate = Rounded(kNanosecondsPerSecond, linePeriod);
    if (lineRate == 0u)
      return CVT_REFUSED_TOO_SLOW;
    U64 const period = Rounded(kNanosecondsPerSecond, lineRate);
    // Blanking lines are the larger of the minimum blanking time in lines plus one and vSync + 3 +
    // 7, so the back porch never drops below 7; with vSync 5 that is at least 15 lines.
    U64 const blanking = std::max(kMinVBlankReducedNs / period + 1u, vSync + kVFrontPorch + kMinVBackPorch);
    vBackPorch = blanking - kVFrontPorch - vSync;
    // (blanking - 3) + 3 adds up to the whole blanking, so a field holds its active lines, its
    // blanking and its margins.
    fieldLines = lines + (blanking - kVFrontPorch) + kVFrontPorch + marginLines;
  } else {
    if (fieldPeriod <= kMinVSyncBackPorchNs)
      return CVT_REFUSED_TOO_FAST;
    // Standard form: the minimum sync-plus-back-porch time is taken off, and the front porch lines
    // are counted with the active ones.
    U64 const linePeriod =
        Rounded((fieldPeriod - kMinVSyncBackPorchNs) * 2u, 2u * (lines + marginLines + kVFrontPorch) + interlace);
    if (linePeriod == 0u)
      return CVT_REFUSED_TOO_FAST;
    // Ideal blanking duty cycle in thousandths of a percent, never below 20 %.
    U64 duty = 20000u;
    // The formula applies only while 300 * linePeriod stays below 30000000, which keeps the
    // unsigned subtraction from going negative; beyond that the 20 % floor holds.
    if (300u * linePeriod < 30000000u)
      duty = std::max<U64>((30000500u - 300u * linePeriod) / 1000u, 20000u);
    // Standard-form margins: width * margin / 500 covers both sides and is cut to an even number
    // of pixels.
    activeWidth = width + (width * margin / 500u & ~U64(1));
    // Blanking is activeWidth × duty / (100 % - duty), cut to a multiple of 16: at 20 %, 1920
    // pixels get 1920 * 20000 / 80000 = 480.
    U64 const hBlank = activeWidth * duty / (100000u - duty) & ~U64(15);
    totalPixels = activeWidth + hBlank;
    // Sync is 8 % of the total line, cut to a multiple of 8: a 2400-pixel line gets 192.
    U64 const hSync = totalPixels * 8u / 800u * 8u;
    // Sync and front porch share half the blanking, so a sync wider than that half would leave the
    // front porch negative.
    if (hSync > hBlank / 2u || activeWidth > kMaxField)
      return CVT_REFUSED_TOO_LARGE;
    result.hSync = static_cast<unsigned short>(hSync);
    result.hBackPorch = static_cast<unsigned short>(hBlank / 2u);
    result.hFrontPorch = static_cast<unsigned short>(hBlank / 2u - hSync);
    // The standard form reports the width without margins as its active pixels, while the reduced
    // form includes them.
    result.hActivePixPerLine = static_cast<unsigned short>(width);
    result.hSyncPol = 0;
    result.vSyncPol = 1;
    lineRate = Rounded(kNanosecondsPerSecond, linePeriod);
    if (lineRate == 0u)
      return CVT_REFUSED_TOO_SLOW;
    // Sync plus back porch lines are the larger of the minimum time in lines plus one and vSync +
    // 7, so the back porch is at least 7 lines.
    U64 const syncAndBackPorch =
        std::max(kMinVSyncBackPorchNs / Rounded(kNanosecondsPerSecond, lineRate) + 1u, vSync + kMinVBackPorch);
    vBackPorch = syncAndBackPorch - vSync;
    fieldLines = lines + syncAndBackPorch + kVFrontPorch + (margin * lines / 500u & ~U64(1));
  }
  // An interlaced frame is two fields plus one line: 562-line fields give 1125 lines.
  U64 const totalLines = config->interlaced ? 2u * fieldLines + 1u : fieldLines;
  // Each count must fit its 16-bit field before it is narrowed below.
  if (activeWidth > kMaxField || totalPixels > kMaxField || totalLines > kMaxField)
    return CVT_REFUSED_TOO_LARGE;

  // With the exact clock, the requested rate is kept and the clock is totalPixels × fieldLines ×
  // rate / 1000 rounded down, computed as a whole-thousands part plus a remainder part.
  if (config->exactClock) {
    U64 const linesRate = fieldLines * config->rate;
    U64 const clock = totalPixels * (linesRate / 1000u) + linesRate % 1000u * totalPixels / 1000u;
    // Both values go into unsigned int fields, so anything above 32 bits is refused.
    if (clock > 0xFFFFFFFFu || lineRate > 0xFFFFFFFFu)
      return CVT_REFUSED_TOO_LARGE;
    result.verticalFreq = config->rate;
    result.pixelClockFreq = static_cast<unsigned int>(clock);
    result.horizontalFreq = static_cast<unsigned int>(lineRate);
  } else {
    // Otherwise the clock is rounded down to a 250000 step, so 37000100 becomes 37000000, and the
    // line and field rates are then recomputed from that clock.
    U64 const clock = lineRate * totalPixels / kClockStep * kClockStep;
    if (clock > 0xFFFFFFFFu)
      return CVT_REFUSED_TOO_LARGE;
    U64 const roundedLineRate = Rounded(clock, totalPixels);
    result.pixelClockFreq = static_cast<unsigned int>(clock);
    result.horizontalFreq = static_cast<unsigned int>(roundedLineRate);
    // The field rate is 1000 × line rate / field lines; the progressive form rounds to nearest by
    // adding half the divisor.
    result.verticalFreq =
        static_cast<unsigned int>(config->interlaced ? (roundedLineRate * 1000u + fieldLines) / fieldLines
                                                     : (roundedLineRate * 1000u + fieldLines / 2u) / fieldLines);
  }
  result.totalPixelsPerLine = static_cast<unsigned short>(totalPixels);
  result.vSync = static_cast<unsigned char>(vSync);
  result.vBackPorchOdd = static_cast<unsigned short>(vBackPorch);
  result.vFrontPorchOdd = static_cast<unsigned short>(kVFrontPorch);
  result.vActiveLinesOdd = static_cast<unsigned short>(lines);
  result.totalLines = static_cast<unsigned short>(totalLines);
  ClearSecondField(&result);
  // The even field repeats the odd field's active lines and back porch, with a front porch of 4.
  // It starts after vSync, the active lines, those 4 and the back porch: 5 + 540 + 4 + 15 = 564.
  if (config->interlaced) {
    result.vActiveLinesEven = static_cast<unsigned short>(lines);
    result.vBackPorchEven = result.vBackPorchOdd;
    result.vFrontPorchEven = 4;
    result.fieldOddStart = 1;
    result.fieldEvenStart = static_cast<unsigned short>(vSync + lines + 4u + vBackPorch);
  }
  // Reduced-form names include the margins in the width; interlaced names give the frame height,
  // twice the field lines.
  SetCvtName(&result, config->reduced ? activeWidth : width, config->interlaced ? 2u * lines : lines);
  result.formatStandard = FORMAT_STANDARD_CVT;
  result.formatEnum = 255;
  *params = result;
  return CVT_COMPUTED;
}

// Reconstructs a progressive CVT timing from the measured totalLines, vSync, horizontalFreq,
// verticalFreq and polarities. It returns false without touching *params when the line rate is
// zero or the blanking does not fit. Otherwise it overwrites the timing fields and returns whether
// the result passes CVTFormatIsCompatible.
bool CVTSearchForFormat(_FORMAT_PARAMETERS* params)
{
  U64 const totalLines = params->totalLines;
  U64 const vSync = params->vSync;
  U64 const lineRate = params->horizontalFreq;
  // The reduced form is assumed only when vSyncPol is not 1 and hSyncPol is not 0, the opposite of
  // the standard polarities.
  bool const reduced = !(params->vSyncPol == 1 || params->hSyncPol == 0);
  U64 vBackPorch = 0;
  if (!reduced) {
    // Back porch from the minimum sync-plus-back-porch time in lines; it becomes 7 lines whenever
    // the result would fall below vSync + 7.
    U64 const syncAndBackPorch = kMinVSyncBackPorchNs * lineRate / kNanosecondsPerSecond + 1u;
    vBackPorch = syncAndBackPorch >= vSync + kMinVBackPorch ? syncAndBackPorch - vSync : kMinVBackPorch;
  } else {
    // Same for the reduced form's whole blanking, which also includes the 3 front-porch lines.
    U64 const blanking = kMinVBlankReducedNs * lineRate / kNanosecondsPerSecond + 1u;
    vBackPorch = blanking >= vSync + kVFrontPorch + kMinVBackPorch ? blanking - vSync - kVFrontPorch : kMinVBackPorch;
  }
  // A measurement without a line rate, or with fewer lines than its blanking, is no CVT
  // timing: nothing is divided by zero and no field wraps round.
  if (lineRate == 0u || totalLines < kVFrontPorch + vSync + vBackPorch)
    return false;

  ClearSecondField(params);
  params->formatType = FORMAT_TYPE_COMPUTER;
  params->scanType = FORMAT_SCAN_TYPE_PROGRESSIVE;
  params->syncTriLevel = 0;
  params->pixelRepeatCoeff = 1;
  params->aspectRatio = AspectFromVSync(params->vSync, params->totalLines);
  params->vFrontPorchOdd = static_cast<unsigned short>(kVFrontPorch);

  U64 activeLines = totalLines - kVFrontPorch - vSync - vBackPorch;
  // An odd active count moves one line into the back porch: 1081 active lines become 1080, with
  // one more back-porch line.
  if (activeLines % 2u == 1u) {
    activeLines -= 1u;
    vBackPorch += 1u;
  }
  params->vBackPorchOdd = static_cast<unsigned short>(vBackPorch);
  params->vActiveLinesOdd = static_cast<unsigned short>(activeLines);

  // Active width is the ratio value times activeLines, divided by 1000 with rounding and cut to a
  // multiple of 8.
  U64 const active = (FormatGetAspectRatioValue(params->aspectRatio) * activeLines + 500u) / 1000u & ~U64(7);
  U64 total = 0;
  if (!reduced) {
    U64 const duty = Rounded(300000000u, lineRate);
    // A line rate below 10 kHz would ask for a negative blanking: it gets none.
    U64 const hBlank = duty < 30000u ? active * (30000u - duty) / (duty + 70000u) & ~U64(15) : 0u;
    total = active + hBlank;
    U64 const hSync = total * 8u / 800u * 8u;
    params->hBackPorch = static_cast<unsigned short>(hBlank / 2u);
    params->hSync = static_cast<unsigned short>(hSync);
    // The front porch takes what the second half of the blanking leaves after sync, or 0 if sync
    // fills it; an odd blanking gives its extra pixel to this half.
    params->hFrontPorch = static_cast<unsigned short>(hBlank - hBlank / 2u > hSync ? hBlank - hBlank / 2u - hSync : 0u);
  } else {
    params->hSync = 32;
    params->hFrontPorch = 48;
    params->hBackPorch = 80;
    total = active + kReducedHBlank;
  }
  params->hActivePixPerLine = static_cast<unsigned short>(active);
  params->totalPixelsPerLine = static_cast<unsigned short>(total);
  // The pixel clock comes from the frame's total pixel count and the measured vertical frequency
  // through UtilsAccurateCrossProduct.
  params->pixelClockFreq =
      UtilsAccurateCrossProduct(static_cast<std::uint32_t>(total * totalLines), params->verticalFreq, 1000u);
  SetCvtName(params, active, activeLines);
  params->formatStandard = FORMAT_STANDARD_CVT;
  params->formatEnum = 255;
  // *params keeps the reconstructed fields even when this returns false.
  return CVTFormatIsCompatible(params);
}

// Accepts both forms: the polarities must differ, vSync must be 4 to 7 and the scan progressive.
bool CVTFormatIsCompatible(const _FORMAT_PARAMETERS* params)
{
  return params->vSyncPol != params->hSyncPol && params->vSync >= 4 && params->vSync <= 7 &&
         params->scanType == FORMAT_SCAN_TYPE_PROGRESSIVE;
}

// Accepts only the reduced polarities, hSyncPol 1 with vSyncPol 0, under the same vSync and scan
// limits.
bool CVTFormatIsReduced(const _FORMAT_PARAMETERS* params)
{
  return params->hSyncPol == 1 && params->vSyncPol == 0 && params->vSync >= 4 && params->vSync <= 7 &&
         params->scanType == FORMAT_SCAN_TYPE_PROGRESSIVE;
}
