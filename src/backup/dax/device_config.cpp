#include "backup/dax/device_config.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"
#include "vars/vars.h"
#include "vars/vars_enum.h"

#include <QCoreApplication>
#include <QThread>

CLASS_DEVICE_CONFIG* SERIALIZER_Obj = nullptr;

namespace
{
// The worker that the import functions write through (the newest one).
CLASS_DEVICE_CONFIG* m_deviceConfig = nullptr;

// The sixteen variables bound by the worker, in lookup and check order.
char const* const kBoundVariables[] = {
    "xCFG_EXPORT_REQUEST_STATUS",
    "xCFG_EXPORT_REQUEST",
    "xCFG_IMPORT_EXTRACT_STATUS",
    "xCFG_IMPORT_EXTRACT",
    "xCFG_IMPORT_EXTRACT_CANCEL",
    "xCFG_IMPORT_LOAD_TO_DEVICE",
    "xCFG_EXPORT_REQUEST_PROGRESS",
    "xCFG_EXPORT_EXPORTED_NAME",
    "xCFG_IMPORT_EXTRACT_PROGRESS",
    "xCFG_IMPORT_PATH",
    "xCFG_EXPORT_PATH",
    "xDEVICE_SERIAL_NUM",
    "xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS",
    "xCFG_IMPORT_LOAD_TO_DEVICE_STATUS",
    "xCFG_IMPORT_EXTRACTED_MODULE_LIST",
    "xREBOOT_DEVICE",
};
} // namespace

void DaxEmitSetVar(QString const& name, QVariant const& value, std::vector<unsigned int> const& index,
                   T_VAR_EVT_SRC const& source)
{
  if (m_deviceConfig)
    emit m_deviceConfig->SIGNAL_SetVarValue(name, index, value, source);
}

QVariant DaxRead(CLASS_VARS* variable, unsigned int linearIndex)
{
  return variable ? variable->LinearGet(SRC_INTERNAL_REF, linearIndex, QString()) : QVariant();
}

bool DaxSlotIndex(CLASS_VARS* variable, unsigned int slot, unsigned int* linearIndex)
{
  if (!variable)
    return false;
  bool ok = false;
  *linearIndex = variable->GetLinearIndex(&ok, slot, VARS_INDEX_END);
  return ok;
}

void SERIALIZER_Init(QCoreApplication&, QThread* thread, CLASS_MODEL_VARIABLES_MANAGER* manager)
{
  SERIALIZER_Obj = new CLASS_DEVICE_CONFIG(manager);
  SERIALIZER_Obj->moveToThread(thread);
  QObject::connect(thread, &QThread::started, SERIALIZER_Obj, &CLASS_DEVICE_CONFIG::StartupInit);
}

CLASS_DEVICE_CONFIG::CLASS_DEVICE_CONFIG(CLASS_MODEL_VARIABLES_MANAGER* manager, QObject* parent)
    : QObject(parent), m_variablesManager(manager)
{
  SetDeviceConfig(this);
}

CLASS_DEVICE_CONFIG::~CLASS_DEVICE_CONFIG()
{
  ClearDeserializedVarList(&m_extractedVars);
  m_deviceVars.clear();
  if (m_deviceConfig == this)
    m_deviceConfig = nullptr;
  if (SERIALIZER_Obj == this)
    SERIALIZER_Obj = nullptr;
}

void CLASS_DEVICE_CONFIG::SetDeviceConfig(CLASS_DEVICE_CONFIG* config)
{
  m_deviceConfig = config;
}

