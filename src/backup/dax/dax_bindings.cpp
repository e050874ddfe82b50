/*
 * Binds named model items into three global records, one each for the worker, export and import,
 * so that other code can reach them through member pointers instead of looking names up. Each
 * record has a static table listing its variables, an optional still-library dimension and
 * enumeration keys, and Bind walks that table to fill the record. The Dax*IsBound checks then test
 * only the subset one operation needs, chosen by a module mask, and trace the first gap they find.
 * A separate worker pointer, set by DaxSetWorker, routes DaxEmitSetVar through that worker's
 * signal.
 */
#include "backup/dax/dax_bindings.h"

#include "backup/dax/dax_module_table.h"
#include "backup/dax/device_config.h"
#include "traces/traces.h"
#include "vars/vars.h"
#include "vars/vars_dim.h"
#include "vars/vars_enum.h"

#include <initializer_list>
#include <vector>

namespace
{
// Bound in the worker's thread when it starts (the worker's record) or in the main thread
// while the backup objects are built (the other two), before any request can reach the
// worker; only read afterwards, and reset once the worker's thread has been joined.
DaxWorkerBindings g_worker;
DaxExportBindings g_export;
DaxImportBindings g_import;
// Why the worker's record is not complete: the trace of its first missing item.
QString g_workerMissing;
// Not owned here; while it is null, DaxEmitSetVar does nothing.
CLASS_DEVICE_CONFIG* g_currentWorker = nullptr;

// Looked up by this name, while the traces append "_Desc" to it.
QString const kStillLibrary = QStringLiteral("DIM_STILL_LIBRARY");

// Kind is "variable", "dimension" or "enumerator"; the result is both traced and kept as the first
// missing text.
QString Missing(char const* kind, QString const& name)
{
  return QStringLiteral("Cannot found %1 named %2 for the import/export DAX class.").arg(QLatin1String(kind), name);
}

// The traced name may differ from the lookup name: in the import table, "xSTILL_HASHNAME" is
// traced as "xSTILL_HASHNAME_Desc".
template <typename Record> struct VariableEntry {
  char const* name;
  char const* traced; // the name the trace gives
  // Where in the record the found variable pointer is stored; AllBound also matches entries by
  // comparing this pointer.
  CLASS_VARS* Record::*binding;
};

template <typename Record> struct KeyEntry {
  char const* key;
  // Receives the key's value narrowed to unsigned char.
  unsigned char Record::*value;
};

template <typename Record> struct EnumEntry {
  char const* name;
  std::vector<KeyEntry<Record>> keys;
};

// What one record binds, in lookup order: variables, the still-library dimension (when the
// record has one), then the enumerations' keys.
template <typename Record> struct BindingTable {
  std::vector<VariableEntry<Record>> variables;
  // Null in the worker table; AllBound reads it only when its caller asks for the dimension, which
  // happens only with the export and import tables, where it is set.
  CLASS_VARS_DIM* Record::*dimension;
  std::vector<EnumEntry<Record>> enumerations;
};

using W = DaxWorkerBindings;
using E = DaxExportBindings;
using I = DaxImportBindings;

// Sixteen variables, no dimension and three enumerations; as a function-local static, it is built
// once, on the first call.
BindingTable<W> const& WorkerTable()
{
  static BindingTable<W> const table{
      {
          {"xCFG_EXPORT_REQUEST_STATUS", "xCFG_EXPORT_REQUEST_STATUS", &W::exportRequestStatus},
          {"xCFG_EXPORT_REQUEST", "xCFG_EXPORT_REQUEST", &W::exportRequest},
          {"xCFG_IMPORT_EXTRACT_STATUS", "xCFG_IMPORT_EXTRACT_STATUS", &W::extractStatus},
          {"xCFG_IMPORT_EXTRACT", "xCFG_IMPORT_EXTRACT", &W::extract},
          {"xCFG_IMPORT_EXTRACT_CANCEL", "xCFG_IMPORT_EXTRACT_CANCEL", &W::extractCancel},
          {"xCFG_IMPORT_LOAD_TO_DEVICE", "xCFG_IMPORT_LOAD_TO_DEVICE", &W::loadToDevice},
          {"xCFG_EXPORT_REQUEST_PROGRESS", "xCFG_EXPORT_REQUEST_PROGRESS", &W::exportProgress},
          {"xCFG_EXPORT_EXPORTED_NAME", "xCFG_EXPORT_EXPORTED_NAME", &W::exportedName},
          {"xCFG_IMPORT_EXTRACT_PROGRESS", "xCFG_IMPORT_EXTRACT_PROGRESS", &W::extractProgress},
          {"xCFG_IMPORT_PATH", "xCFG_IMPORT_PATH", &W::importPath},
          {"xCFG_EXPORT_PATH", "xCFG_EXPORT_PATH", &W::exportPath},
          {"xDEVICE_SERIAL_NUM", "xDEVICE_SERIAL_NUM", &W::serialNumber},
          {"xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", "xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", &W::loadProgress},
          {"xCFG_IMPORT_LOAD_TO_DEVICE_STATUS", "xCFG_IMPORT_LOAD_TO_DEVICE_STATUS", &W::loadStatus},
          {"xCFG_IMPORT_EXTRACTED_MODULE_LIST", "xCFG_IMPORT_EXTRACTED_MODULE_LIST", &W::extractedModuleList},
          {"xREBOOT_DEVICE", "xREBOOT_DEVICE", &W::rebootDevice},
      },
      nullptr,
      {
          {"ENUM_DEV_CFG_EXPORT_STATUS",
           {{"IN_PROGRESS", &W::exportInProgress},
            {"ERROR_INVALID_PATH", &W::exportInvalidPath},
            {"DONE", &W::exportDone},
            {"ERROR_NO_FREE_SPACE_FRAME_LIB", &W::exportNoFreeSpaceFrameLib},
            {"ERROR_NO_FREE_SPACE", &W::exportNoFreeSpace}}},
          {"ENUM_DEV_CFG_IMPORT_STATUS",
           {{"IN_PROGRESS", &W::importInProgress},
            {"NO_REQUEST", &W::importNoRequest},
            {"ERROR_NO_FILE", &W::importNoFile},
            {"ERROR_NO_FREE_SPACE", &W::importNoFreeSpace},
            {"ERROR_CORRUPTED_FILE", &W::importCorruptedFile},
            {"ERROR_SIZE_MAX", &W::importSizeMax}}},
          {"ENUM_DEV_CFG_LOAD_STATUS",
           {{"NO_REQUEST", &W::loadNoRequest},
            {"IN_PROGRESS", &W::loadInProgress},
            {"NO_CONFIG_FOUND", &W::loadNoConfigFound},
            {"REBOOT_STARTED", &W::loadRebootStarted}}},
      },
  };
  return table;
}

// Six variables, the still-library dimension and two enumerations; the enumeration keys are bound
// but never checked by the IsBound functions.
BindingTable<E> const& ExportTable()
{
  static BindingTable<E> const table{
      {
          {"xVER_VAR", "xVER_VAR", &E::verVar},
          {"xVER_UPDATER", "xVER_UPDATER", &E::verUpdater},
          {"xDEV", "xDEV", &E::dev},
          {"xSTILL_IS_VALID", "xSTILL_IS_VALID", &E::stillIsValid},
          {"xSTILL_HASHNAME", "xSTILL_HASHNAME", &E::stillHashName},
          {"xCARD_ID", "xCARD_ID", &E::cardId},
      },
      &E::stillLibrary,
      {
          {"ENUM_DEV_CFG_EXPORT_STATUS",
           {{"ERROR_NO_FREE_SPACE", &E::errorNoFreeSpace}, {"ERROR_COPY", &E::errorCopy}}},
          {"ENUM_CARD", {{"MOTHERBOARD", &E::cardMotherboard}}},
      },
  };
  return table;
}

// Sixteen variables and the dimension; several are traced under their "_Desc" names.
BindingTable<I> const& ImportTable()
{
  static BindingTable<I> const table{
      {
          {"xCFG_IMPORT_EXTRACT_STATUS", "xCFG_IMPORT_EXTRACT_STATUS", &I::extractStatus},
          {"xCFG_IMPORT_EXTRACTED_MODULE_LIST", "xCFG_IMPORT_EXTRACTED_MODULE_LIST", &I::extractedModuleList},
          {"xVER_VAR", "xVER_VAR", &I::verVar},
          {"xCFG_IMPORT_EXTRACTED_VERVAR", "xCFG_IMPORT_EXTRACTED_VERVAR", &I::extractedVerVar},
          {"xVER_UPDATER", "xVER_UPDATER", &I::verUpdater},
          {"xCFG_IMPORT_EXTRACTED_VERSION", "xCFG_IMPORT_EXTRACTED_VERSION", &I::extractedVersion},
          {"xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", "xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", &I::loadProgress},
          {"xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", "xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", &I::framesMethod},
          {"xSTILL_IS_VALID", "xSTILL_IS_VALID", &I::stillIsValid},
          {"xSTILL_HASHNAME", "xSTILL_HASHNAME_Desc", &I::stillHashName},
          {"xSTILL_LIB_FILE_COUNT", "xSTILL_LIB_FILE_COUNT", &I::stillFileCount},
          {"xSTILL_IS_USED", "xSTILL_IS_USED", &I::stillIsUsed},
          {"xSTILL_FILENAME", "xSTILL_FILENAME", &I::stillFileName},
          {"xSTILL_FILESIZE", "xSTILL_FILESIZE_Desc", &I::stillFileSize},
          {"xSTILL_FILE_IMAGE_WIDTH", "xSTILL_FILE_IMAGE_WIDTH_Desc", &I::stillImageWidth},
          {"xSTILL_FILE_IMAGE_HEIGHT", "xSTILL_FILE_IMAGE_HEIGHT_Desc", &I::stillImageHeight},
      },
      &I::stillLibrary,
      {
          {"ENUM_DEV_CFG_IMPORT_STATUS",
           {{"ERROR_CORRUPTED_FILE", &I::corruptedFile},
            {"ERROR_VERSION_INCOMPATIBLE", &I::versionIncompatible},
            {"ERROR_INCORRECT_FORMAT", &I::incorrectFormat},
            {"ERROR_VERSION_NEWER", &I::versionNewer},
            {"DONE", &I::done},
            {"DONE_VERSION_WARNING", &I::doneVersionWarning}}},
          {"ENUM_DEV_CFG_IMPORT_FRAMES_METHOD",
           {{"SQUASH", &I::squash},
            {"FUSION_WITHOUT_REPLACE", &I::fusionWithoutReplace},
            {"FUSION_AND_REPLACE", &I::fusionAndReplace}}},
      },
  };
  return table;
}

// Binds every item of the table that the model has, starting from an empty record. Answers
// the trace of the first missing item, or the empty text when nothing is missing.
template <typename Record>
QString Bind(CLASS_MODEL_VARIABLES_MANAGER* model, BindingTable<Record> const& table, Record& record)
{
  // Clearing first means that items this model lacks stay null or 0 instead of keeping an earlier
  // binding.
  record = Record{};
  QString firstMissing;
  // Only the first miss is kept, so a bind emits at most one error trace however many items are
  // missing.
  auto missing = [&firstMissing](QString const& text) {
    if (firstMissing.isEmpty())
      firstMissing = text;
  };
  CLASS_VARIABLES_CONTAINER* const variables = model->GetVariablesContainer();
  for (VariableEntry<Record> const& entry : table.variables) {
    record.*entry.binding = variables->FindVariableByName(QString::fromLatin1(entry.name));
    if (!(record.*entry.binding))
      missing(Missing("variable", QString::fromLatin1(entry.traced)));
  }
  if (table.dimension) {
    record.*table.dimension = model->GetDimensionsContainer()->FindDimByName(kStillLibrary);
    if (!(record.*table.dimension))
      missing(Missing("dimension", kStillLibrary + QStringLiteral("_Desc")));
  }
  // A missing enumeration leaves all its keys at 0 from the reset and counts as missing, but
  // binding goes on.
  for (EnumEntry<Record> const& entry : table.enumerations) {
    CLASS_VARS_ENUM const* enumeration =
        model->GetEnumeratorsContainer()->FindEnumByName(QString::fromLatin1(entry.name));
    if (!enumeration) {
      missing(Missing("enumerator", QString::fromLatin1(entry.name)));
      continue;
    }
    // A key that the enumeration lacks gives 0.
    for (KeyEntry<Record> const& key : entry.keys)
      record.*key.value = static_cast<unsigned char>(enumeration->GetValueByKey(QString::fromLatin1(key.key)));
  }
  if (!firstMissing.isEmpty())
    KY_TRACE_ERROR(firstMissing);
  return firstMissing;
}

// True when every listed variable (and the dimension, when asked) is bound; otherwise the
// first missing one is traced.
template <typename Record>
bool AllBound(BindingTable<Record> const& table, Record const& record,
              std::initializer_list<CLASS_VARS * Record::*> variables, bool dimension)
{
  // Stops at the first null in the listed order: the entry with the same member pointer supplies
  // the traced name, so a null stillHashName in the import record traces xSTILL_HASHNAME_Desc.
  for (CLASS_VARS* Record::*binding : variables) {
    if (record.*binding)
      continue;
    for (VariableEntry<Record> const& entry : table.variables) {
      if (entry.binding == binding)
        KY_TRACE_ERROR(Missing("variable", QString::fromLatin1(entry.traced)));
    }
    return false;
  }
  // Checked only once every listed variable is bound.
  if (dimension && !(record.*table.dimension)) {
    KY_TRACE_ERROR(Missing("dimension", kStillLibrary + QStringLiteral("_Desc")));
    return false;
  }
  return true;
}
} // namespace

