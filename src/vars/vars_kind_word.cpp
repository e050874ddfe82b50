#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsWordTraits, CLASS_VARS_WORD>;
template class VarsNumeric<VarsWordTraits, CLASS_VARS_WORD>;
