#pragma once

// The configuration modules of a DAX device: one bit each in a 32-bit mask. Most are
// carried by the variables of one export category, written to one file of "VARS"; the
// frame library (128) and the Plumox settings (256) are folders.

#include <QMap>
#include <QString>

namespace DaxModules
{
inline constexpr unsigned int kFrames = 0x80;
inline constexpr unsigned int kPlumox = 0x100;
inline constexpr unsigned int kLogs = 0x4000;
} // namespace DaxModules

// Bit -> export category of its variables (13 modules; not 128 or 256).
QMap<unsigned int, QString> const& MappingDeviceModuleToVarCategoryExport();
// Bit -> base name of its variable file in "VARS".
QMap<unsigned int, QString> const& MappingDeviceModuleToVarModuleFileName();
// Bit -> display name, plus 0 "NONE" and 0xFFFFFFFF "All" (never listed as modules).
QMap<unsigned int, QString> const& ENUM_DEVICE_MODULE_LABEL_HashTab();
