/*
 * Lookups and unit conversions over the shared format record. Aspect ratios are read from four
 * parallel tables indexed by _FORMAT_ASP_RATIO, with out-of-range values clamped to the "none"
 * row, and width / height is matched against those tables. Rates in mHz become line and pixel
 * frequencies in Hz, halved for any non-progressive scan because the rate is then a field rate. A
 * measured rate can be snapped to the nearest of the sixteen standard field rates.
 */
#include "video/format_functions.h"

// The sixteen rates ascend, which the nearest-rate search relies on; the trailing 0 is index 16,
// "no rate".
const unsigned int TabFormatFieldrateToValue[FORMAT_FIELDRATE_COUNT] = {
    23976, 24000, 25000, 29970, 30000,  47952,  48000,  50000, 59940,
    60000, 72000, 75000, 85000, 100000, 119880, 120000, 0,
};

// 4:3 is kept at 1334 and 21:9 at 2334, as the devices round them.
const unsigned int TabFormatAspectRatioNumerator[8] = {5, 4, 16, 15, 16, 19, 21, 1};
// Row 7 (none) reads 1 / 1 with value 0, and FormatGetAspectRatio stops its search before that
// row.
const unsigned int TabFormatAspectRatioDenominator[8] = {4, 3, 10, 9, 9, 10, 9, 1};
const unsigned int TabFormatAspectRatioValue[8] = {1250, 1334, 1600, 1667, 1778, 1900, 2334, 0};
const unsigned int TabFormatAspectRatioCVTVSync[8] = {7, 4, 6, 7, 5, 10, 10, 10};

namespace
{
unsigned int RatioIndex(_FORMAT_ASP_RATIO ratio)
{
  // Clamping keeps every accessor inside the eight-entry tables.
  return ratio <= FORMAT_ASP_RATIO_NONE ? static_cast<unsigned int>(ratio) : FORMAT_ASP_RATIO_NONE;
}
} // namespace

unsigned int FormatGetAspectRatioNumerator(_FORMAT_ASP_RATIO ratio)
{
  return TabFormatAspectRatioNumerator[RatioIndex(ratio)];
}

unsigned int FormatGetAspectRatioDenominator(_FORMAT_ASP_RATIO ratio)
{
  return TabFormatAspectRatioDenominator[RatioIndex(ratio)];
}

unsigned int FormatGetAspectRatioValue(_FORMAT_ASP_RATIO ratio)
{
  return TabFormatAspectRatioValue[RatioIndex(ratio)];
}

_FORMAT_ASP_RATIO FormatGetAspectRatio(unsigned short width, unsigned short height)
{
  // Gives the ratio in thousandths, rounded to nearest: 1920 x 1080 gives (1920000 + 540) / 1080 =
  // 1778, within 25 of 16:9. A height of 0 gives 0, which matches no ratio.
  unsigned int const ratio = height == 0 ? 0u : (width * 1000u + height / 2u) / height;
  for (unsigned int candidate = FORMAT_ASP_RATIO_5_4; candidate < FORMAT_ASP_RATIO_NONE; ++candidate) {
    unsigned int const value = TabFormatAspectRatioValue[candidate];
    unsigned int const difference = ratio > value ? ratio - value : value - ratio;
    if (difference <= 25)
      return static_cast<_FORMAT_ASP_RATIO>(candidate);
  }
  return FORMAT_ASP_RATIO_NONE;
}

bool FormatIsInterlaced(_FORMAT_SCAN_TYPE scan)
{
  return scan != FORMAT_SCAN_TYPE_PROGRESSIVE;
}

unsigned int FormatComputeFreqPixel(unsigned int rate, unsigned short a, unsigned short b, _FORMAT_SCAN_TYPE scan)
{
  unsigned int const pixels = static_cast<unsigned int>(a) * b;
  // Splitting whole Hz from the mHz remainder keeps the products in 32 bits: 2200 x 1125 at 59940
  // mHz gives 2475000 x 59 + 2475000 x 940 / 1000 = 148351500 Hz.
  unsigned int const clock = pixels * (rate / 1000u) + pixels * (rate % 1000u) / 1000u;
  return FormatIsInterlaced(scan) ? clock / 2u : clock;
}

unsigned int FormatComputeFreqLine(unsigned int rate, unsigned short lines, _FORMAT_SCAN_TYPE scan)
{
  return FormatIsInterlaced(scan) ? lines * rate / 2000u : lines * rate / 1000u;
}

T_FORMAT_FIELDRATE FormatGetClosestNormalizeRate(unsigned int rate)
{
  for (unsigned int i = 0; i < 15; ++i) {
    unsigned int const midpoint = (TabFormatFieldrateToValue[i] + TabFormatFieldrateToValue[i + 1]) / 2u;
    // Returns the first rate whose midpoint with the next rate lies above the measured rate. For
    // example, 59000 is below (59940 + 60000) / 2 = 59970, so the result is index 8 (59940); any
    // rate from 119940 up falls through to 15.
    if (rate < TabFormatFieldrateToValue[i] || rate < midpoint)
      return i;
  }
  return 15;
}

unsigned int FormatFieldRateName2Value(T_FORMAT_FIELDRATE index)
{
  return index < FORMAT_FIELDRATE_COUNT ? TabFormatFieldrateToValue[index] : 0u;
}

unsigned int FormatAdaptParamsToRealFreqV(_FORMAT_PARAMETERS* params, unsigned int rate)
{
  params->verticalFreq = rate;
  // Divides by 1000 first and halves afterwards, so an interlaced line rate can differ by one Hz
  // from FormatComputeFreqLine, which divides by 2000 at once.
  params->horizontalFreq = params->totalLines * rate / 1000u;
  if (FormatIsInterlaced(params->scanType))
    params->horizontalFreq /= 2u;
  params->pixelClockFreq = params->totalPixelsPerLine * params->horizontalFreq;
  return params->pixelClockFreq;
}

void FormatAdaptParamsToRealFreqHV(_FORMAT_PARAMETERS* params, unsigned int hFreq, unsigned int vFreq)
{
  params->verticalFreq = vFreq;
  params->horizontalFreq = hFreq;
  params->pixelClockFreq = hFreq * params->totalPixelsPerLine;
}