// These accessors hand out the globals directly; their pointers are null until the matching bind
// has run.
DaxWorkerBindings const& DaxWorker()
{
  return g_worker;
}

DaxExportBindings const& DaxExport()
{
  return g_export;
}

DaxImportBindings const& DaxImport()
{
  return g_import;
}

// The missing text is kept so that DaxWorkerIsBound can trace it again later without rebinding.
bool DaxBindWorker(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  g_workerMissing = Bind(model, WorkerTable(), g_worker);
  g_worker.complete = g_workerMissing.isEmpty();
  return g_worker.complete;
}

bool DaxBindExport(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  // True only when every table item, enumerations included, was found; the IsBound checks below
  // test narrower subsets on their own.
  return Bind(model, ExportTable(), g_export).isEmpty();
}

bool DaxBindImport(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  return Bind(model, ImportTable(), g_import).isEmpty();
}

// After this, DaxWorkerIsBound traces the generic text, because the stored missing text is cleared
// as well.
void DaxResetBindings()
{
  g_worker = DaxWorkerBindings{};
  g_export = DaxExportBindings{};
  g_import = DaxImportBindings{};
  g_workerMissing.clear();
}

// Traces either the first miss from the last bind or, when there is none (never bound or reset),
// the generic text.
bool DaxWorkerIsBound()
{
  if (g_worker.complete)
    return true;
  KY_TRACE_ERROR(g_workerMissing.isEmpty() ? QStringLiteral("The DAX configuration variables are not bound")
                                           : g_workerMissing);
  return false;
}

