#pragma once

// Free functions of the video format library: aspect-ratio lookups, the interlace test,
// pixel-clock and line-rate formulas and the standard field rates. Rates are in mHz,
// frequencies in Hz; all arithmetic is unsigned and nothing keeps state.

#include "video/format_parameters.h"

// Index into TabFormatFieldrateToValue; 16 stands for "no rate".
typedef unsigned int T_FORMAT_FIELDRATE;

inline constexpr unsigned int FORMAT_FIELDRATE_COUNT = 17;
extern const unsigned int TabFormatFieldrateToValue[FORMAT_FIELDRATE_COUNT];

// Per aspect ratio (0 to 7): numerator, denominator, ratio in thousandths and the CVT
// vertical sync width in lines.
extern const unsigned int TabFormatAspectRatioNumerator[8];
extern const unsigned int TabFormatAspectRatioDenominator[8];
extern const unsigned int TabFormatAspectRatioValue[8];
extern const unsigned int TabFormatAspectRatioCVTVSync[8];

// The value must be 0 to 7; anything else reads as 7 (none).
unsigned int FormatGetAspectRatioNumerator(_FORMAT_ASP_RATIO ratio);
unsigned int FormatGetAspectRatioDenominator(_FORMAT_ASP_RATIO ratio);
unsigned int FormatGetAspectRatioValue(_FORMAT_ASP_RATIO ratio);
// The first ratio whose value lies within 25 thousandths of width / height; 7 when none.
_FORMAT_ASP_RATIO FormatGetAspectRatio(unsigned short width, unsigned short height);

bool FormatIsInterlaced(_FORMAT_SCAN_TYPE scan);
// The pixel clock of a timing of a x b total pixels at the rate (halved when interlaced).
unsigned int FormatComputeFreqPixel(unsigned int rate, unsigned short a, unsigned short b, _FORMAT_SCAN_TYPE scan);
unsigned int FormatComputeFreqLine(unsigned int rate, unsigned short lines, _FORMAT_SCAN_TYPE scan);
T_FORMAT_FIELDRATE FormatGetClosestNormalizeRate(unsigned int rate);
unsigned int FormatFieldRateName2Value(T_FORMAT_FIELDRATE index);
// Re-rates a timing to a measured frequency; returns the new pixel clock.
unsigned int FormatAdaptParamsToRealFreqV(_FORMAT_PARAMETERS* params, unsigned int rate);
void FormatAdaptParamsToRealFreqHV(_FORMAT_PARAMETERS* params, unsigned int hFreq, unsigned int vFreq);
