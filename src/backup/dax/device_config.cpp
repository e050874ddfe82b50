#include "backup/dax/device_config.h"

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"
#include "vars/vars.h"

#include <QCoreApplication>
#include <QThread>

CLASS_DEVICE_CONFIG* SERIALIZER_Obj = nullptr;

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
  // The bindings point into this worker's simulation, which ends with it.
  if (DaxCurrentWorker() == this) {
    DaxSetWorker(nullptr);
    DaxResetBindings();
  }
  if (SERIALIZER_Obj == this)
    SERIALIZER_Obj = nullptr;
}

void CLASS_DEVICE_CONFIG::SetDeviceConfig(CLASS_DEVICE_CONFIG* config)
{
  DaxSetWorker(config);
}

bool CLASS_DEVICE_CONFIG::StartupInit()
{
  return DaxBindWorker(m_variablesManager);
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

// A worker whose variables could not all be bound answers no request (it must not touch a
// variable it does not know), with the trace of what is missing. Every request, even an
// ignored one, ends with SIGNAL_ImportExportIsFinished so that the data controller leaves
// its queued mode.
void CLASS_DEVICE_CONFIG::SLOT_ExportRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& ExportCfgMask)
{
  unsigned int const mask = ExportCfgMask.toUInt();
  if (mask != 0 && !DaxCancelled() && DaxWorkerIsBound())
    RunExport(mask);
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportExtractRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& TypeOfRequest)
{
  if (TypeOfRequest.toBool() && !DaxCancelled() && DaxWorkerIsBound())
    RunExtract();
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportExtractCancelRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& isRequest)
{
  if (isRequest.toBool() && !DaxCancelled() && DaxWorkerIsBound())
    RunCancel();
  emit SIGNAL_ImportExportIsFinished();
}

void CLASS_DEVICE_CONFIG::SLOT_ImportRequest(CLASS_VARS*, T_VAR_EVT_SRC, DWord, QVariant const& ModuleToImport)
{
  bool const completed = !DaxCancelled() && DaxWorkerIsBound() && RunLoad(ModuleToImport.toUInt());
  emit SIGNAL_ImportExportIsFinished();
  if (completed && !DaxCancelled())
    emit SIGNAL_StopSimulation();
}
