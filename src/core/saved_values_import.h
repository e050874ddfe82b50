#pragma once

// Writes a saved session's values ("Conf.json") back into a freshly loaded model. The one
// place where the simulation start reaches the session store's import of saved values.

#include <QString>

class CLASS_MODEL_VARIABLES_MANAGER;

// False when the file could not be imported; the caller reports it and the start goes on.
bool ImportSessionSavedValues(CLASS_MODEL_VARIABLES_MANAGER* model, QString const& confFile);
