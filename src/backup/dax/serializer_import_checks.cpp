// The import's bindings and the checks of an archive's metadata, package and versions.

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/device_config.h"
#include "backup/dax/serializer_import.h"
#include "backup/dax/version_helpers.h"
#include "traces/traces.h"
#include "vars/vars.h"
#include "vars/vars_dim.h"
#include "vars/vars_enum.h"

#include <QJsonDocument>

namespace
{
// Set by the importer's construction in the main thread, before any request reaches the
// worker; only read afterwards.
DaxImportBindings g_import;

QString const kReference = QStringLiteral("01.00.00");

void SetStatus(unsigned char status)
{
  DaxEmitSetVar(g_import.extractStatus ? g_import.extractStatus->GetVarName()
                                       : QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"),
                static_cast<int>(status));
}
} // namespace

DaxImportBindings const& DaxImport()
{
  return g_import;
}

bool SERIALIZER_ImportFct_StartupInit(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  CLASS_VARIABLES_CONTAINER* const container = model->GetVariablesContainer();
  struct Lookup {
    char const* name;
    char const* traced; // the name the trace gives
    CLASS_VARS** binding;
  } const lookups[] = {
      {"xCFG_IMPORT_EXTRACT_STATUS", "xCFG_IMPORT_EXTRACT_STATUS", &g_import.extractStatus},
      {"xCFG_IMPORT_EXTRACTED_MODULE_LIST", "xCFG_IMPORT_EXTRACTED_MODULE_LIST", &g_import.extractedModuleList},
      {"xVER_VAR", "xVER_VAR", &g_import.verVar},
      {"xCFG_IMPORT_EXTRACTED_VERVAR", "xCFG_IMPORT_EXTRACTED_VERVAR", &g_import.extractedVerVar},
      {"xVER_UPDATER", "xVER_UPDATER", &g_import.verUpdater},
      {"xCFG_IMPORT_EXTRACTED_VERSION", "xCFG_IMPORT_EXTRACTED_VERSION", &g_import.extractedVersion},
      {"xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", "xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", &g_import.loadProgress},
      {"xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", "xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", &g_import.framesMethod},
      {"xSTILL_IS_VALID", "xSTILL_IS_VALID", &g_import.stillIsValid},
      {"xSTILL_HASHNAME", "xSTILL_HASHNAME_Desc", &g_import.stillHashName},
      {"xSTILL_LIB_FILE_COUNT", "xSTILL_LIB_FILE_COUNT", &g_import.stillFileCount},
      {"xSTILL_IS_USED", "xSTILL_IS_USED", &g_import.stillIsUsed},
      {"xSTILL_FILENAME", "xSTILL_FILENAME", &g_import.stillFileName},
      {"xSTILL_FILESIZE", "xSTILL_FILESIZE_Desc", &g_import.stillFileSize},
      {"xSTILL_FILE_IMAGE_WIDTH", "xSTILL_FILE_IMAGE_WIDTH_Desc", &g_import.stillImageWidth},
      {"xSTILL_FILE_IMAGE_HEIGHT", "xSTILL_FILE_IMAGE_HEIGHT_Desc", &g_import.stillImageHeight},
  };
  for (Lookup const& lookup : lookups)
    *lookup.binding = container->FindVariableByName(QString::fromLatin1(lookup.name));
  for (Lookup const& lookup : lookups) {
    if (*lookup.binding == nullptr) {
      KY_TRACE_ERROR(QStringLiteral("Cannot found variable named %1 for the import/export DAX class.")
                         .arg(QString::fromLatin1(lookup.traced)));
      return false;
    }
  }
  CLASS_VARS_DIM* const dim = model->GetDimensionsContainer()->FindDimByName(QStringLiteral("DIM_STILL_LIBRARY"));
  if (!dim) {
    KY_TRACE_ERROR(
        QStringLiteral("Cannot found dimension named DIM_STILL_LIBRARY_Desc for the import/export DAX class."));
    return false;
  }
  g_import.stillLibrary = dim;
  CLASS_VARS_ENUM const* status = model->GetEnumeratorsContainer()->FindEnumByName("ENUM_DEV_CFG_IMPORT_STATUS");
  if (!status) {
    KY_TRACE_ERROR(
        QStringLiteral("Cannot found enumerator named ENUM_DEV_CFG_IMPORT_STATUS for the import/export DAX class."));
    return false;
  }
  auto key = [](CLASS_VARS_ENUM const* enumeration, char const* name) {
    return static_cast<unsigned char>(enumeration->GetValueByKey(QString::fromLatin1(name)));
  };
  g_import.corruptedFile = key(status, "ERROR_CORRUPTED_FILE");
  g_import.versionIncompatible = key(status, "ERROR_VERSION_INCOMPATIBLE");
  g_import.incorrectFormat = key(status, "ERROR_INCORRECT_FORMAT");
  g_import.versionNewer = key(status, "ERROR_VERSION_NEWER");
  g_import.done = key(status, "DONE");
  g_import.doneVersionWarning = key(status, "DONE_VERSION_WARNING");
  CLASS_VARS_ENUM const* method = model->GetEnumeratorsContainer()->FindEnumByName("ENUM_DEV_CFG_IMPORT_FRAMES_METHOD");
  if (!method) {
    KY_TRACE_ERROR(QStringLiteral(
        "Cannot found enumerator named ENUM_DEV_CFG_IMPORT_FRAMES_METHOD for the import/export DAX class."));
    return false;
  }
  g_import.squash = key(method, "SQUASH");
  g_import.fusionWithoutReplace = key(method, "FUSION_WITHOUT_REPLACE");
  g_import.fusionAndReplace = key(method, "FUSION_AND_REPLACE");
  return true;
}

