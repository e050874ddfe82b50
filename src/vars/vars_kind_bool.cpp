/*
 * Instantiates the Bool typed and numeric templates that vars_kinds.h declares extern.
 */
#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsBoolTraits, CLASS_VARS_BOOL>;
template class VarsNumeric<VarsBoolTraits, CLASS_VARS_BOOL>;
