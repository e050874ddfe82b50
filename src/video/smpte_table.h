#pragma once

// The 60 standard television and cinema timings and the display labels of the format
// table rows and of the colour depth and colour space enumerations.

#include "video/format_parameters.h"

#include <QHash>
#include <QString>

// Row index of the format table, 0 to 59.
typedef unsigned int ENUM_SMPTE_FORMAT_LIST;
inline constexpr unsigned int SMPTE_FORMAT_COUNT = 60;

extern const _FORMAT_PARAMETERS (&SMPTEFormatList)[SMPTE_FORMAT_COUNT];

// A copy of one row. An index beyond the table gives the reset record (name "NONE")
// rather than reading past the end.
_FORMAT_PARAMETERS SMPTEGetFormatParameters(ENUM_SMPTE_FORMAT_LIST index);

extern const QHash<unsigned int, QString> ENUM_SMPTE_FORMAT_LIST_LABEL_HashTab;

namespace SignalGenerator
{
extern const QHash<unsigned int, QString> ENUM_SIG_COLOR_DEPTH_LABEL_HashTab;
extern const QHash<unsigned int, QString> ENUM_SIG_COLOR_SPACE_LABEL_HashTab;
} // namespace SignalGenerator
