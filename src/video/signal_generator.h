#pragma once

// Builds one format record from a signal description: a row of the format table, a CVT
// timing, or a detailed timing given field by field, and tells whether the result lies
// within the generator's range.

#include "video/format_parameters.h"

// What the generator is asked to build.
struct _SIGNAL_INFO {
  unsigned int signalType;   // 0 a row of the format table, 1 a computer timing
  unsigned int smpteFormat;  // row of the format table
  unsigned int computerKind; // 0 CVT, 1 detailed timing
  unsigned int verticalFreq; // mHz
  unsigned int hActive;
  unsigned int hFrontPorch;
  unsigned int hBackPorch;
  unsigned int hSync;
  bool hSyncPol; // true positive
  unsigned int vActive;
  unsigned int vFrontPorch;
  unsigned int vBackPorch;
  unsigned int vSync;
  bool vSyncPol;
  bool reduced;
};

namespace SignalGenerator
{

// Results of CheckFormatParameters, tested in this order.
enum CHECK_CODE : unsigned int {
  CHECK_VALID = 1,
  CHECK_CLOCK_TOO_HIGH = 2,     // above 660 MHz
  CHECK_CLOCK_TOO_LOW = 3,      // below 13.5 MHz
  CHECK_LINE_RATE_TOO_HIGH = 4, // above 160 kHz
  CHECK_LINE_TOO_SHORT = 5,     // fewer than 640 pixels per line
};

class CLASS_SIGNAL_GENERATOR
{
public:
  CLASS_SIGNAL_GENERATOR();

  void ResetFormatParameters();
  unsigned int CheckFormatParameters(const _FORMAT_PARAMETERS& params) const;
  void GetFormatBasename(_FORMAT_PARAMETERS& params) const;
  unsigned int GenerateFormatCVT(const _SIGNAL_INFO& info);
  unsigned int GenerateFormatFULL(const _SIGNAL_INFO& info);
  unsigned int CheckComputerDataValidity(const _SIGNAL_INFO& info);
  const _FORMAT_PARAMETERS& GetFormatParameters() const { return m_formatParameters; }

private:
  _FORMAT_PARAMETERS m_formatParameters;
};

} // namespace SignalGenerator
