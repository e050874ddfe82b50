#include "backup/tarnivox/export_tarnivox.h"

#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

CLASS_EXPORT_TARNIVOX::CLASS_EXPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& root)
    : CLASS_IMPORT_EXPORT_TARNIVOX(manager, root)
{
  m_exportFolder = WorkingFolder(QStringLiteral("Export"));
  if (m_exportFolder.isEmpty())
    KY_TRACE_ERROR(QStringLiteral("Error during the export working directory creation."));
  m_downloadsFolder = root + QStringLiteral("/html/assets/FileBackups/Downloads/");
}

CLASS_EXPORT_TARNIVOX::~CLASS_EXPORT_TARNIVOX() = default;

QString CLASS_EXPORT_TARNIVOX::ExportPlatforms(int const& mask)
{
  QString const name = FormatExportArchiveName();
  bool const cleared = !m_exportFolder.isEmpty() && ClearDir(m_exportFolder) && ClearDir(m_downloadsFolder);
  if (cleared) {
    unsigned int const bits = static_cast<unsigned int>(mask);
    // A selected part that could not be written (a full disk) fails the whole export: an
    // archive without it would restore less than the user asked for.
    bool complete = true;
    if (bits & TYPE_VARMEMORY)
      complete = ExportVarMemory() && complete;
    if (bits & TYPE_STILLS)
      complete = ExportStillLib() && complete;
    if (bits & TYPE_LOGS)
      ExportLogs();
    if (bits & TYPE_SNAPSHOTS)
      complete = ExportSnapshots() && complete;
    if (bits & TYPE_STATISTICS)
      ExportStatistics();
    if (bits & TYPE_EDIDS)
      complete = ExportEdidLib() && complete;
    if (bits & TYPE_PLUMOX)
      complete = ExportPlumox() && complete;
    if (complete) {
      CreatePackageXmlForExport(name, mask);
      CreateCryptedExportArchive(name);
    }
  }
  emit SIGNAL_ImportExportIsFinished();
  // The name is only worth giving when the archive is there to be downloaded.
  if (QFileInfo(m_downloadsFolder + name + QStringLiteral(".kyc")).isFile())
    return name;
  KY_TRACE_ERROR(QStringLiteral("The export archive %1.kyc was not made.").arg(name));
  // A failed export (a full disk) must not keep its pieces: they hold the room the next one needs.
  if (!m_exportFolder.isEmpty())
    ClearDir(m_exportFolder);
  return QString();
}

QString CLASS_EXPORT_TARNIVOX::FormatExportArchiveName()
{
  QDateTime const now = QDateTime::currentDateTime();
  // The device name comes from variables that protocol clients may write: only what could
  // change the archive's path (a folder separator, a NUL) is replaced; the rest stays as
  // the device gives it.
  QString device = GetDeviceName();
  for (QChar& character : device) {
    if (character == QLatin1Char('/') || character.isNull())
      character = QLatin1Char('_');
  }
  return QStringLiteral("VADadedozir_BackupFile_") + device + QLatin1Char('_') +
         now.toString(QStringLiteral("dd_MM_yyyy_HH_mm_ss"));
}

QString CLASS_EXPORT_TARNIVOX::GetDeviceName()
{
  CLASS_VARS* const text = m_variablesContainer->FindVariableByName(QStringLiteral("xDEVICE_STRING"));
  CLASS_VARS* const serial = m_variablesContainer->FindVariableByName(QStringLiteral("xDEVICE_SERIAL_NUM"));
  CLASS_VARS_DIM* const characters =
      m_variablesManager->GetDimensionsContainer()->FindDimByName(QStringLiteral("DIM_STRING_4CHARS"));
  if (text == nullptr || serial == nullptr || characters == nullptr) {
    KY_TRACE_INFO(KyTracesFormatLocation(
        __FILE__, __func__, __LINE__, QStringLiteral("Cannot generate device name for the export Tarnivox archive")));
    return QString();
  }
  QString const serialText = serial->LinearGet(SRC_INTERNAL_REF, 0, QString()).toString();
  QString name;
  for (unsigned int position = characters->GetMinValue(); position <= characters->GetMaxValue(); ++position) {
    bool valid = false;
    unsigned int const linear = text->GetLinearIndex(QList<unsigned int>{0, position}, &valid);
    if (valid) {
      int const code = text->LinearGet(SRC_INTERNAL_REF, linear, QString()).toInt();
      name += QChar(static_cast<ushort>(static_cast<short>(static_cast<signed char>(code & 0xFF))));
    }
    if (position == characters->GetMaxValue())
      break;
  }
  return name + serialText;
}

