#include "core/saved_values_import.h"

#include "traces/traces.h"

bool ImportSessionSavedValues(CLASS_MODEL_VARIABLES_MANAGER*, QString const& confFile)
{
  // The session store's import of saved values is not part of this build yet.
  KY_TRACE_ERROR("No import of saved values is available for " + confFile);
  return false;
}
