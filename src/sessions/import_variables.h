#pragma once

#include <QString>

class CLASS_MODEL_VARIABLES_MANAGER;
class CLASS_VARIABLES_CONTAINER;

// Writes the values saved in a session's Conf/Conf.json back into a freshly loaded
// variable model. Made on the stack for one import; copies share the model.
class CLASS_IMPORT_VARIABLES
{
public:
  // The model manager is not owned and must outlive the importer.
  explicit CLASS_IMPORT_VARIABLES(CLASS_MODEL_VARIABLES_MANAGER* model);
  ~CLASS_IMPORT_VARIABLES();
  CLASS_IMPORT_VARIABLES(CLASS_IMPORT_VARIABLES const&) = default;
  CLASS_IMPORT_VARIABLES& operator=(CLASS_IMPORT_VARIABLES const&) = default;

  // True when every saved variable was gone through. False when the file cannot be read
  // or is empty, or when a variable's revision or number of dimensions differs from the
  // model's (the import stops there; values written before stay). An upgrade leaves out
  // the model's variables that are not memorised. A file that does not parse, holds no
  // list, or is far larger than the model's variables could fill restores nothing and
  // gives true, with a trace, and is first copied aside (SavedValuesFile::KeepAside).
  bool ImportVariables(QString const& filePath, bool upgrade);

private:
  CLASS_VARIABLES_CONTAINER* m_container;
};
