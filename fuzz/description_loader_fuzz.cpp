// Arbitrary contents for a device's four description files, then a read and a write of
// the variables that loaded. Input: the GENERIC_ENUM, GENERIC_DIM, GENERIC_INDEXES and
// GENERIC_VAR contents in that order, separated by lines of "%%"; an empty or missing
// part is a file the device does not have.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "vars/var_sources.h"
#include "vars/vars.h"
#include "vars/vars_index.h"

#include <QDir>

namespace
{
// Commands are sent to the first few variables only: a large model is already exercised
// by its loading.
constexpr int kVariablesCommanded = 32;
} // namespace

int FuzzDescriptionLoader(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  static char const* const kFileNames[] = {"GENERIC_ENUM.json", "GENERIC_DIM.json", "GENERIC_INDEXES.json",
                                           "GENERIC_VAR.json"};
  QString const folder = FuzzScratchFolder() + "/description";
  QDir().mkpath(folder);
  QList<QByteArray> const parts = FuzzSplitParts(data, size);
  QStringList files;
  for (int i = 0; i < 4 && i < parts.size(); ++i) {
    if (parts.at(i).isEmpty())
      continue;
    QString const path = folder + "/" + kFileNames[i];
    FUZZ_CHECK(FuzzWriteFile(path, parts.at(i)));
    files.append(path);
  }

  CLASS_MODEL_VARIABLES_MANAGER manager;
  CLASS_EXTERNAL_VARIABLES_LOADER loader(&manager);
  QMap<QString, QString> const scripts; // no variable runs a script here
  loader.InitXMLReader(files, scripts, QString());

  quint64 items = 0;
  QList<QSharedPointer<CLASS_VARS>> const& variables = *manager.GetVariablesContainer()->GetVariables();
  for (QSharedPointer<CLASS_VARS> const& variable : variables)
    items += variable->GetItemCount();
  FUZZ_CHECK(items <= CLASS_EXTERNAL_VARIABLES_LOADER::MaxModelItems);

  for (int i = 0; i < variables.size() && i < kVariablesCommanded; ++i) {
    CLASS_VARS* variable = variables.at(i).data();
    QStringList indexes;
    if (CLASS_VARS_INDEX const* index = variable->GetIndex())
      for (unsigned int d = 0; d < index->GetNumberOfDimensions(); ++d)
        indexes.append(QStringLiteral("0"));
    QString const name = variable->GetVarName();
    manager.CommandManager(name, indexes, true, QStringLiteral("-1"), SRC_EXTERN_REF, false);
    manager.CommandManager(name, indexes, false, QStringLiteral("1"), SRC_EXTERN_REF, false);
    manager.CommandManager(name, indexes, false, QStringLiteral("4294967296"), SRC_INTERNAL_REF, false);
  }
  return 0;
}

VDD_FUZZ_TARGET(FuzzDescriptionLoader)
