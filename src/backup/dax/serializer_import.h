#pragma once

// The DAX import: the bindings it uses, the checks of an archive's metadata and versions,
// the extraction into a data folder with the reading of its variables, and the apply of
// the selected modules to the device.

#include "model/model_variables_manager.h"
#include "vars/var_sources.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class CLASS_VARS;

// Binds the import's variables, dimension and status values; false (with an error trace
// naming the first missing one) when any is missing.
bool SERIALIZER_ImportFct_StartupInit(CLASS_MODEL_VARIABLES_MANAGER* model);

// Checks (each failure sets the extract status and answers false).
bool SERIALIZER_ImportFct_CheckMetadataInfo(QByteArray const& zipListing, QStringList const& source);
bool SERIALIZER_ImportFct_CheckDataFromPackageFileInfo(QString const& packageFilePath,
                                                       std::function<void(unsigned char)> progress);
QByteArray SERIALIZER_ImportFct_GetFileNameFromMetadata(QByteArray const& zipListing);
void SERIALIZER_ImportFct_CheckVersionsFromImportVar(QList<CLASS_VARS*>* deserializedVars,
                                                     std::function<void(unsigned char)> progress);
CLASS_VARS* searchVarDescInVarList(QList<CLASS_VARS*> const* list, CLASS_VARS const* varDesc,
                                   CLASS_MODEL_VARIABLES_MANAGER* model);
void ClearDeserializedVarList(QList<CLASS_VARS*>* list);

// Outcome of an extraction: unpacked, refused for lack of space, or not a valid archive.
enum class DaxExtractResult { Done, NoFreeSpace, Corrupted };
DaxExtractResult SERIALIZER_ImportFct_ExtractArchive(QString const& archivePath, QString const& innerName,
                                                     QString const& extractFolder, QString const& decryptFolder,
                                                     QString const& dataFolder,
                                                     std::function<void(unsigned char)> progress);
void SERIALIZER_ImportFct_ImportExtractedModules(QString const& dataFolder, QList<CLASS_VARS*>* deserialized,
                                                 QList<CLASS_VARS*>* matched, CLASS_MODEL_VARIABLES_MANAGER* model);

void SERIALIZER_ImportFct_ImportData(QString const& dataFolder, unsigned int mask, QList<CLASS_VARS*>* deserialized,
                                     QList<CLASS_VARS*>* matched);
void ImportVarFromDeserializedVar(CLASS_VARS* deviceVar, CLASS_VARS* storedVar);
