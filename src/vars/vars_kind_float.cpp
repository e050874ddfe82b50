/*
 * Instantiates the Float typed and numeric templates that vars_kinds.h declares extern.
 */
#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsFloatTraits, CLASS_VARS_FLOAT>;
template class VarsNumeric<VarsFloatTraits, CLASS_VARS_FLOAT>;
