#pragma once

// What the DAX device configuration finds by name in the device's model when a simulation
// starts: the variables, the still-library dimension and the status values of the worker,
// of the export and of the import, each kept in one process-wide record. The records hold
// pointers into one simulation's model: they are reset when that simulation's worker ends,
// so the next simulation starts from nothing.
//
// A binding that the device lacks stays null (a status value 0). Before a request reads
// through its bindings it asks whether they are all there; a missing one is named in an
// error trace and the request ends with its failure status, touching nothing.
//
// The helpers the import and export steps call back with (writes through the worker,
// direct reads) live here too, so the steps need nothing of the worker's own header.

#include "model/model_variables_manager.h"
#include "vars/var_sources.h"

#include <QString>
#include <QVariant>

#include <vector>

class CLASS_DEVICE_CONFIG;
class CLASS_VARS;
class CLASS_VARS_DIM;

// The worker's own configuration variables and the status values it writes.
struct DaxWorkerBindings {
  CLASS_VARS* exportRequestStatus = nullptr;
  CLASS_VARS* exportRequest = nullptr;
  CLASS_VARS* extractStatus = nullptr;
  CLASS_VARS* extract = nullptr;
  CLASS_VARS* extractCancel = nullptr;
  CLASS_VARS* loadToDevice = nullptr;
  CLASS_VARS* exportProgress = nullptr;
  CLASS_VARS* exportedName = nullptr;
  CLASS_VARS* extractProgress = nullptr;
  CLASS_VARS* importPath = nullptr;
  CLASS_VARS* exportPath = nullptr;
  CLASS_VARS* serialNumber = nullptr;
  CLASS_VARS* loadProgress = nullptr;
  CLASS_VARS* loadStatus = nullptr;
  CLASS_VARS* extractedModuleList = nullptr;
  CLASS_VARS* rebootDevice = nullptr;
  unsigned char exportInProgress = 0, exportInvalidPath = 0, exportDone = 0, exportNoFreeSpaceFrameLib = 0,
                exportNoFreeSpace = 0;
  unsigned char importInProgress = 0, importNoRequest = 0, importNoFile = 0, importNoFreeSpace = 0,
                importCorruptedFile = 0, importSizeMax = 0;
  unsigned char loadNoRequest = 0, loadInProgress = 0, loadNoConfigFound = 0, loadRebootStarted = 0;
  // Every variable and enumeration above was found: only then does the worker serve requests.
  bool complete = false;
};

struct DaxExportBindings {
  CLASS_VARS* verVar = nullptr;
  CLASS_VARS* verUpdater = nullptr;
  CLASS_VARS* dev = nullptr;
  CLASS_VARS* stillIsValid = nullptr;
  CLASS_VARS* stillHashName = nullptr;
  CLASS_VARS* cardId = nullptr;
  CLASS_VARS_DIM* stillLibrary = nullptr;
  unsigned char errorNoFreeSpace = 0, errorCopy = 0;
  unsigned char cardMotherboard = 0;
};

struct DaxImportBindings {
  CLASS_VARS* extractStatus = nullptr;
  CLASS_VARS* extractedModuleList = nullptr;
  CLASS_VARS* verVar = nullptr;
  CLASS_VARS* extractedVerVar = nullptr;
  CLASS_VARS* verUpdater = nullptr;
  CLASS_VARS* extractedVersion = nullptr;
  CLASS_VARS* loadProgress = nullptr;
  CLASS_VARS* framesMethod = nullptr;
  CLASS_VARS* stillIsValid = nullptr;
  CLASS_VARS* stillHashName = nullptr;
  CLASS_VARS* stillFileCount = nullptr;
  CLASS_VARS* stillIsUsed = nullptr;
  CLASS_VARS* stillFileName = nullptr;
  CLASS_VARS* stillFileSize = nullptr;
  CLASS_VARS* stillImageWidth = nullptr;
  CLASS_VARS* stillImageHeight = nullptr;
  CLASS_VARS_DIM* stillLibrary = nullptr;
  unsigned char corruptedFile = 0, versionIncompatible = 0, incorrectFormat = 0, versionNewer = 0, done = 0,
                doneVersionWarning = 0;
  unsigned char squash = 0, fusionWithoutReplace = 0, fusionAndReplace = 0;
};

DaxWorkerBindings const& DaxWorker();
DaxExportBindings const& DaxExport();
DaxImportBindings const& DaxImport();

// Each binds its record from the model: every item the model has is bound, and false comes
// back, with one error trace naming the first missing item in lookup order, when any is
// missing.
bool DaxBindWorker(CLASS_MODEL_VARIABLES_MANAGER* model);
bool DaxBindExport(CLASS_MODEL_VARIABLES_MANAGER* model);
bool DaxBindImport(CLASS_MODEL_VARIABLES_MANAGER* model);
// Forgets every binding of the three records.
void DaxResetBindings();

// What a request reads through the bindings: true when all of it is bound, otherwise false
// with the error trace naming the first missing binding.
bool DaxWorkerIsBound();
bool DaxExportIsBound(unsigned int moduleMask);
bool DaxExtractIsBound();
bool DaxLoadIsBound(unsigned int moduleMask);

// The worker the steps write through: the newest one, null once it has ended.
void DaxSetWorker(CLASS_DEVICE_CONFIG* worker);
CLASS_DEVICE_CONFIG* DaxCurrentWorker();

// Asks the data controller, through the current worker, to write a variable (no index:
// empty vector) with the given sources.
void DaxEmitSetVar(QString const& name, QVariant const& value, std::vector<unsigned int> const& index = {},
                   T_VAR_EVT_SRC const& source = SRC_INTERNAL_REF);
// Reads an element of a variable directly with the "INTERNAL" source (invalid for null).
QVariant DaxRead(CLASS_VARS* variable, unsigned int linearIndex = 0);
// The linear index of a one-dimension variable's element, false when out of range.
bool DaxSlotIndex(CLASS_VARS* variable, unsigned int slot, unsigned int* linearIndex);
