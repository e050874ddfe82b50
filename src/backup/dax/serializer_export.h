#pragma once

// The DAX export: the selected modules' variable files, the frames list, the library links
// and "package.json" in a data folder, then the archive: an inner zip of that folder,
// encrypted with the DAX key, alone in an outer zip whose comment is "package.json".

#include "model/model_variables_manager.h"

#include <QList>
#include <QString>

#include <functional>

class CLASS_VARS;

// Binds the export's variables, dimension and status values; false (with an error trace)
// at the first missing one.
bool SERIALIZER_ExportFct_StartupInit(CLASS_MODEL_VARIABLES_MANAGER* model);
void SelectVarsToExport(CLASS_MODEL_VARIABLES_MANAGER* model, QString const& category, QList<CLASS_VARS*>* out);
void SerializeExportVars(QString const& filePath, QList<CLASS_VARS*> const* vars);
// May clear the Plumox bit of the mask when there are no Plumox settings. False, with an
// error trace, when the device logs were asked for and could not be exported; the data
// folder is then left as it stands for the caller to remove.
bool SERIALIZER_ExportFct_CreateData(QString const& dataPath, unsigned int* moduleMask,
                                     std::function<void(unsigned char)> progress, CLASS_MODEL_VARIABLES_MANAGER* model);
bool SERIALIZER_ExportFct_CreateArchive(QString const& dataPath, QString const& name, QString const& flipPath,
                                        QString const& flopPath, QString const& destinationPath,
                                        std::function<void(unsigned char)> progress,
                                        std::function<void(unsigned char)> status, QString* archiveFileName);
// The "package.json" document for that mask and those versions.
QByteArray DaxPackageJson(unsigned int mask, unsigned int dev, unsigned int updaterVersion, unsigned int varVersion);
