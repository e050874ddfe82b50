#pragma once

// The device-configuration worker of DAX devices. It lives in the thread
// "THREAD_IMPORT_EXPORT" and runs the export, extract, cancel and load requests that the
// device's configuration variables ask for, one at a time in arrival order, reporting
// statuses, progress and results in those variables.
//
// Threads: the worker reads the model's variables directly (each under its own lock) and
// writes them only by emitting SIGNAL_SetVarValue, which the data controller performs in
// the main thread in emission order, so every status ends with its handler's last value.
// The owner ends it with DaxCancel() set, quits its thread and joins it before the model
// is cleared.

#include "model/model_variables_manager.h"
#include "utils/short_types.h"
#include "vars/var_sources.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

class CLASS_VARS;
class QCoreApplication;
class QThread;

class CLASS_DEVICE_CONFIG : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_DEVICE_CONFIG(CLASS_MODEL_VARIABLES_MANAGER* manager, QObject* parent = nullptr);
  ~CLASS_DEVICE_CONFIG() override;

  // Makes this worker the one the import and export steps write through.
  static void SetDeviceConfig(CLASS_DEVICE_CONFIG* config);

public slots:
  // Binds the configuration variables and status keys; runs when the thread starts.
  bool StartupInit();

  void SLOT_ExportRequest(CLASS_VARS* variable, T_VAR_EVT_SRC srcEvt, DWord linearIndex, QVariant const& ExportCfgMask);
  void SLOT_ImportExtractRequest(CLASS_VARS* variable, T_VAR_EVT_SRC srcEvt, DWord linearIndex,
                                 QVariant const& TypeOfRequest);
  void SLOT_ImportExtractCancelRequest(CLASS_VARS* variable, T_VAR_EVT_SRC srcEvt, DWord linearIndex,
                                       QVariant const& isRequest);
  void SLOT_ImportRequest(CLASS_VARS* variable, T_VAR_EVT_SRC srcEvt, DWord linearIndex,
                          QVariant const& ModuleToImport);

signals:
  void SIGNAL_SetVarValue(QString const& i_VariableName, std::vector<unsigned int> const& i_VariableIndex,
                          QVariant const& i_VariableValue, T_VAR_EVT_SRC const& i_SrcEvt);
  void SIGNAL_ImportExportIsFinished();
  void SIGNAL_StopSimulation();

private:
  // Each handler's body; the slot ends every request with SIGNAL_ImportExportIsFinished.
  void RunExport(unsigned int mask);
  void RunExtract();
  void RunCancel();
  // True when the load completed (the device must restart).
  bool RunLoad(unsigned int mask);

  void Emit(QString const& name, QVariant const& value);
  void UpdateExportStatusAndRequest(uchar status);
  void UpdateImportExtractStatusAndRequest(uchar status);
  void DiscardExtractedData();

  bool m_extracted = false;
  QList<CLASS_VARS*> m_extractedVars; // owned
  QList<CLASS_VARS*> m_deviceVars;    // the model's
  CLASS_MODEL_VARIABLES_MANAGER* m_variablesManager;
  QString m_lastExportedFile;
};

// The newest worker (the data controller connects to it); null before the first.
extern CLASS_DEVICE_CONFIG* SERIALIZER_Obj;

// Creates the worker for the model, moves it to the thread and has StartupInit run when the
// thread starts. The caller names, starts, quits and joins the thread, and deletes both.
void SERIALIZER_Init(QCoreApplication& app, QThread* thread, CLASS_MODEL_VARIABLES_MANAGER* manager);
