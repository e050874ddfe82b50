#include "video/format_parameters.h"

#include <type_traits>

// The record is copied byte for byte into script objects and through queued signals.
static_assert(std::is_trivially_copyable<_FORMAT_PARAMETERS>::value, "the format record must stay a plain value");
static_assert(sizeof(_FORMAT_PARAMETERS::name) == 17, "a format name holds 16 characters and its NUL");
