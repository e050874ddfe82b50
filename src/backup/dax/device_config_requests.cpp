// The four requests of the device-configuration worker.

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/dax_paths.h"
#include "backup/dax/device_config.h"
#include "backup/dax/serializer_export.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"
#include "vars/vars.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// At least this much free space (KiB) under the export's data folder.
constexpr quint64 kExportMinimumFreeKiB = 153600;
// The export's data may hold at most this many bytes (links followed).
constexpr quint64 kExportMaximumDataBytes = 314572800;
// An upload may hold at most this many bytes.
constexpr qint64 kImportMaximumArchiveBytes = 319815680;

} // namespace

// Reports through xCFG_EXPORT_REQUEST_STATUS and _PROGRESS and ends by clearing
// xCFG_EXPORT_REQUEST, except after a cancellation. SERIALIZER_ExportFct_CreateData builds the
// data folder and SERIALIZER_ExportFct_CreateArchive packs it; CreateArchive removes the folder
// and reports its own failures through the status callback.
void CLASS_DEVICE_CONFIG::RunExport(unsigned int mask)
{
  // A module whose variables the device lacks cannot be exported: nothing is touched.
  if (!DaxExportIsBound(mask)) {
    UpdateExportStatusAndRequest(DaxExport().errorCopy);
    return;
  }
  Emit(QStringLiteral("xCFG_EXPORT_REQUEST_STATUS"), static_cast<int>(DaxWorker().exportInProgress));
  Emit(QStringLiteral("xCFG_EXPORT_REQUEST_PROGRESS"), 1);
  // InsideWebRoot gives an empty path for a value leading out of the web root, and the check below
  // treats that as an invalid path.
  QString const exportFolder = DaxPaths::InsideWebRoot(DaxRead(DaxWorker().exportPath).toString());

  // The archive this worker last exported is deleted before any check, so even a refused export
  // drops it.
  if (!m_lastExportedFile.isEmpty()) {
    QFile::remove(m_lastExportedFile);
    m_lastExportedFile.clear();
  }
  if (exportFolder.isEmpty() || !QFileInfo(exportFolder).isDir()) {
    UpdateExportStatusAndRequest(DaxWorker().exportInvalidPath);
    return;
  }

  QString const data = DaxPaths::ExportData();
  // The data folder is made before free space is measured, because the measure is taken on that
  // folder; a folder that was made but lacks space is removed again.
  if (data.isEmpty() || !QDir().mkpath(data) ||
      SERIALIZER_CommonFct_CheckingFreePartitionSpace(data) < kExportMinimumFreeKiB) {
    if (!data.isEmpty())
      SERIALIZER_CommonFct_RemoveDir(data);
    UpdateExportStatusAndRequest(DaxWorker().exportNoFreeSpace);
    return;
  }

  auto progress = [this](unsigned char value) { Emit(QStringLiteral("xCFG_EXPORT_REQUEST_PROGRESS"), value); };
  auto status = [this](unsigned char value) { Emit(QStringLiteral("xCFG_EXPORT_REQUEST_STATUS"), value); };
  bool const created = SERIALIZER_ExportFct_CreateData(data, &mask, progress, m_variablesManager);
  // A cancelled export only removes its data. The owner is ending the worker, so no status is
  // reported.
  if (DaxCancelled()) {
    SERIALIZER_CommonFct_RemoveDir(data);
    return;
  }
  if (!created) {
    SERIALIZER_CommonFct_RemoveDir(data);
    UpdateExportStatusAndRequest(DaxExport().errorCopy);
    return;
  }
  // Measured after creation, because the frame, settings and snapshot folders enter the data as
  // links and count at the size of their targets.
  if (SERIALIZER_CommonFct_GetDirectorySize(data) > kExportMaximumDataBytes) {
    SERIALIZER_CommonFct_RemoveDir(data);
    UpdateExportStatusAndRequest(DaxWorker().exportNoFreeSpaceFrameLib);
    return;
  }

  // The name carries the UTC time to the second. CreateArchive may add a counter to it, and it
  // writes the final file name, with its extension, back into name.
  QString name =
      QStringLiteral("DAX4K_CONFIG_") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
  bool const ok = SERIALIZER_ExportFct_CreateArchive(data, name, DaxPaths::ExportFlip(), DaxPaths::ExportFlop(),
                                                     exportFolder, progress, status, &name);
  // On failure CreateArchive has already published its error status, so only the request is
  // cleared.
  if (ok) {
    Emit(QStringLiteral("xCFG_EXPORT_EXPORTED_NAME"), name);
    Emit(QStringLiteral("xCFG_EXPORT_REQUEST_STATUS"), static_cast<int>(DaxWorker().exportDone));
  }
  // Kept whether or not the archive was made, so the next export deletes whatever lies at that
  // path.
  m_lastExportedFile = QDir(exportFolder).filePath(name);
  Emit(QStringLiteral("xCFG_EXPORT_REQUEST"), 0u);
}

