/*
 * Brings a Tarnivox backup from the uploads folder to the point of being applied. It checks the
 * name given by the script, empties the import working folder, decrypts the archive into that
 * folder and removes it from uploads, unpacks the zip, and reads package.xml for the mask and
 * device data. The device check accepts an archive only when its model is in the same group as the
 * running device. Each failure ends the request through SIGNAL_ImportExportIsFinished; a success
 * leaves the request open for an apply or a cancel, and CancelImportPlatforms ends it.
 */
#include "backup/tarnivox/import_tarnivox.h"

#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/regular_file.h"
#include "utils/safe_names.h"
#include "vars/vars.h"
#include "vars/vars_enum.h"

#include <QFile>
#include <QFileInfo>

namespace
{

// Groups of device models that can take each other's backups.
QList<QStringList> const kModelGroups{
    {"YMT_1", "PEQ1604_4K", "PEQ0802", "PEQ0802_4K"},
    {"YMT_2", "ZOL12x4_4K"},
    {"KRD016", "KRD016_4K", "YMT_3", "KRD3204_4K", "YMT_4", "KRD4806_4K", "KRD032_PL", "KRD048_PL", "YMT_5"},
    {"MUV_16", "MUV016_4K"},
    {"MUV_32", "MUV032_4K", "MUV_48", "MUV048_4K", "MUV032_PL", "MUV48_PL"},
};

} // namespace

CLASS_IMPORT_TARNIVOX::CLASS_IMPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& root)
    : CLASS_IMPORT_EXPORT_TARNIVOX(manager, root)
{
  m_importFolder = WorkingFolder(QStringLiteral("Import"));
  if (m_importFolder.isEmpty())
    KY_TRACE_ERROR(QStringLiteral("Error during the import working directory creation."));
  m_uploadsFolder = root + QStringLiteral("/html/assets/FileBackups/Uploads/");
}

CLASS_IMPORT_TARNIVOX::~CLASS_IMPORT_TARNIVOX() = default;

int CLASS_IMPORT_TARNIVOX::ImportUnpackPlatforms(QString const& fileName, QString& info)
{
  // The name comes from a script, possibly from a variable any client may write: only a
  // bare file name of the uploads folder is taken.
  if (!fileName.endsWith(QLatin1String(".kyc")) || !SafeNames::IsSafeBareName(fileName)) {
    info = QStringLiteral("package file is not valid");
    emit SIGNAL_ImportExportIsFinished();
    return 255;
  }
  if (m_importFolder.isEmpty() || !ClearDir(m_importFolder)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot clear directory: %1 during import.").arg(m_importFolder));
    emit SIGNAL_ImportExportIsFinished();
    return 255;
  }
  QString zipPath;
  if (!UnCryptImportArchive(fileName, zipPath))
    return FailUnpack(info, QStringLiteral("Unable to decrypt package file"));
  if (!UnZipArchive(zipPath, m_importFolder, true))
    return FailUnpack(info, QStringLiteral("Unable to unpack package file"));
  QString fileType, dev, id, version, varVersion;
  if (!ExtractPackageXmlFileInformations(info, fileType, dev, id, version, varVersion)) {
    emit SIGNAL_ImportExportIsFinished();
    return 255;
  }
  m_availableMask = fileType.toInt();
  // The five package values are joined by '&', for example 11&<dev>&<id>&<ver>&<varver>, and a
  // value missing from package.xml leaves its field empty between the separators; m_availableMask
  // is 0 when FileType is not decimal text.
  info = QStringList{fileType, dev, id, version, varVersion}.join(QLatin1Char('&'));
  return 0;
}

// Shared ending of the decrypt and unzip failures: it sets the reason the script sees, ends the
// request and returns the failure code.
int CLASS_IMPORT_TARNIVOX::FailUnpack(QString& info, QString const& reason)
{
  info = reason;
  emit SIGNAL_ImportExportIsFinished();
  return 255;
}

bool CLASS_IMPORT_TARNIVOX::CancelImportPlatforms()
{
  emit SIGNAL_ImportExportIsFinished();
  return true;
}