bool CLASS_DEVICE_CONFIG::StartupInit()
{
  CLASS_VARIABLES_CONTAINER* const container = m_variablesManager->GetVariablesContainer();
  for (char const* name : kBoundVariables)
    m_bindings.insert(QString::fromLatin1(name), container->FindVariableByName(QString::fromLatin1(name)));
  for (char const* name : kBoundVariables) {
    if (!m_bindings.value(QString::fromLatin1(name))) {
      KY_TRACE_ERROR(QStringLiteral("Cannot found variable named %1 for the import/export DAX class.")
                         .arg(QString::fromLatin1(name)));
      return false;
    }
  }
  CLASS_ENUMS_CONTAINER* const enums = m_variablesManager->GetEnumeratorsContainer();
  auto find = [enums](char const* name) -> CLASS_VARS_ENUM const* {
    CLASS_VARS_ENUM const* enumeration = enums->FindEnumByName(QString::fromLatin1(name));
    if (!enumeration)
      KY_TRACE_ERROR(QStringLiteral("Cannot found enumerator named %1 for the import/export DAX class.")
                         .arg(QString::fromLatin1(name)));
    return enumeration;
  };
  auto key = [](CLASS_VARS_ENUM const* enumeration, char const* name) {
    return static_cast<uchar>(enumeration->GetValueByKey(QString::fromLatin1(name)));
  };
  CLASS_VARS_ENUM const* exportStatus = find("ENUM_DEV_CFG_EXPORT_STATUS");
  if (!exportStatus)
    return false;
  m_status.exportInProgress = key(exportStatus, "IN_PROGRESS");
  m_status.exportInvalidPath = key(exportStatus, "ERROR_INVALID_PATH");
  m_status.exportDone = key(exportStatus, "DONE");
  m_status.exportNoFreeSpaceFrameLib = key(exportStatus, "ERROR_NO_FREE_SPACE_FRAME_LIB");
  m_status.exportNoFreeSpace = key(exportStatus, "ERROR_NO_FREE_SPACE");
  CLASS_VARS_ENUM const* importStatus = find("ENUM_DEV_CFG_IMPORT_STATUS");
  if (!importStatus)
    return false;
  m_status.importInProgress = key(importStatus, "IN_PROGRESS");
  m_status.importNoRequest = key(importStatus, "NO_REQUEST");
  m_status.importNoFile = key(importStatus, "ERROR_NO_FILE");
  m_status.importNoFreeSpace = key(importStatus, "ERROR_NO_FREE_SPACE");
  m_status.importCorruptedFile = key(importStatus, "ERROR_CORRUPTED_FILE");
  m_status.importSizeMax = key(importStatus, "ERROR_SIZE_MAX");
  CLASS_VARS_ENUM const* loadStatus = find("ENUM_DEV_CFG_LOAD_STATUS");
  if (!loadStatus)
    return false;
  m_status.loadNoRequest = key(loadStatus, "NO_REQUEST");
  m_status.loadInProgress = key(loadStatus, "IN_PROGRESS");
  m_status.loadNoConfigFound = key(loadStatus, "NO_CONFIG_FOUND");
  m_status.loadRebootStarted = key(loadStatus, "REBOOT_STARTED");
  m_bound = true;
  return true;
}

void CLASS_DEVICE_CONFIG::Emit(QString const& name, QVariant const& value)
{
  emit SIGNAL_SetVarValue(name, {}, value, SRC_INTERNAL_REF);
}

void CLASS_DEVICE_CONFIG::UpdateExportStatusAndRequest(uchar status)
{
  Emit(QStringLiteral("xCFG_EXPORT_REQUEST_STATUS"), static_cast<int>(status));
  Emit(QStringLiteral("xCFG_EXPORT_REQUEST"), 0u);
}

void CLASS_DEVICE_CONFIG::UpdateImportExtractStatusAndRequest(uchar status)
{
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"), static_cast<int>(status));
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT"), 0);
}

// A worker whose variables could not all be bound answers no request: it must not touch
// a variable it does not know. Every request, even an ignored one, ends with
// SIGNAL_ImportExportIsFinished so that the data controller leaves its queued mode.
void CLASS_DEVICE_CONFIG::SLOT_ExportRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& ExportCfgMask)
{
  unsigned int const mask = ExportCfgMask.toUInt();
  if (m_bound && mask != 0 && !DaxCancelled())
    RunExport(mask);
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportExtractRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& TypeOfRequest)
{
  if (m_bound && TypeOfRequest.toBool() && !DaxCancelled())
    RunExtract();
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportExtractCancelRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& isRequest)
{
  if (m_bound && isRequest.toBool() && !DaxCancelled())
    RunCancel();
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& ModuleToImport)
{
  bool const completed = m_bound && !DaxCancelled() && RunLoad(ModuleToImport.toUInt());
  emit SIGNAL_ImportExportIsFinished();
  if (completed && !DaxCancelled())
    emit SIGNAL_StopSimulation();
}
