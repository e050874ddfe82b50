#include "model/vars_helpers.h"

#include "vars/vars_index.h"

#include <QVarLengthArray>

namespace
{
bool TagIs(T_VAR_EVT_SRC const& src, QStringList const& tag)
{
  return !src.isEmpty() && src.first() == tag.first();
}

// Nothing in the program turns it on; read and written without a lock, as the hooks
// only read it.
bool EnablePublicComm = false;
} // namespace

bool VarsHelpers_IsInitSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_INIT_REF);
}
bool VarsHelpers_IsBridgeSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_INTERNAL_REF);
}
bool VarsHelpers_IsMemSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_MEM_REF);
}

bool VarsHelpers_IsExternSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_EXTERN_REF) || TagIs(src, SRC_COM_FAV_REF) || TagIs(src, SRC_COM_KPL_REF);
}

bool VarsHelpers_IsDebugSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_DEBUG_REF);
}
bool VarsHelpers_IsInternalDieseSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_DIESE_INTERN_REF);
}
bool VarsHelpers_IsExternalDieseSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_DIESE_EXTERN_REF);
}
bool VarsHelpers_IsInternalComSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_INTERN_REF);
}
bool VarsHelpers_IsIgnoreSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_IGNORE_REF);
}
bool VarsHelpers_IsFactorySrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_FACTORY_REF);
}
bool VarsHelpers_IsKPLSrc(T_VAR_EVT_SRC const& src)
{
  return TagIs(src, SRC_COM_KPL_REF);
}

bool VarsHelpers_SourceIsQuillmar(T_VAR_EVT_SRC const& src)
{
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
  QVarLengthArray<unsigned int, 8> values(static_cast<int>(count));
  if (count > 0)
    index->GetIndexInArray(linearIndex, values.data());
  QStringList texts;
  for (unsigned int value : values)
    texts.append(QString::number(value));
  return texts.join(QLatin1Char(','));
}
