#pragma once

// Computer video timings by the VESA Coordinated Video Timing method (standard and
// reduced blanking), and the recognition of a CVT timing from its measured rates, sync
// widths and polarities. Integer arithmetic throughout: rates in mHz and Hz, periods in
// nanoseconds, each rounded where the method rounds.

#include "video/format_parameters.h"

struct _CVT_CONFIG_DATA {
  unsigned short width;  // active pixels; taken down to a multiple of 8
  unsigned short height; // active lines of the frame
  unsigned int rate;     // frame rate in mHz; doubled to the field rate when interlaced
  unsigned short margin; // thousandths of the active width or height, on each side
  bool reduced;          // reduced blanking
  bool interlaced;
  bool exactClock; // the clock of exactly the requested rate, not a 250 kHz step
};

// Why CVTGetFormatParameters refused a configuration, in the signal generator's check
// codes so that a caller can hand the reason on.
enum CVT_REFUSAL : int {
  CVT_COMPUTED = 0,
  CVT_REFUSED_TOO_LARGE = 2, // a total does not fit the record's fields
  CVT_REFUSED_TOO_SLOW = 3,  // no rate, no lines, or a line rate below 1 Hz
  CVT_REFUSED_TOO_FAST = 4,  // the field is shorter than the minimum vertical blanking
  CVT_REFUSED_TOO_NARROW = 5 // fewer than 8 active pixels
};

// Fills the whole timing and returns CVT_COMPUTED. A configuration the method cannot
// compute (see CVT_REFUSAL) leaves the record untouched and returns why.
int CVTGetFormatParameters(const _CVT_CONFIG_DATA* config, _FORMAT_PARAMETERS* params);
// Completes a measured timing (totalLines, vSync, horizontalFreq, verticalFreq and the
// polarities set) as a CVT timing; true when it is CVT-compatible. A line rate of 0, or
// totals too small to hold the blanking, leave the record untouched and give false.
bool CVTSearchForFormat(_FORMAT_PARAMETERS* params);
bool CVTFormatIsCompatible(const _FORMAT_PARAMETERS* params);
bool CVTFormatIsReduced(const _FORMAT_PARAMETERS* params);