// With mask 0, only verVar, verUpdater and dev are needed; kFrames adds the two still variables
// plus the dimension, and kLogs adds cardId.
bool DaxExportIsBound(unsigned int moduleMask)
{
  bool const frames = moduleMask & DaxModules::kFrames;
  // package.json and the logs name the device and its versions.
  if (!AllBound(ExportTable(), g_export, {&E::verVar, &E::verUpdater, &E::dev}, false))
    return false;
  if (frames && !AllBound(ExportTable(), g_export, {&E::stillIsValid, &E::stillHashName}, true))
    return false;
  return !(moduleMask & DaxModules::kLogs) || AllBound(ExportTable(), g_export, {&E::cardId}, false);
}

// Extraction needs six import variables and no dimension, whatever the modules are.
bool DaxExtractIsBound()
{
  return AllBound(ImportTable(), g_import,
                  {&I::extractStatus, &I::extractedModuleList, &I::verVar, &I::extractedVerVar, &I::verUpdater,
                   &I::extractedVersion},
                  false);
}

// loadProgress is always needed; kFrames adds nine still and frame variables and the dimension.
bool DaxLoadIsBound(unsigned int moduleMask)
{
  if (!AllBound(ImportTable(), g_import, {&I::loadProgress}, false))
    return false;
  return !(moduleMask & DaxModules::kFrames) ||
         AllBound(ImportTable(), g_import,
                  {&I::framesMethod, &I::stillIsValid, &I::stillHashName, &I::stillFileCount, &I::stillIsUsed,
                   &I::stillFileName, &I::stillFileSize, &I::stillImageWidth, &I::stillImageHeight},
                  true);
}

