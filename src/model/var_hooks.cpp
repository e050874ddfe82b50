/*
 * Gives every typed variable of the model one set of access hooks, bundled in ModelHooks and
 * exported under six names. Before a read or write, a hook turns the source list into a
 * VarSourceTag, checks it against the variable's flags and traces a refusal. After a read it may
 * echo the value to listeners, and after a write it requests a save and dispatches the value
 * according to its source. VarHooksOf finds a kind's table by its type word, and
 * VarHooksPassReadsSilently tells callers when a hooked read would do no more than the cache read.
 */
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

// Only the first source element appears in traces; an empty source list traces as empty text
// instead of reaching first().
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

// Each hook reads the source's tag once and decides on it, rather than comparing the
// list's text against one tag after another.
bool EchoesReads(VarSourceTag tag)
{
  return VarSourceIsExtern(tag) || tag == VarSourceTag::DieseExtern;
}

// Returns whether a write of an unchanged value still counts as a change: always without
// SameValueFilter, and with it only for Init and Debug sources, so an Extern write of the same
// value is filtered.
bool VarsDoNotFilter(CLASS_VARS* var, T_VAR_EVT_SRC const& src)
{
  if (!HasFlag(var, VarsFlags::SameValueFilter))
    return true;
  VarSourceTag const tag = VarSourceTagOf(src);
  return tag == VarSourceTag::Init || tag == VarSourceTag::Debug;
}

// Picks the single read flag a source needs: the external tags and DieseExtern need ReadByExtern,
// Internal needs ReadByInternal, and every other tag, unknown ones included, needs ReadByOthers.
unsigned int ReadRightOf(VarSourceTag tag)
{
  if (EchoesReads(tag))
    return VarsFlags::ReadByExtern;
  if (tag == VarSourceTag::Internal)
    return VarsFlags::ReadByInternal;
  return VarsFlags::ReadByOthers;
}

bool VarsOnBeforeGet(CLASS_VARS* var, T_VAR_EVT_SRC const& src)
{
  if (HasFlag(var, ReadRightOf(VarSourceTagOf(src))))
    return true;
  KY_TRACE_ERROR("Read access not allowed on " + ModelTraceText(var->GetVarName()) + " by " + Tag(src));
  return false;
}

// Writes are granted by tag: Mem and Factory always, the others by their own flag (DieseIntern by
// Public), and any tag not listed is refused.
bool WriteAllowed(CLASS_VARS const* var, T_VAR_EVT_SRC const& src)
{
  switch (VarSourceTagOf(src)) {
  case VarSourceTag::Mem:
  case VarSourceTag::Factory:
    return true;
  case VarSourceTag::DieseIntern:
    return HasFlag(var, VarsFlags::Public);
  case VarSourceTag::Init:
    // The initialisation list itself, not a list that only begins with its tag.
    return src.size() == 1;
  case VarSourceTag::ComIntern:
    return HasFlag(var, VarsFlags::WriteByComIntern);
  case VarSourceTag::Extern:
  case VarSourceTag::Fav:
  case VarSourceTag::Kpl:
    return HasFlag(var, VarsFlags::WriteByExtern);
  case VarSourceTag::Internal:
    return HasFlag(var, VarsFlags::WriteByInternal);
  default:
    return false;
  }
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
  // The echo goes to external listeners only, with the origin completed by EchoList; the hook
  // returns true in every case, so it never fails the read.
  if (EchoesReads(VarSourceTagOf(src)))
    VARSMANAGER_DispatchExtSendSet(var, EchoList(src), linearIndex, value);
  return true;
}

bool VarsOnAfterGetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values)
{
  VarSourceTag const tag = VarSourceTagOf(src);
  // A whole read is echoed externally for external tags, and internally only for ComIntern and
  // DieseIntern while public communication is enabled; other tags send nothing.
  if (EchoesReads(tag))
    VARSMANAGER_DispatchExtSendSetAll(var, EchoList(src), values);
  else if ((tag == VarSourceTag::ComIntern || tag == VarSourceTag::DieseIntern) && VarsHelpers_PublicCommIsEnable())
    VARSMANAGER_DispatchIntSendSetAll(var, src, values);
  return true;
}

bool VarsOnAfterChange(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QVariant const& value, unsigned int linearIndex)
{
  VarSourceTag const tag = VarSourceTagOf(src);
  if (tag == VarSourceTag::Init || tag == VarSourceTag::Ignore)
    return true;
  // Init and Ignore writes stay silent; otherwise a memorised variable asks to be saved unless the
  // write itself came from Mem.
  if (VarsHelpers_IsMemorised(var) && tag != VarSourceTag::Mem)
    emit var->SIGNAL_SaveVarRequest(var);
  // External, Internal and Mem writes reach external listeners, and internal ones too when the
  // variable is public and public communication is on; Quillmar sources reach external listeners
  // only; any other source is traced and still returns true.
  if (VarSourceIsExtern(tag) || tag == VarSourceTag::Internal || tag == VarSourceTag::Mem) {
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
  VarSourceTag const tag = VarSourceTagOf(src);
  // An unchanged value is re-sent only for external tags, and only to external listeners; Init,
  // Ignore, Mem, Internal and Quillmar sources pass quietly, and anything else is traced.
  if (tag == VarSourceTag::Init || tag == VarSourceTag::Ignore || tag == VarSourceTag::Mem)
    return true;
  if (VarSourceIsExtern(tag)) {
    VARSMANAGER_DispatchExtSendSet(var, src, linearIndex, value);
    return true;
  }
  if (tag == VarSourceTag::Internal || VarsHelpers_SourceIsQuillmar(src))
    return true;
  KY_TRACE_ERROR("VarsOnAfterNotChange on " + ModelTraceText(var->GetVarName()) + " with src " + Tag(src) +
                 " was not handled by");
  return true;
}

// Positional initialisation: these functions must stay in the order of _VARS_INIT_DESC's members,
// because each one lands in its member by place alone.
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
  // Exact, case-sensitive match over the six rows: "Bool" finds VAR_EXT_InitBoolDesc, while "bool"
  // gives null.
  for (Row const& row : rows)
    if (typeWord == QLatin1String(row.typeWord))
      return row.hooks;
  return nullptr;
}

bool VarHooksPassReadsSilently(CLASS_VARS const* var, VarSourceTag tag)
{
  // Hooks are recognised by address, so only null or this file's own functions can count as
  // silent; any other OnBeforeGet or OnAfterGet makes the answer false.
  CLASS_VARS::_VARS_INIT_DESC const& hooks = var->GetHooks();
  // The model's gate refuses (and traces) only without the read right of the source; its
  // after-read hook echoes only external reads.
  bool const gatePasses =
      hooks.OnBeforeGet == nullptr || (hooks.OnBeforeGet == VarsOnBeforeGet && HasFlag(var, ReadRightOf(tag)));
  bool const afterIsQuiet = hooks.OnAfterGet == nullptr || (hooks.OnAfterGet == VarsOnAfterGet && !EchoesReads(tag));
  return gatePasses && afterIsQuiet;
}
