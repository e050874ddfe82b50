/*
 * Answers yes-or-no questions about a variable event's source list and about a variable's flags
 * and memory information, and formats an array position for traces. Each tag test compares the tag
 * that VarSourceTagOf derives from the list with a single VarSourceTag value. The extern test asks
 * VarSourceIsExtern instead. The public-communication switch is one file-local boolean: the enable
 * function sets it and the query reads it back.
 */
#include "model/vars_helpers.h"

#include "vars/vars_index.h"

#include <QVarLengthArray>

namespace
{
bool TagIs(T_VAR_EVT_SRC const& src, VarSourceTag tag)
{
  // Exact equality of tags, so each test built on this matches one tag and no other.
  return VarSourceTagOf(src) == tag;
}

// Nothing in the program turns it on; read and written without a lock, as the hooks
// only read it.
bool EnablePublicComm = false;
} // namespace

bool VarsHelpers_IsInitSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Init);
}
bool VarsHelpers_IsBridgeSrc(T_VAR_EVT_SRC const& src)
{
  // Matches the Internal tag.
  return TagIs(src, VarSourceTag::Internal);
}
bool VarsHelpers_IsMemSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Mem);
}

bool VarsHelpers_IsExternSrc(T_VAR_EVT_SRC const& src)
{
  // Goes through VarSourceIsExtern rather than TagIs, so this one test accepts more than one tag.
  return VarSourceIsExtern(VarSourceTagOf(src));
}

bool VarsHelpers_IsDebugSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Debug);
}
bool VarsHelpers_IsInternalDieseSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::DieseIntern);
}
bool VarsHelpers_IsExternalDieseSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::DieseExtern);
}
bool VarsHelpers_IsInternalComSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::ComIntern);
}
bool VarsHelpers_IsIgnoreSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Ignore);
}
bool VarsHelpers_IsFactorySrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Factory);
}
bool VarsHelpers_IsKPLSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, VarSourceTag::Kpl);
}

bool VarsHelpers_SourceIsQuillmar(T_VAR_EVT_SRC const& src)
{
  // The size check runs first so that at(1) is never reached on a list of fewer than two elements;
  // the text must match exactly.
  return src.size() >= 2 && src.at(1) == QLatin1String("CAN_QUILLMAR");
}

void VarsHelpers_EnablePublicComm(bool enable)
{
  EnablePublicComm = enable;
}
bool VarsHelpers_PublicCommIsEnable()
{
  return EnablePublicComm;
}

bool VarsHelpers_IsPublic(CLASS_VARS const* var)
{
  // Each flag test masks one VarsFlags bit, so any other bits set on the variable leave the result
  // unchanged.
  return (var->GetFlags() & VarsFlags::Public) != 0;
}
bool VarsHelpers_IsProtected(CLASS_VARS const* var)
{
  return (var->GetFlags() & VarsFlags::Protected) != 0;
}
bool VarsHelpers_HasToUpdateLCD(CLASS_VARS const* var)
{
  return (var->GetFlags() & VarsFlags::UpdateDisplay) != 0;
}
bool VarsHelpers_IsMemorised(CLASS_VARS const* var)
{
  return var->GetMemInfo() != nullptr;
}

QString VarsHelpers_GetIndexForLog(CLASS_VARS_INDEX const* index, unsigned int linearIndex)
{
  if (index == nullptr)
    return QStringLiteral("0");
  unsigned int const count = index->GetNumberOfDimensions();
  // Sized to the dimension count before GetIndexInArray fills it; up to eight dimensions fit in
  // the inline storage without a heap allocation.
  QVarLengthArray<unsigned int, 8> values(static_cast<int>(count));
  // With zero dimensions the index is not asked, and the join below then gives an empty string,
  // not "0".
  if (count > 0)
    index->GetIndexInArray(linearIndex, values.data());
  QStringList texts;
  for (unsigned int value : values)
    texts.append(QString::number(value));
  // Example: an index of two dimensions that maps the linear position to 1 and 3 gives "1,3".
  return texts.join(QLatin1Char(','));
}
