#pragma once

#include "utils/regular_file.h"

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
  // gives true, with a trace. Only a regular file is read.
  // `links`: Refuse for a session's own file: a link at its name is not read (false,
  // traced), and a file that restores nothing is kept aside (SavedValuesFile::KeepAside)
  // before the next stop writes over it. Follow for the platform's file, which no stop
  // writes over: it is never moved.
  bool ImportVariables(QString const& filePath, bool upgrade, RegularFile::Links links = RegularFile::Links::Refuse);

private:
  CLASS_VARIABLES_CONTAINER* m_container;
};