bool CLASS_IMPORT_TARNIVOX::UnCryptImportArchive(QString const& fileName, QString& zipPath)
{
  QString const archive = m_uploadsFolder + fileName;
  // The decrypted zip keeps the upload's name with .zip added, so backup.kyc becomes
  // <import>/backup.kyc.zip, which UnZipArchive later removes.
  zipPath = m_importFolder + fileName + QStringLiteral(".zip");
  QFileInfo const archiveInfo(archive);
  // A link could make the import read a file from anywhere: only a plain file is taken.
  if (!archiveInfo.isFile() || archiveInfo.isSymLink()) {
    KY_TRACE_ERROR(QStringLiteral("The file '%1' doesn't exist.").arg(archive));
    return false;
  }
  if (!AesCipher::DecryptFile(archive, zipPath, m_archiveKey.key, m_archiveKey.iv)) {
    KY_TRACE_ERROR(QStringLiteral(
        "Error code: '1 - Error message: 'the archive does not decrypt with the archive key' during the uncryption."));
    return false;
  }
  // The uploaded archive is deleted only once the decrypted copy is synced; a failed sync or a
  // failed deletion fails the unpack.
  return Synchronize(__func__) && QFile::remove(archive);
}

bool CLASS_IMPORT_TARNIVOX::ExtractPackageXmlFileInformations(QString& info, QString& fileType, QString& dev,
                                                              QString& id, QString& version, QString& varVersion)
{
  QString const path = m_importFolder + QStringLiteral("package.xml");
  if (!QFileInfo::exists(path)) {
    info = QStringLiteral("Unable to load package description file");
    KY_TRACE_ERROR(QStringLiteral("The file '%1' doesn't exist.").arg(path));
    return false;
  }
  QFile file;
  RegularFile::Outcome const opened =
      RegularFile::Open(path, RegularFile::Links::Follow, file, QIODevice::ReadOnly | QIODevice::Text);
  if (!opened.ok()) {
    KY_TRACE_ERROR(QStringLiteral("Error: Cannot read file %1:%2").arg(path, opened.reason));
    return false;
  }
  // The reader borrows the local QFile; clear() below detaches it before the file goes out of
  // scope.
  m_xmlReader.setDevice(&file);
  while (!m_xmlReader.atEnd()) {
    m_xmlReader.readNext();
    if (!m_xmlReader.isStartElement())
      continue;
    // Every start element is scanned, so a repeated FileItem or DeviceItem overwrites the earlier
    // values, and an absent attribute leaves its output empty.
    if (m_xmlReader.name() == QLatin1String("FileItem")) {
      fileType = ReadXMLAttributeText(QStringLiteral("FileType"), false);
    } else if (m_xmlReader.name() == QLatin1String("DeviceItem")) {
      dev = ReadXMLAttributeText(QStringLiteral("Dev"), false);
      id = ReadXMLAttributeText(QStringLiteral("Id"), false);
      version = ReadXMLAttributeText(QStringLiteral("Version"), false);
      varVersion = ReadXMLAttributeText(QStringLiteral("Var_Version"), false);
    }
  }
  m_xmlReader.clear();
  // Compatibility is judged only after parsing, using whatever Dev value the scan left.
  if (!IsDeviceDevCompatible(dev)) {
    info = QStringLiteral("Device is not compatible with file backup device");
    KY_TRACE_ERROR(QStringLiteral("Archive package dev value: '%1' is not compatible.").arg(dev));
    return false;
  }
  return true;
}

bool CLASS_IMPORT_TARNIVOX::IsDeviceDevCompatible(QString const& dev)
{
  CLASS_VARS_ENUM const* const models =
      m_variablesManager->GetEnumeratorsContainer()->FindEnumByName(QStringLiteral("ENUM_DEV"));
  if (models == nullptr)
    return false;
  bool isNumber = false;
  // A decimal Dev is taken as the model value itself; otherwise its first character is dropped and
  // the rest is looked up as a key of ENUM_DEV, so xKRD016_4K looks up KRD016_4K.
  unsigned int archiveValue = dev.toUInt(&isNumber, 10);
  if (!isNumber)
    archiveValue = models->GetValueByKey(dev.mid(1));
  CLASS_VARS* const device = m_variablesContainer->FindVariableByName(QStringLiteral("xDEV"));
  if (device == nullptr)
    return false;
  unsigned int const deviceValue = device->LinearGet(SRC_INTERNAL_REF, 0, QString()).toUInt();
  // A device whose value equals that of YMT_DEBUG accepts an archive of any model.
  if (deviceValue == models->GetValueByKey(QStringLiteral("YMT_DEBUG")))
    return true;
  auto holds = [models](QStringList const& group, unsigned int value) {
    for (QString const& key : group) {
      if (models->GetValueByKey(key) == value)
        return true;
    }
    return false;
  };
  // The first group holding the device's model decides. A KRD016 device accepts a KRD4806_4K
  // archive, since both are in the third group, but not a MUV_16 one, and a device in no group
  // accepts nothing.
  for (QStringList const& group : kModelGroups) {
    if (holds(group, deviceValue))
      return holds(group, archiveValue);
  }
  return false;
}
