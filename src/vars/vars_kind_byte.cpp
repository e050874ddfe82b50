/*
 * Instantiates the Byte typed and numeric templates that vars_kinds.h declares extern.
 */
#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsByteTraits, CLASS_VARS_BYTE>;
template class VarsNumeric<VarsByteTraits, CLASS_VARS_BYTE>;
