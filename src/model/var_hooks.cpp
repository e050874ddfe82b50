#include "model/var_hooks.h"

#include "model/hook_callbacks.h"
#include "model/model_traces.h"
#include "model/vars_helpers.h"

namespace
{
bool HasFlag(CLASS_VARS const* var, unsigned int bit)
{
  return (var->GetFlags() & bit) != 0;
}

QString Tag(T_VAR_EVT_SRC const& src)
{
  return src.isEmpty() ? QString() : ModelTraceText(src.first());
}

// A two-element list gets its origin repeated as element 2, so that every listener of a
// read echo finds the origin in the same place.
T_VAR_EVT_SRC EchoList(T_VAR_EVT_SRC const& src)
{
  T_VAR_EVT_SRC echo = src;
  if (echo.size() == 2)
    echo.append(echo.at(1));
  return echo;
}

bool EchoesReads(T_VAR_EVT_SRC const& src)
{
  return VarsHelpers_IsExternSrc(src) || VarsHelpers_IsExternalDieseSrc(src);
}

bool VarsDoNotFilter(CLASS_VARS* var, T_VAR_EVT_SRC const& src)
{
  return !HasFlag(var, VarsFlags::SameValueFilter) || VarsHelpers_IsInitSrc(src) || VarsHelpers_IsDebugSrc(src);
}

bool VarsOnBeforeGet(CLASS_VARS* var, T_VAR_EVT_SRC const& src)
{
  unsigned int needed = VarsFlags::ReadByOthers;
  if (EchoesReads(src))
    needed = VarsFlags::ReadByExtern;
  else if (VarsHelpers_IsBridgeSrc(src))
    needed = VarsFlags::ReadByInternal;
  if (HasFlag(var, needed))
    return true;
  KY_TRACE_ERROR("Read access not allowed on " + ModelTraceText(var->GetVarName()) + " by " + Tag(src));
  return false;
}

bool WriteAllowed(CLASS_VARS const* var, T_VAR_EVT_SRC const& src)
{
  if (VarsHelpers_IsMemSrc(src) || VarsHelpers_IsFactorySrc(src))
    return true;
  if (VarsHelpers_IsInternalDieseSrc(src) && HasFlag(var, VarsFlags::Public))
    return true;
  if (src == SRC_INIT_REF)
    return true;
  if (VarsHelpers_IsInternalComSrc(src))
    return HasFlag(var, VarsFlags::WriteByComIntern);
  if (VarsHelpers_IsExternSrc(src))
    return HasFlag(var, VarsFlags::WriteByExtern);
  if (VarsHelpers_IsBridgeSrc(src))
    return HasFlag(var, VarsFlags::WriteByInternal);
  return false;
}

bool VarsOnBeforeSet(CLASS_VARS* var, T_VAR_EVT_SRC const& src)
{
  if (WriteAllowed(var, src))
    return true;
  KY_TRACE_ERROR("Write access not allowed on " + ModelTraceText(var->GetVarName()) + " by " + Tag(src));
  return false;
}

bool VarsOnAfterGet(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QVariant const& value, unsigned int linearIndex)
{
  if (EchoesReads(src))
    VARSMANAGER_DispatchExtSendSet(var, EchoList(src), linearIndex, value);
  return true;
}

bool VarsOnAfterGetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values)
{
  if (EchoesReads(src))
    VARSMANAGER_DispatchExtSendSetAll(var, EchoList(src), values);
  else if ((VarsHelpers_IsInternalComSrc(src) || VarsHelpers_IsInternalDieseSrc(src)) &&
           VarsHelpers_PublicCommIsEnable())
    VARSMANAGER_DispatchIntSendSetAll(var, src, values);
  return true;
}

bool VarsOnAfterChange(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QVariant const& value, unsigned int linearIndex)
{
  if (VarsHelpers_IsInitSrc(src) || VarsHelpers_IsIgnoreSrc(src))
    return true;
  if (VarsHelpers_IsMemorised(var) && !VarsHelpers_IsMemSrc(src))
    emit var->SIGNAL_SaveVarRequest(var);
  if (VarsHelpers_IsExternSrc(src) || VarsHelpers_IsBridgeSrc(src) || VarsHelpers_IsMemSrc(src)) {
    VARSMANAGER_DispatchExtSendSet(var, src, linearIndex, value);
    if (VarsHelpers_IsPublic(var) && VarsHelpers_PublicCommIsEnable())
      VARSMANAGER_DispatchIntSendSet(var, src, linearIndex, value);
    return true;
  }
  if (VarsHelpers_SourceIsQuillmar(src)) {
    VARSMANAGER_DispatchExtSendSet(var, src, linearIndex, value);
    return true;
  }
  KY_TRACE_ERROR("VarsOnAfterChange on " + ModelTraceText(var->GetVarName()) + " with src " + Tag(src) +
                 " was not handled by");
  return true;
}

bool VarsOnAfterNotChange(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QVariant const& value, unsigned int linearIndex)
{
  if (VarsHelpers_IsInitSrc(src) || VarsHelpers_IsIgnoreSrc(src) || VarsHelpers_IsMemSrc(src))
    return true;
  if (VarsHelpers_IsExternSrc(src)) {
    VARSMANAGER_DispatchExtSendSet(var, src, linearIndex, value);
    return true;
  }
  if (VarsHelpers_IsBridgeSrc(src) || VarsHelpers_SourceIsQuillmar(src))
    return true;
  KY_TRACE_ERROR("VarsOnAfterNotChange on " + ModelTraceText(var->GetVarName()) + " with src " + Tag(src) +
                 " was not handled by");
  return true;
}

constexpr CLASS_VARS::_VARS_INIT_DESC ModelHooks{VarsDoNotFilter,     VarsOnBeforeGet, VarsOnAfterGet,
                                                 VarsOnAfterGetAll,   VarsOnBeforeSet, VarsOnAfterChange,
                                                 VarsOnAfterNotChange};
} // namespace

CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitByteDesc = ModelHooks;
CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitWordDesc = ModelHooks;
CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitDWordDesc = ModelHooks;
CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitStringDesc = ModelHooks;
CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitFloatDesc = ModelHooks;
CLASS_VARS::_VARS_INIT_DESC const VAR_EXT_InitBoolDesc = ModelHooks;

CLASS_VARS::_VARS_INIT_DESC const* VarHooksOf(QString const& typeWord)
{
  struct Row {
    char const* typeWord;
    CLASS_VARS::_VARS_INIT_DESC const* hooks;
  };
  static Row const rows[] = {{"Bool", &VAR_EXT_InitBoolDesc},   {"Byte", &VAR_EXT_InitByteDesc},
                             {"Word", &VAR_EXT_InitWordDesc},   {"DWord", &VAR_EXT_InitDWordDesc},
                             {"Float", &VAR_EXT_InitFloatDesc}, {"String", &VAR_EXT_InitStringDesc}};
  for (Row const& row : rows)
    if (typeWord == QLatin1String(row.typeWord))
      return row.hooks;
  return nullptr;
}