bool SERIALIZER_ImportFct_CheckMetadataInfo(QByteArray const& zipListing, QStringList const&)
{
  QJsonObject const metadata = SERIALIZER_CommonFct_GetJsonObjectFromMetadata(zipListing);
  if (metadata.isEmpty()) {
    SetStatus(g_import.corruptedFile);
    return false;
  }
  QString const standard =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("General"), QStringLiteral("ExportStandard"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, standard)) {
    SetStatus(g_import.versionIncompatible);
    return false;
  }
  QString const platform =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("Platform"), QStringLiteral("PlatformName"))
          .toString();
  if (platform != QLatin1String("DAX4K")) {
    SetStatus(g_import.incorrectFormat);
    return false;
  }
  QString const exportVersion =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("Platform"), QStringLiteral("VersionExport"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, exportVersion)) {
    SetStatus(g_import.versionNewer);
    return false;
  }
  return true;
}

bool SERIALIZER_ImportFct_CheckDataFromPackageFileInfo(QString const& packageFilePath,
                                                       std::function<void(unsigned char)>)
{
  QByteArray content;
  if (!SERIALIZER_CommonFct_ReadDocument(packageFilePath, content)) {
    SetStatus(g_import.corruptedFile);
    return false;
  }
  QJsonObject const package = QJsonDocument::fromJson(content).object();
  QString const exportVersion =
      SERIALIZER_Helpers_GetInfoFromJsonObject(package, QStringLiteral("Platform"), QStringLiteral("VersionExport"))
          .toString();
  if (!SERIALIZER_Helpers_CompareVersions(kReference, exportVersion)) {
    SetStatus(g_import.versionNewer);
    return false;
  }
  return true;
}

QByteArray SERIALIZER_ImportFct_GetFileNameFromMetadata(QByteArray const& zipListing)
{
  QList<QByteArray> const pieces = zipListing.split('@');
  if (pieces.size() < 2)
    return QByteArray();
  return pieces.at(1).simplified();
}

void SERIALIZER_ImportFct_CheckVersionsFromImportVar(QList<CLASS_VARS*>* deserializedVars,
                                                     std::function<void(unsigned char)>)
{
  CLASS_VARS* const storedVerVar = searchVarDescInVarList(deserializedVars, g_import.verVar, nullptr);
  unsigned int const archiveVarVersion = storedVerVar ? (DaxRead(storedVerVar).toUInt() & 0xFFFFu) : 0u;
  DaxEmitSetVar(g_import.extractedVerVar->GetVarName(), archiveVarVersion);
  CLASS_VARS* const storedUpdater = searchVarDescInVarList(deserializedVars, g_import.verUpdater, nullptr);
  unsigned int const archiveUpdater = storedUpdater ? DaxRead(storedUpdater).toUInt() : 0u;
  DaxEmitSetVar(g_import.extractedVersion->GetVarName(), archiveUpdater);
  unsigned int const deviceUpdater = DaxRead(g_import.verUpdater).toUInt();
  unsigned int const deviceVarVersion = DaxRead(g_import.verVar).toUInt();
  bool const same =
      SERIALIZER_Helpers_CompareUpdaterVersion(archiveUpdater, deviceUpdater) && archiveVarVersion == deviceVarVersion;
  SetStatus(same ? g_import.done : g_import.doneVersionWarning);
}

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

void ClearDeserializedVarList(QList<CLASS_VARS*>* list)
{
  for (CLASS_VARS* variable : *list)
    delete variable;
  list->clear();
}
