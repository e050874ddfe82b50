#pragma once

// Tests on source lists and on variable properties shared by the access hooks, the
// command path and the scripts. A tag test looks at element 0 only, by exact text.

#include "vars/var_sources.h"
#include "vars/vars.h"

class CLASS_VARS_INDEX;

bool VarsHelpers_IsInitSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsBridgeSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsMemSrc(T_VAR_EVT_SRC const& src);
// "EXTERN", "FAV" or "KPL".
bool VarsHelpers_IsExternSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsDebugSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsInternalDieseSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsExternalDieseSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsInternalComSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsIgnoreSrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsFactorySrc(T_VAR_EVT_SRC const& src);
bool VarsHelpers_IsKPLSrc(T_VAR_EVT_SRC const& src);
// Element 1 names the service tool; element 0 does not matter.
bool VarsHelpers_SourceIsQuillmar(T_VAR_EVT_SRC const& src);

// Process-wide switch of the internal-send callbacks; off from start-up.
void VarsHelpers_EnablePublicComm(bool enable);
bool VarsHelpers_PublicCommIsEnable();

bool VarsHelpers_IsPublic(CLASS_VARS const* var);
bool VarsHelpers_IsProtected(CLASS_VARS const* var);
bool VarsHelpers_HasToUpdateLCD(CLASS_VARS const* var);
// Has memory information; neither a flag nor the export category counts.
bool VarsHelpers_IsMemorised(CLASS_VARS const* var);

// One position as "v1,v2,...", each value in its dimension's own range; "0" without index.
QString VarsHelpers_GetIndexForLog(CLASS_VARS_INDEX const* index, unsigned int linearIndex);

// Flag bits of a variable as the model reads them.
namespace VarsFlags
{
constexpr unsigned int SameValueFilter = 0x1;
constexpr unsigned int ReadByOthers = 0x2;
constexpr unsigned int WriteByComIntern = 0x4;
constexpr unsigned int ReadByExtern = 0x8;
constexpr unsigned int WriteByExtern = 0x10;
constexpr unsigned int ReadByInternal = 0x20;
constexpr unsigned int WriteByInternal = 0x40;
constexpr unsigned int Protected = 0x200;
constexpr unsigned int UpdateDisplay = 0x20000;
constexpr unsigned int Public = 0x40000;
} // namespace VarsFlags
