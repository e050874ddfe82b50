#pragma once

// The family-neutral face of a device backup. The data controller creates one import and
// one export object of the platform's family per simulation and calls the four operations
// when a device script asks; the objects write variables, end the request and ask for
// the simulation to stop through their signals.

#include "model/model_variables_manager.h"
#include "utils/short_types.h"
#include "vars/var_sources.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

class CLASS_VARS;
class CLASS_VARIABLES_CONTAINER;

class CLASS_IMPORT_EXPORT_PLATFORMS : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_IMPORT_EXPORT_PLATFORMS(CLASS_MODEL_VARIABLES_MANAGER* manager, QObject* parent = nullptr);
  ~CLASS_IMPORT_EXPORT_PLATFORMS() override;

  // 0: unpacked and waiting for an apply or a cancel (info describes it); 255: failure
  // (info holds the reason).
  virtual int ImportUnpackPlatforms(QString const& fileName, QString& info) = 0;
  virtual bool ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType,
                                    int const& varMemoryFileType) = 0;
  virtual bool CancelImportPlatforms() = 0;
  // The archive's name without folder; empty when no archive was made.
  virtual QString ExportPlatforms(int const& mask) = 0;
  // True for a family whose export runs later in a worker and publishes the archive's
  // name itself: its empty name says nothing about the export.
  virtual bool ExportsInBackground() const { return false; }

  // Empties a folder and keeps it; hidden entries stay. Links are removed as links, never
  // followed. True when nothing failed.
  bool ClearDir(QString const& folder);

signals:
  void SIGNAL_SetVarValue(QString i_VariableName, std::vector<unsigned int> i_VariableIndex, QVariant i_VariableValue,
                          T_VAR_EVT_SRC i_SrcEvt = SRC_EXTERN_REF);
  void SIGNAL_ExportRequest(CLASS_VARS* variable, T_VAR_EVT_SRC source, DWord linearIndex, QVariant ExportCfgMask);
  void SIGNAL_ImportExtractRequest(CLASS_VARS* variable, T_VAR_EVT_SRC source, DWord linearIndex,
                                   QVariant TypeOfRequest);
  void SIGNAL_ImportExtractCancelRequest(CLASS_VARS* variable, T_VAR_EVT_SRC source, DWord linearIndex,
                                         QVariant isRequest);
  void SIGNAL_ImportRequest(CLASS_VARS* variable, T_VAR_EVT_SRC source, DWord linearIndex, QVariant ModuleToImport);
  // Ends the request in progress: the data controller restores direct change delivery.
  void SIGNAL_ImportExportIsFinished();
  void SIGNAL_StopSimulation();

protected:
  CLASS_MODEL_VARIABLES_MANAGER* m_variablesManager;
  CLASS_VARIABLES_CONTAINER* m_variablesContainer;
};