void DaxSetWorker(CLASS_DEVICE_CONFIG* worker)
{
  g_currentWorker = worker;
}

CLASS_DEVICE_CONFIG* DaxCurrentWorker()
{
  return g_currentWorker;
}

// Dropped silently while no worker is set; note that the signal takes the index before the value.
void DaxEmitSetVar(QString const& name, QVariant const& value, std::vector<unsigned int> const& index,
                   T_VAR_EVT_SRC const& source)
{
  if (g_currentWorker)
    emit g_currentWorker->SIGNAL_SetVarValue(name, index, value, source);
}

QVariant DaxRead(CLASS_VARS* variable, unsigned int linearIndex)
{
  // A null variable gives an invalid QVariant; otherwise the value is read as an internal
  // reference at the linear index.
  return variable ? variable->LinearGet(SRC_INTERNAL_REF, linearIndex, QString()) : QVariant();
}

// The slot is the only index, ended by VARS_INDEX_END; linearIndex must point to storage and is
// written only when the variable is not null.
bool DaxSlotIndex(CLASS_VARS* variable, unsigned int slot, unsigned int* linearIndex)
{
  if (!variable)
    return false;
  bool ok = false;
  *linearIndex = variable->GetLinearIndex(&ok, slot, VARS_INDEX_END);
  // False for a null variable or when GetLinearIndex reports failure through ok.
  return ok;
}
