#include "vars/vars_restore.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "vars/vars.h"
#include "vars/vars_kind_table.h"

bool VarsRestoredValue(CLASS_VARS const& target, CLASS_VARS const& saved, unsigned int savedIndex,
                       VarsRestoreCheck check, QVariant* value)
{
  QVariant const kept = saved.LinearGetAsKept(savedIndex);
  VarsKind const* const kind = target.GetKind();
  QVariant converted;
  bool const fits = kind != nullptr && kind->fromFile(kept, &converted) &&
                    (check == VarsRestoreCheck::Kind || target.AcceptsValue(converted));
  if (!fits) {
    KY_TRACE_ERROR("The file's value " + TraceFormat::ClientText(kept.toString()) + " for " +
                   TraceFormat::EscapeControlCharacters(target.GetVarName()) + " at item " +
                   QString::number(savedIndex) + " is not one of its values: not restored");
    return false;
  }
  *value = converted;
  return true;
}
