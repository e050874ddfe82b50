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

#include <QHash>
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

  static void SetDeviceConfig(CLASS_DEVICE_CONFIG* config);

  // Status values resolved from the device's enumerations (0 for a missing key).
  struct Statuses {
    uchar exportInProgress = 0, exportInvalidPath = 0, exportDone = 0, exportNoFreeSpaceFrameLib = 0,
          exportNoFreeSpace = 0;
    uchar importInProgress = 0, importNoRequest = 0, importNoFile = 0, importNoFreeSpace = 0, importCorruptedFile = 0,
          importSizeMax = 0;
    uchar loadNoRequest = 0, loadInProgress = 0, loadNoConfigFound = 0, loadRebootStarted = 0;
  };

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
  CLASS_VARS* Bound(QString const& name) const { return m_bindings.value(name); }
  void DiscardExtractedData();

  bool m_extracted = false;
  QList<CLASS_VARS*> m_extractedVars; // owned
  QList<CLASS_VARS*> m_deviceVars;    // the model's
  CLASS_MODEL_VARIABLES_MANAGER* m_variablesManager;
  QString m_lastExportedFile;
  QHash<QString, CLASS_VARS*> m_bindings;
  bool m_bound = false;
  Statuses m_status;
};

// The newest worker (the data controller connects to it); null before the first.
extern CLASS_DEVICE_CONFIG* SERIALIZER_Obj;

// Creates the worker for the model, moves it to the thread and has StartupInit run when the
// thread starts. The caller names, starts, quits and joins the thread, and deletes both.
void SERIALIZER_Init(QCoreApplication& app, QThread* thread, CLASS_MODEL_VARIABLES_MANAGER* manager);

// Asks the data controller, through the current worker, to write a variable (no index:
// empty vector) with the given sources.
void DaxEmitSetVar(QString const& name, QVariant const& value, std::vector<unsigned int> const& index = {},
                   T_VAR_EVT_SRC const& source = SRC_INTERNAL_REF);

// Reads an element of a variable directly with the "INTERNAL" source (invalid for null).
QVariant DaxRead(CLASS_VARS* variable, unsigned int linearIndex = 0);
// The linear index of a one-dimension variable's element, false when out of range.
bool DaxSlotIndex(CLASS_VARS* variable, unsigned int slot, unsigned int* linearIndex);