bool CLASS_EXPORT_TARNIVOX::ExportVarMemory()
{
  QString const base = m_exportFolder + QStringLiteral("Tarnivox_VarMemory/");
  QString const xmlFolder = base + QStringLiteral("xml/");
  if (!CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(xmlFolder, true)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot create VarMemory working folder"));
    return false;
  }
  if (!ExportVarMemoryXml(xmlFolder)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot create/write VarMemory.xml in the folder:") + xmlFolder);
    return false;
  }
  if (!ZipArchive(m_exportFolder + QStringLiteral("Tarnivox_VarMemory.zip"), xmlFolder, base, true)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot create VarMemory zip"));
    return false;
  }
  return true;
}

bool CLASS_EXPORT_TARNIVOX::CreateCryptedExportArchive(QString const& name)
{
  QString const zipFile = m_exportFolder + name + QStringLiteral(".zip");
  QString const archive = m_exportFolder + name + QStringLiteral(".kyc");
  QFileInfoList const entries =
      QDir(m_exportFolder)
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::DirsFirst);
  if (!ZipArchive(zipFile, m_exportFolder, m_exportFolder, false)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot create export archive"));
    return false;
  }
  for (QFileInfo const& entry : entries) {
    if (!entry.isDir())
      QFile::remove(entry.absoluteFilePath());
  }
  if (!AesCipher::EncryptFile(zipFile, archive, m_archiveKey.key, m_archiveKey.iv)) {
    KY_TRACE_ERROR(QStringLiteral("The encryption of %1 failed.").arg(zipFile));
    return false;
  }
  if (!Synchronize(__func__))
    return false;
  QFile::remove(zipFile);
  QDir().mkpath(m_downloadsFolder);
  if (!QFile::copy(archive, m_downloadsFolder + name + QStringLiteral(".kyc")))
    return false;
  QFile::remove(archive);
  return true;
}

bool CLASS_EXPORT_TARNIVOX::ExportStillLib()
{
  return ExportCategory(TYPE_STILLS, QStringLiteral("Stills"));
}

bool CLASS_EXPORT_TARNIVOX::ExportSnapshots()
{
  return ExportCategory(TYPE_SNAPSHOTS, QStringLiteral("Snapshots"));
}

bool CLASS_EXPORT_TARNIVOX::ExportEdidLib()
{
  return ExportCategory(TYPE_EDIDS, QStringLiteral("Edids"));
}

bool CLASS_EXPORT_TARNIVOX::ExportPlumox()
{
  return ExportCategory(TYPE_PLUMOX, QStringLiteral("Plumox"));
}

bool CLASS_EXPORT_TARNIVOX::ExportCategory(unsigned int fileType, QString const& label)
{
  CLASS_TARNIVOX_FILE_BACKUP_ITEM const* const category = FindCategory(fileType);
  if (category == nullptr) {
    KY_TRACE_ERROR(QStringLiteral("Cannot found the Tarnivox %1 property").arg(label));
    return true; // a device without that category: nothing to pack
  }
  QString const zipFile = m_exportFolder + category->GetZipName() + QStringLiteral(".zip");
  // A missing or empty folder (a device that never kept such files: zip has nothing to do)
  // is left out of the archive; a folder with content that cannot be packed fails it.
  QDir const folder(category->GetFilesPath());
  bool const present =
      folder.exists() && !folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (!ZipArchive(zipFile, category->GetFilesPath(), category->GetFilesPath(), false)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot create %1 zip").arg(label));
    return !present;
  }
  return true;
}