// Checks, unpacks and reads an uploaded archive so that RunLoad can apply it later; only a
// complete run sets m_extracted. On each refusal from the size check up to extraction, the upload
// is deleted, and only when it lies in the uploads folder.
void CLASS_DEVICE_CONFIG::RunExtract()
{
  // Without the variables the checks publish in, nothing is read or deleted.
  if (!DaxExtractIsBound()) {
    UpdateImportExtractStatusAndRequest(DaxWorker().importCorruptedFile);
    return;
  }
  // Cleared first, so that a failed or refused extract leaves nothing for a load to apply.
  m_extracted = false;
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"), static_cast<int>(DaxWorker().importInProgress));
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 1);
  QString const archive = DaxPaths::InsideWebRoot(DaxRead(DaxWorker().importPath).toString());

  QFileInfo const file(archive);
  if (archive.isEmpty() || !file.isFile()) {
    UpdateImportExtractStatusAndRequest(DaxWorker().importNoFile);
    return;
  }
  qint64 const size = file.size();
  if (size > kImportMaximumArchiveBytes) {
    DaxPaths::DeleteUpload(archive);
    UpdateImportExtractStatusAndRequest(DaxWorker().importSizeMax);
    return;
  }
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 5);

  QByteArray const comment = SERIALIZER_CommonFct_GetArchiveComment(archive);
  // A rejected comment clears the request without a status from this method.
  if (!SERIALIZER_ImportFct_CheckMetadataInfo(comment, SRC_INTERNAL_REF)) {
    DaxPaths::DeleteUpload(archive);
    Emit(QStringLiteral("xCFG_IMPORT_EXTRACT"), 0);
    return;
  }
  QString const innerName = QString::fromUtf8(SERIALIZER_ImportFct_GetFileNameFromMetadata(comment));
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 10);

  QString const extract = DaxPaths::ImportExtract();
  QString const decrypt = DaxPaths::ImportDecrypt();
  QString const data = DaxPaths::ImportData();
  if (extract.isEmpty() || decrypt.isEmpty() || data.isEmpty()) {
    DaxPaths::DeleteUpload(archive);
    UpdateImportExtractStatusAndRequest(DaxWorker().importNoFreeSpace);
    return;
  }
  QDir().mkpath(extract);
  QDir().mkpath(decrypt);
  // The archive needs 10% more than its size in each of the two folders. A 1,048,576-byte upload
  // needs 1,126.4 KiB, and it is refused when either folder has that much or less free.
  double const needKiB = static_cast<double>(size) * 1.1 / 1024.0;
  if (needKiB >= static_cast<double>(SERIALIZER_CommonFct_CheckingFreePartitionSpace(extract)) ||
      needKiB >= static_cast<double>(SERIALIZER_CommonFct_CheckingFreePartitionSpace(decrypt))) {
    DaxPaths::DeleteUpload(archive);
    // QDir::rmdir removes only empty folders, so these calls undo the mkpath above without
    // touching older content.
    QDir().rmdir(extract);
    QDir().rmdir(decrypt);
    UpdateImportExtractStatusAndRequest(DaxWorker().importNoFreeSpace);
    return;
  }
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 15);

  auto progress = [this](unsigned char value) { Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), value); };
  auto status = [this](unsigned char value) { Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"), value); };
  DaxExtractResult const extracted =
      SERIALIZER_ImportFct_ExtractArchive(archive, innerName, extract, decrypt, data, progress);
  // Only a lack of space is reported as such; every other failure is reported as a corrupted file.
  if (extracted != DaxExtractResult::Done) {
    UpdateImportExtractStatusAndRequest(extracted == DaxExtractResult::NoFreeSpace ? DaxWorker().importNoFreeSpace
                                                                                   : DaxWorker().importCorruptedFile);
    return;
  }
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 90);

  // The package check publishes its own status through the callback; here the request is cleared
  // and the unpacked data removed.
  if (!SERIALIZER_ImportFct_CheckDataFromPackageFileInfo(QDir(data).absoluteFilePath("package.json"), status)) {
    Emit(QStringLiteral("xCFG_IMPORT_EXTRACT"), 0);
    SERIALIZER_CommonFct_RemoveDir(data);
    return;
  }
  // Fills m_extractedVars, which this worker owns, and m_deviceVars, which holds the model's
  // variables, for a later load; the version check then reports through the status callback.
  SERIALIZER_ImportFct_ImportExtractedModules(QDir(data).absolutePath(), &m_extractedVars, &m_deviceVars,
                                              m_variablesManager);
  SERIALIZER_ImportFct_CheckVersionsFromImportVar(&m_extractedVars, status);
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_PROGRESS"), 100);
  m_extracted = true;
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT"), 0);
}

