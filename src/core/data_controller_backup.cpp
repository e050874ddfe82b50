// The backup objects of a simulation and the scripts' backup requests.

#include "core/data_controller.h"

#include "backup/tarnivox/export_tarnivox.h"
#include "backup/tarnivox/import_tarnivox.h"
#include "traces/traces.h"

void CLASS_DATA_CONTROLLER::CreateImportExportClassObject(QString const& platformName, QString const& root)
{
  m_importObject.reset();
  m_exportObject.reset();
  if (!platformName.contains(QLatin1String("Tarnivox")))
    return;
  m_importObject = std::make_unique<CLASS_IMPORT_TARNIVOX>(&m_variablesManager, root);
  m_exportObject = std::make_unique<CLASS_EXPORT_TARNIVOX>(&m_variablesManager, root);
  using Backup = CLASS_IMPORT_EXPORT_PLATFORMS;
  connect(m_importObject.get(), &Backup::SIGNAL_SetVarValue, this, &CLASS_DATA_CONTROLLER::slot_SetVarValueWithSrcEvt);
  connect(m_importObject.get(), &Backup::SIGNAL_ImportExportIsFinished, this,
          &CLASS_DATA_CONTROLLER::SLOT_ImportExportIsFinished);
  connect(m_importObject.get(), &Backup::SIGNAL_StopSimulation, this, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  connect(m_exportObject.get(), &Backup::SIGNAL_ImportExportIsFinished, this,
          &CLASS_DATA_CONTROLLER::SLOT_ImportExportIsFinished);
}

void CLASS_DATA_CONTROLLER::ChangeVarsNewValueEventSignalConnect()
{
  CLASS_VARIABLES_CONTAINER* const container = GetVariablesContainer();
  for (QSharedPointer<CLASS_VARS> const& variable : *container->GetVariables()) {
    disconnect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
               &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
    connect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
            &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent, Qt::QueuedConnection);
  }
}

void CLASS_DATA_CONTROLLER::SLOT_ImportExportIsFinished()
{
  CLASS_VARIABLES_CONTAINER* const container = GetVariablesContainer();
  for (QSharedPointer<CLASS_VARS> const& variable : *container->GetVariables()) {
    disconnect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
               &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
    connect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
            &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
  }
}

void CLASS_DATA_CONTROLLER::slot_ExportRequests(quint32 i_FileType, bool& io_ExportGenerationSuccess,
                                                QString& io_ExportFileName)
{
  if (!m_exportObject) {
    io_ExportGenerationSuccess = false;
    return;
  }
  ChangeVarsNewValueEventSignalConnect();
  io_ExportFileName = m_exportObject->ExportPlatforms(static_cast<int>(i_FileType));
  // Only an archive that is there to download counts as an export.
  io_ExportGenerationSuccess = !io_ExportFileName.isEmpty();
}

void CLASS_DATA_CONTROLLER::slot_ImportUnpackRequests(QString const& i_FileName, qint32& io_ImportStatusCode,
                                                      QString& io_ImportStatusErrorString)
{
  // Without a backup object nothing would end the request, so delivery stays direct.
  if (!m_importObject) {
    io_ImportStatusCode = 255;
    return;
  }
  ChangeVarsNewValueEventSignalConnect();
  io_ImportStatusCode = m_importObject->ImportUnpackPlatforms(i_FileName, io_ImportStatusErrorString);
}

void CLASS_DATA_CONTROLLER::slot_ImportApplyRequests(qint32 i_UserFileType, qint32 i_PlumoxFileType,
                                                     qint32 i_VarMemoryFileType, bool& io_ImportApplyStatusCode)
{
  if (!m_importObject) {
    io_ImportApplyStatusCode = false;
    return;
  }
  ChangeVarsNewValueEventSignalConnect();
  io_ImportApplyStatusCode =
      m_importObject->ApplyImportPlatforms(i_UserFileType, i_PlumoxFileType, i_VarMemoryFileType);
}

void CLASS_DATA_CONTROLLER::slot_ImportCancelRequests()
{
  if (!m_importObject)
    return;
  ChangeVarsNewValueEventSignalConnect();
  if (!m_importObject->CancelImportPlatforms())
    KY_TRACE_ERROR(QStringLiteral("Cannot cancel import."));
}
