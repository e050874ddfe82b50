// The backup objects of a simulation and the scripts' backup requests.

#include "core/data_controller.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/device_config.h"
#include "backup/dax/import_export_dax.h"
#include "backup/tarnivox/export_tarnivox.h"
#include "backup/tarnivox/import_tarnivox.h"
#include "traces/traces.h"

#include <QCoreApplication>
#include <QThread>

void CLASS_DATA_CONTROLLER::CreateImportExportClassObject(QString const& platformName, QString const& root)
{
  ReleaseBackupObjects();
  if (!platformName.contains(QLatin1String("Tarnivox"))) {
    if (platformName.contains(QLatin1String("QEL")))
      CreateDeviceConfig(root);
    return;
  }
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

void CLASS_DATA_CONTROLLER::CreateDeviceConfig(QString const& root)
{
  m_importExportThread = std::make_unique<QThread>();
  m_importExportThread->setObjectName(QStringLiteral("THREAD_IMPORT_EXPORT"));
  SERIALIZER_Init(*QCoreApplication::instance(), m_importExportThread.get(), &m_variablesManager);
  m_deviceConfig = SERIALIZER_Obj;
  m_importExportThread->start(QThread::InheritPriority);
  m_importObject = std::make_unique<CLASS_IMPORT_DAX>(&m_variablesManager, root);
  m_exportObject = std::make_unique<CLASS_EXPORT_DAX>(&m_variablesManager, root);

  // The worker's reports reach the controller through the import object, which lives in
  // this thread and dies with the simulation: reports still queued when the simulation
  // ends are dropped with it instead of reaching the next simulation's model.
  QObject* const relay = m_importObject.get();
  using Worker = CLASS_DEVICE_CONFIG;
  connect(m_deviceConfig, &Worker::SIGNAL_SetVarValue, relay,
          [this](QString const& name, std::vector<unsigned int> const& index, QVariant const& value,
                 T_VAR_EVT_SRC const& source) { slot_SetVarValueWithSrcEvt(name, index, value, source); });
  connect(m_deviceConfig, &Worker::SIGNAL_ImportExportIsFinished, relay, [this] { SLOT_ImportExportIsFinished(); });
  connect(m_deviceConfig, &Worker::SIGNAL_StopSimulation, relay, [this] { emit SIGNAL_StopSimulation(); });
  using Backup = CLASS_IMPORT_EXPORT_PLATFORMS;
  connect(m_exportObject.get(), &Backup::SIGNAL_ExportRequest, m_deviceConfig, &Worker::SLOT_ExportRequest);
  connect(m_importObject.get(), &Backup::SIGNAL_ImportExtractRequest, m_deviceConfig,
          &Worker::SLOT_ImportExtractRequest);
  connect(m_importObject.get(), &Backup::SIGNAL_ImportRequest, m_deviceConfig, &Worker::SLOT_ImportRequest);
  connect(m_importObject.get(), &Backup::SIGNAL_ImportExtractCancelRequest, m_deviceConfig,
          &Worker::SLOT_ImportExtractCancelRequest);
}

void CLASS_DATA_CONTROLLER::ReleaseBackupObjects()
{
  StopDeviceConfig();
  m_importObject.reset();
  m_exportObject.reset();
}

void CLASS_DATA_CONTROLLER::StopDeviceConfig()
{
  if (!m_importExportThread)
    return;
  // Ends the request in progress (its child program killed, its folders removed) and
  // drops the requests still queued, then joins the thread.
  DaxCancel() = true;
  m_importExportThread->quit();
  m_importExportThread->wait();
  delete m_deviceConfig;
  m_deviceConfig = nullptr;
  m_importExportThread.reset();
  DaxCancel() = false;
}

void CLASS_DATA_CONTROLLER::ChangeVarsNewValueEventSignalConnect()
{
  ReconnectChangeEvents(Qt::QueuedConnection);
}

void CLASS_DATA_CONTROLLER::SLOT_ImportExportIsFinished()
{
  ReconnectChangeEvents(Qt::AutoConnection);
}

void CLASS_DATA_CONTROLLER::ReconnectChangeEvents(Qt::ConnectionType type)
{
  // Exactly one connection per variable, however often this runs.
  CLASS_VARIABLES_CONTAINER* const container = GetVariablesContainer();
  for (QSharedPointer<CLASS_VARS> const& variable : *container->GetVariables()) {
    disconnect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
               &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
    connect(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent, container,
            &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent, type);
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
  // Only an archive that is there to download counts as an export, unless the family
  // makes it later in its worker.
  io_ExportGenerationSuccess = !io_ExportFileName.isEmpty() || m_exportObject->ExportsInBackground();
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
  // Without a backup family there is nothing to apply, which is not a failure.
  if (!m_importObject) {
    io_ImportApplyStatusCode = true;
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
