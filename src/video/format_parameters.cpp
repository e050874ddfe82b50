#include "video/format_parameters.h"

#include <cstring>
#include <type_traits>

// The record is copied byte for byte into script objects and through queued signals.
static_assert(std::is_trivially_copyable<_FORMAT_PARAMETERS>::value, "the format record must stay a plain value");
static_assert(sizeof(_FORMAT_PARAMETERS::name) == 17, "a format name holds 16 characters and its NUL");

_FORMAT_PARAMETERS FormatParametersReset()
{
  _FORMAT_PARAMETERS params;
  std::memset(&params, 0, sizeof params);
  FormatParametersSetName(params, "NONE");
  params.formatStandard = FORMAT_STANDARD_NONE;
  params.formatType = FORMAT_TYPE_NONE;
  params.aspectRatio = FORMAT_ASP_RATIO_NONE;
  params.scanType = FORMAT_SCAN_TYPE_NONE;
  params.colorDepth = SIG_COLOR_DEPTH_NONE;
  params.colorSpace = SIG_COLOR_SPACE_NONE;
  return params;
}

void FormatParametersSetName(_FORMAT_PARAMETERS& params, char const* utf8)
{
  std::size_t length = std::strlen(utf8);
  std::size_t const capacity = sizeof params.name - 1;
  if (length > capacity) {
    length = capacity;
    // Step back over continuation bytes so that a character is never split.
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
      --length;
  }
  std::memset(params.name, 0, sizeof params.name);
  std::memcpy(params.name, utf8, length);
}
