// The checks of an archive's metadata, package and versions.

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/serializer_import.h"
#include "backup/dax/version_helpers.h"
#include "traces/traces.h"
#include "vars/vars.h"

#include <QJsonDocument>

namespace
{
// The ExportStandard and VersionExport of an archive are judged against this reference with
// SERIALIZER_Helpers_CompareVersions.
QString const kReference = QStringLiteral("01.00.00");

// Every check of this file reports its outcome through this one status variable.
void SetStatus(unsigned char status)
{
  DaxEmitSetVar(QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"), static_cast<int>(status));
}
} // namespace

bool SERIALIZER_ImportFct_StartupInit(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  return DaxBindImport(model);
}

// The checks run in this order, and the first failure decides the status: empty metadata means
// corrupted, ExportStandard versionIncompatible, PlatformName other than "DAX4K" incorrectFormat,
// and VersionExport versionNewer. A missing field reads as an empty text, which fails to parse as
// a version and is refused. "01.05.00" passes because its first field matches, while "02.00.00"
// does not.
bool SERIALIZER_ImportFct_CheckMetadataInfo(QByteArray const& zipListing, QStringList const&)
{
  QJsonObject const metadata = SERIALIZER_CommonFct_GetJsonObjectFromMetadata(zipListing);
  if (metadata.isEmpty()) {
    SetStatus(DaxImport().corruptedFile);
    return false;
  }
  QString const standard =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("General"), QStringLiteral("ExportStandard"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, standard)) {
    SetStatus(DaxImport().versionIncompatible);
    return false;
  }
  QString const platform =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("Platform"), QStringLiteral("PlatformName"))
          .toString();
  if (platform != QLatin1String("DAX4K")) {
    SetStatus(DaxImport().incorrectFormat);
    return false;
  }
  QString const exportVersion =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("Platform"), QStringLiteral("VersionExport"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, exportVersion)) {
    SetStatus(DaxImport().versionNewer);
    return false;
  }
  return true;
}

// JSON that cannot be parsed gives an empty object. Its missing VersionExport then fails the
// version check and sets versionNewer, not corrupted.
bool SERIALIZER_ImportFct_CheckDataFromPackageFileInfo(QString const& packageFilePath,
                                                       std::function<void(unsigned char)>)
{
  QByteArray content;
  if (!SERIALIZER_CommonFct_ReadDocument(packageFilePath, content)) {
    SetStatus(DaxImport().corruptedFile);
    return false;
  }
  QJsonObject const package = QJsonDocument::fromJson(content).object();
  QString const exportVersion =
      SERIALIZER_Helpers_GetInfoFromJsonObject(package, QStringLiteral("Platform"), QStringLiteral("VersionExport"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, exportVersion)) {
    SetStatus(DaxImport().versionNewer);
    return false;
  }
  return true;
}

// Returns the text between the first and second '@', with whitespace simplified: "x@ name.bin @y"
// gives "name.bin". With no '@' the result is empty.
QByteArray SERIALIZER_ImportFct_GetFileNameFromMetadata(QByteArray const& zipListing)
{
  QList<QByteArray> const pieces = zipListing.split('@');
  if (pieces.size() < 2)
    return QByteArray();
  return pieces.at(1).simplified();
}

// Publishes the archive's variable version (low 16 bits) and updater version, each 0 when the
// archive lacks the variable. The status is done only when the updater versions share their first
// two fields and the variable versions are equal; otherwise it is doneVersionWarning.
void SERIALIZER_ImportFct_CheckVersionsFromImportVar(QList<CLASS_VARS*>* deserializedVars,
                                                     std::function<void(unsigned char)>)
{
  CLASS_VARS* const storedVerVar = searchVarDescInVarList(deserializedVars, DaxImport().verVar, nullptr);
  unsigned int const archiveVarVersion = storedVerVar ? (DaxRead(storedVerVar).toUInt() & 0xFFFFu) : 0u;
  DaxEmitSetVar(DaxImport().extractedVerVar->GetVarName(), archiveVarVersion);
  CLASS_VARS* const storedUpdater = searchVarDescInVarList(deserializedVars, DaxImport().verUpdater, nullptr);
  unsigned int const archiveUpdater = storedUpdater ? DaxRead(storedUpdater).toUInt() : 0u;
  DaxEmitSetVar(DaxImport().extractedVersion->GetVarName(), archiveUpdater);
  unsigned int const deviceUpdater = DaxRead(DaxImport().verUpdater).toUInt();
  unsigned int const deviceVarVersion = DaxRead(DaxImport().verVar).toUInt();
  bool const same =
      SERIALIZER_Helpers_CompareUpdaterVersion(archiveUpdater, deviceUpdater) && archiveVarVersion == deviceVarVersion;
  SetStatus(same ? DaxImport().done : DaxImport().doneVersionWarning);
}

// With a model, the model's whole container is searched and the list is ignored; otherwise the
// list is searched and must not be null. A match needs both the ID and the name to be equal, and a
// null description finds nothing.
CLASS_VARS* searchVarDescInVarList(QList<CLASS_VARS*> const* list, CLASS_VARS const* varDesc,
                                   CLASS_MODEL_VARIABLES_MANAGER* model)
{
  if (!varDesc)
    return nullptr;
  auto same = [varDesc](CLASS_VARS const* variable) {
    return variable && variable->GetVarID() == varDesc->GetVarID() && variable->GetVarName() == varDesc->GetVarName();
  };
  if (model) {
    for (QSharedPointer<CLASS_VARS> const& variable : *model->GetVariablesContainer()->GetVariables()) {
      if (same(variable.data()))
        return variable.data();
    }
    return nullptr;
  }
  for (CLASS_VARS* variable : *list) {
    if (same(variable))
      return variable;
  }
  return nullptr;
}

// The list owns its variables: each is deleted before the list is emptied.
void ClearDeserializedVarList(QList<CLASS_VARS*>* list)
{
  for (CLASS_VARS* variable : *list)
    delete variable;
  list->clear();
}
