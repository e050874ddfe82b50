/*
 * Instantiates the DWord typed and numeric templates that vars_kinds.h declares extern.
 */
#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsDWordTraits, CLASS_VARS_DWORD>;
template class VarsNumeric<VarsDWordTraits, CLASS_VARS_DWORD>;
