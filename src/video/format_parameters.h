#pragma once

// The timing record of one video format, passed by value wherever a video signal is
// described (session input signals, the device scripts' signal-format objects, the CVT
// computation and the format functions).

#include <QMetaType>

// Only the values below occur in the program.
enum _FORMAT_STANDARD : unsigned int {
  FORMAT_STANDARD_SMPTE_TABLE = 0,
  FORMAT_STANDARD_CVT = 3,
  FORMAT_STANDARD_NONE = 6,
};

enum _FORMAT_TYPE : unsigned int {
  FORMAT_TYPE_SD = 0,
  FORMAT_TYPE_ED = 1,
  FORMAT_TYPE_HD = 2,
  FORMAT_TYPE_COMPUTER = 3,
  FORMAT_TYPE_NONE = 4,
};

enum _FORMAT_ASP_RATIO : unsigned int {
  FORMAT_ASP_RATIO_5_4 = 0,
  FORMAT_ASP_RATIO_4_3 = 1,
  FORMAT_ASP_RATIO_16_10 = 2,
  FORMAT_ASP_RATIO_15_9 = 3,
  FORMAT_ASP_RATIO_16_9 = 4,
  FORMAT_ASP_RATIO_19_10 = 5,
  FORMAT_ASP_RATIO_21_9 = 6,
  FORMAT_ASP_RATIO_NONE = 7,
};

// Every value other than progressive counts as interlaced.
enum _FORMAT_SCAN_TYPE : unsigned int {
  FORMAT_SCAN_TYPE_PROGRESSIVE = 0,
  FORMAT_SCAN_TYPE_INTERLACED = 1,      // 576i and 1080i
  FORMAT_SCAN_TYPE_INTERLACED_ALT = 2,  // 480i and 1035i
  FORMAT_SCAN_TYPE_SEGMENTED_FRAME = 3, // 1080PsF, and interlaced computer timings
  FORMAT_SCAN_TYPE_NONE = 4,
};

enum ENUM_SIG_COLOR_DEPTH : unsigned int {
  SIG_COLOR_DEPTH_18_BITS = 0,
  SIG_COLOR_DEPTH_24_BITS = 1,
  SIG_COLOR_DEPTH_30_BITS = 2,
  SIG_COLOR_DEPTH_36_BITS = 3,
  SIG_COLOR_DEPTH_48_BITS = 4,
  SIG_COLOR_DEPTH_NONE = 5,
};

enum ENUM_SIG_COLOR_SPACE : unsigned int {
  SIG_COLOR_SPACE_RGB_LIMITED = 0,
  SIG_COLOR_SPACE_RGB_FULL = 1,
  SIG_COLOR_SPACE_YCBCR_601_444 = 2,
  SIG_COLOR_SPACE_YCBCR_601_422 = 3,
  SIG_COLOR_SPACE_YCBCR_601_420 = 4,
  SIG_COLOR_SPACE_YCBCR_709_444 = 5,
  SIG_COLOR_SPACE_YCBCR_709_422 = 6,
  SIG_COLOR_SPACE_YCBCR_709_420 = 7,
  SIG_COLOR_SPACE_XVYCC_601_444 = 8,
  SIG_COLOR_SPACE_XVYCC_601_422 = 9,
  SIG_COLOR_SPACE_XVYCC_601_420 = 10,
  SIG_COLOR_SPACE_XVYCC_709_444 = 11,
  SIG_COLOR_SPACE_XVYCC_709_422 = 12,
  SIG_COLOR_SPACE_XVYCC_709_420 = 13,
  SIG_COLOR_SPACE_SYCC_601_444 = 14,
  SIG_COLOR_SPACE_SYCC_601_422 = 15,
  SIG_COLOR_SPACE_SYCC_601_420 = 16,
  SIG_COLOR_SPACE_ADOBE_YCC_601_444 = 17,
  SIG_COLOR_SPACE_ADOBE_YCC_601_422 = 18,
  SIG_COLOR_SPACE_ADOBE_YCC_601_420 = 19,
  SIG_COLOR_SPACE_ADOBE_RGB = 20,
  SIG_COLOR_SPACE_Y_ONLY = 21,
  SIG_COLOR_SPACE_YCBCR_601_444_FULL = 22,
  SIG_COLOR_SPACE_YCBCR_601_422_FULL = 23,
  SIG_COLOR_SPACE_YCBCR_601_420_FULL = 24,
  SIG_COLOR_SPACE_YCBCR_709_444_FULL = 25,
  SIG_COLOR_SPACE_YCBCR_709_422_FULL = 26,
  SIG_COLOR_SPACE_YCBCR_709_420_FULL = 27,
  SIG_COLOR_SPACE_NONE = 34,
};

struct _FORMAT_PARAMETERS {
  unsigned int pixelClockFreq; // Hz
  unsigned int verticalFreq;   // mHz: frame rate when progressive, field rate otherwise
  unsigned int horizontalFreq; // Hz
  unsigned short totalPixelsPerLine;
  unsigned short totalLines;
  char name[17]; // NUL-terminated, at most 16 characters
  unsigned char vSync;
  unsigned short vBackPorchOdd; // the first field, or the frame when progressive
  unsigned short vActiveLinesOdd;
  unsigned short vFrontPorchOdd;
  unsigned short vBackPorchEven; // the second field; 0 when progressive
  unsigned short vActiveLinesEven;
  unsigned short vFrontPorchEven;
  unsigned short hSync;
  unsigned short hBackPorch;
  unsigned short hActivePixPerLine;
  unsigned short hFrontPorch;
  unsigned short broadPulseStart; // 0 when the timing has no broad pulses
  unsigned short broadPulseSize;
  unsigned short fieldOddStart; // both 0 when progressive
  unsigned short fieldEvenStart;
  unsigned char formatEnum; // row of the format table, 255 for a CVT timing
  _FORMAT_STANDARD formatStandard;
  _FORMAT_TYPE formatType;
  _FORMAT_ASP_RATIO aspectRatio;
  _FORMAT_SCAN_TYPE scanType;
  // One flag byte: bit 0, bit 1, bit 2, then bits 3 to 7 read back with their sign.
  unsigned char syncTriLevel : 1;
  unsigned char vSyncPol : 1; // 1 positive, 0 negative
  unsigned char hSyncPol : 1;
  signed char pixelRepeatCoeff : 5;
  ENUM_SIG_COLOR_DEPTH colorDepth;
  ENUM_SIG_COLOR_SPACE colorSpace;
};

typedef _FORMAT_PARAMETERS T_FORMAT_PARAMETERS;

// The record when no format is known: every timing field 0, name "NONE", standard, type,
// aspect ratio, scan, colour depth and colour space "none", the flag byte 0.
_FORMAT_PARAMETERS FormatParametersReset();
// A format name cut to the record's 16 bytes, never inside a UTF-8 sequence.
void FormatParametersSetName(_FORMAT_PARAMETERS& params, char const* utf8);

Q_DECLARE_METATYPE(_FORMAT_PARAMETERS)