// Removes only the import's data folder; the variable lists are not cleared here.
void CLASS_DEVICE_CONFIG::DiscardExtractedData()
{
  QString const data = DaxPaths::ImportData();
  if (!data.isEmpty())
    SERIALIZER_CommonFct_RemoveDir(data);
  m_extracted = false;
}

// Drops the extracted data whatever its state, then clears the cancel request.
void CLASS_DEVICE_CONFIG::RunCancel()
{
  DiscardExtractedData();
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_CANCEL"), 0);
}

// Applies the modules of mask that the last extract found, then asks the device to reboot. Returns
// true only after a load, which makes the slot stop the simulation.
bool CLASS_DEVICE_CONFIG::RunLoad(unsigned int mask)
{
  // A zero mask discards the extracted data without reporting anything.
  if (mask == 0) {
    DiscardExtractedData();
    return false;
  }
  // A load without a completed extract is answered with the no-request status.
  if (!m_extracted) {
    Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE"), 0u);
    Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS"), static_cast<int>(DaxWorker().loadNoRequest));
    KY_TRACE_ERROR(QStringLiteral("Receive a request to import but extract import is false"));
    return false;
  }
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS"), static_cast<int>(DaxWorker().loadInProgress));
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS"), 1);
  // Only modules that were both asked for and found in the archive are loaded: mask 0b0110 with an
  // extracted list of 0b0011 selects 0b0010.
  unsigned int const selected = mask & DaxRead(DaxWorker().extractedModuleList).toUInt();
  // A selected module whose variables the device lacks cannot be loaded: the load is
  // refused whole, as one without a module to load.
  if (selected == 0 || !DaxLoadIsBound(selected)) {
    DiscardExtractedData();
    Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS"), static_cast<int>(DaxWorker().loadNoConfigFound));
    Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE"), 0u);
    return false;
  }
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS"), 5);
  SERIALIZER_ImportFct_ImportData(DaxPaths::ImportData(), selected, &m_extractedVars, &m_deviceVars);
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS"), 100);
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS"), static_cast<int>(DaxWorker().loadRebootStarted));
  // The reboot status is published first, then both statuses go back to no request before
  // xREBOOT_DEVICE. The data controller applies these writes in emission order, so each variable
  // ends with the last value set here.
  m_extracted = false;
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE"), 0u);
  DiscardExtractedData();
  Emit(QStringLiteral("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS"), static_cast<int>(DaxWorker().loadNoRequest));
  Emit(QStringLiteral("xCFG_IMPORT_EXTRACT_STATUS"), static_cast<int>(DaxWorker().importNoRequest));
  Emit(QStringLiteral("xREBOOT_DEVICE"), 1);
  return true;
}
