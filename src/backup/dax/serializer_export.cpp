/*
 * Builds a DAX configuration export: a data folder of JSON variable files, linked folders, logs
 * and package.json, then an encrypted, zipped archive of it. SERIALIZER_ExportFct_StartupInit must
 * bind the export's variables before SERIALIZER_ExportFct_CreateData runs, since that function
 * reads frame slots, card id and versions through DaxExport(). CreateData fills the data folder
 * and may clear the Plumox bit of the caller's mask. SERIALIZER_ExportFct_CreateArchive then zips
 * that folder into the flip folder, encrypts the zip into the flop folder, and zips the encrypted
 * file into the destination with package.json as its comment. Each working folder is removed once
 * the next stage has used it, and progress runs from 10 to 40 in the first function and from 60 to
 * 100 in the second.
 */
#include "backup/dax/serializer_export.h"

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/dax_module_table.h"
#include "backup/dax/dax_paths.h"
#include "backup/dax/version_helpers.h"
#include "traces/traces.h"
#include "traces/traces_export.h"
#include "utils/utils.h"
#include "vars/serializer_container.h"
#include "vars/vars.h"
#include "vars/vars_dim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

namespace
{
unsigned int ReadUInt(CLASS_VARS* variable, unsigned int linear = 0)
{
  return DaxRead(variable, linear).toUInt();
}
} // namespace

bool SERIALIZER_ExportFct_StartupInit(CLASS_MODEL_VARIABLES_MANAGER* model)
{
  return DaxBindExport(model);
}

// Appends to out without clearing it, taking each model variable whose export category equals
// category exactly.
void SelectVarsToExport(CLASS_MODEL_VARIABLES_MANAGER* model, QString const& category, QList<CLASS_VARS*>* out)
{
  for (QSharedPointer<CLASS_VARS> const& variable : *model->GetVariablesContainer()->GetVariables()) {
    if (variable->GetExportCategory() == category)
      out->append(variable.data());
  }
}

// An empty list writes no file, so a module without variables leaves no JSON behind; a failed
// write is only traced.
void SerializeExportVars(QString const& filePath, QList<CLASS_VARS*> const* vars)
{
  CLASS_SERIALIZER_CONTAINER container;
  for (CLASS_VARS* variable : *vars)
    container.Append(QStringLiteral("variables"), variable->ToJson());
  if (container.Empty())
    return;
  if (!SERIALIZER_CommonFct_WriteDocument(container.Serialize(), filePath))
    KY_TRACE_ERROR("Cannot write " + filePath);
}

// Lists each module label whose key has all its bits in mask, skipping keys 0 and 0xFFFFFFFF: with
// mask 0x5, keys 0x1 and 0x4 are listed and 0x2 and 0x3 are not. Dev and VerVar keep only their
// low 16 bits.
QByteArray DaxPackageJson(unsigned int mask, unsigned int dev, unsigned int updaterVersion, unsigned int varVersion)
{
  QJsonArray modules;
  for (auto label = ENUM_DEVICE_MODULE_LABEL_HashTab().constBegin();
       label != ENUM_DEVICE_MODULE_LABEL_HashTab().constEnd(); ++label) {
    if (label.key() != 0 && label.key() != 0xFFFFFFFFu && (mask & label.key()) == label.key())
      modules.append(label.value());
  }
  QJsonObject const package{
      {"DeviceItem", QJsonObject{{"Dev", static_cast<int>(dev & 0xFFFF)},
                                 {"Version", VersionFct_GetVersiontoString(updaterVersion)},
                                 {"VerVar", static_cast<int>(varVersion & 0xFFFF)}}},
      {"General", QJsonObject{{"ExportStandard", "01.00.00"}}},
      {"Modules", QJsonObject{{"ModulesList", modules}}},
      {"Platform", QJsonObject{{"PlatformName", "DAX4K"}, {"VersionExport", "01.00.00"}}},
  };
  return QJsonDocument(package).toJson(QJsonDocument::Indented);
}

// dataPath must end with a separator, since names are appended to it directly. Returns false only
// when logs are asked for and cannot be exported; the other steps do not change the result.
bool SERIALIZER_ExportFct_CreateData(QString const& dataPath, unsigned int* moduleMask,
                                     std::function<void(unsigned char)> progress, CLASS_MODEL_VARIABLES_MANAGER* model)
{
  DaxExportBindings const& bound = DaxExport();
  QDir const data(dataPath);
  QDir().mkpath(dataPath + "VARS");
  // The steps below test this copy, so clearing the Plumox bit in *moduleMask only changes what
  // package.json lists.
  unsigned int const mask = *moduleMask;

  QList<CLASS_VARS*> deviceInfo;
  SelectVarsToExport(model, QStringLiteral("DEVICE_INFO"), &deviceInfo);
  SerializeExportVars(dataPath + "VARS/DEVICE_INFO.json", &deviceInfo);
  // Writes one JSON file per selected module, named by the module's file name and filled from its
  // export category.
  for (auto module = MappingDeviceModuleToVarCategoryExport().constBegin();
       module != MappingDeviceModuleToVarCategoryExport().constEnd(); ++module) {
    if (!(mask & module.key()))
      continue;
    QList<CLASS_VARS*> vars;
    SelectVarsToExport(model, module.value(), &vars);
    SerializeExportVars(dataPath + "VARS/" + MappingDeviceModuleToVarModuleFileName().value(module.key()) + ".json",
                        &vars);
  }
  progress(10);

  if (mask & DaxModules::kFrames) {
    QString const frames = dataPath + "FRAMES";
    QDir().mkpath(frames);
    // The frame libraries are linked into the data folder, not copied.
    QFile::link(DaxPaths::FrameLibrary(), frames + "/FrameLibrary");
    QFile::link(DaxPaths::IconFrameLibrary(), frames + "/IconFrameLibrary");
    QJsonObject list;
    // Walks the slots from the minimum to the maximum of stillLibrary inclusive, breaking before
    // the increment so that a maximum of 0xFFFFFFFF cannot wrap. A slot is listed with its hash
    // name only when both indexes exist and its valid flag is 1.
    for (unsigned int slot = bound.stillLibrary->GetMinValue();; ++slot) {
      unsigned int linear = 0;
      if (DaxSlotIndex(bound.stillIsValid, slot, &linear) && ReadUInt(bound.stillIsValid, linear) == 1 &&
          DaxSlotIndex(bound.stillHashName, slot, &linear))
        list.insert(QString::number(slot), DaxRead(bound.stillHashName, linear).toString());
      if (slot == bound.stillLibrary->GetMaxValue())
        break;
    }
    SERIALIZER_CommonFct_WriteDocument(QJsonDocument(list).toJson(QJsonDocument::Indented),
                                       frames + "/frameslist.json");
  }
  progress(20);

  if (mask & DaxModules::kPlumox) {
    QDir const plumox(DaxPaths::PlumoxSettings());
    // A missing or empty settings folder clears the Plumox bit, so package.json does not list a
    // module the data lacks.
    if (!plumox.exists() || plumox.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot).isEmpty())
      *moduleMask &= ~DaxModules::kPlumox;
    else
      QFile::link(DaxPaths::PlumoxSettings(), dataPath + "PLUMOX");
  }
  progress(25);

  if (mask & DaxModules::kLogs) {
    QString const logs = dataPath + "LOGS";
    QDir().mkpath(logs);
    unsigned int cardLinear = 0;
    // Card id 0 is sent when bound.cardMotherboard has no index in cardId.
    unsigned int const cardId =
        DaxSlotIndex(bound.cardId, bound.cardMotherboard, &cardLinear) ? ReadUInt(bound.cardId, cardLinear) : 0;
    // The trace export lives in the trace thread; its export is made to be called from
    // another thread and waited for. Asked for and missing, the logs fail the export: an
    // archive without them would pass for one that holds them.
    if (!TracesExportObj) {
      KY_TRACE_ERROR(QStringLiteral("The log export is not set up: the device logs cannot be exported"));
      return false;
    }
    if (!TracesExportObj->ExportLogs(QFileInfo(logs).absoluteFilePath(), cardId,
                                     static_cast<unsigned short>(ReadUInt(bound.dev)), ReadUInt(bound.verUpdater),
                                     static_cast<unsigned short>(ReadUInt(bound.verVar)))) {
      KY_TRACE_ERROR("The device logs cannot be exported into " + logs);
      return false;
    }
    QFile::link(DaxPaths::LiveSnapshot(), logs + "/SNAPSHOT");
  }
  progress(30);

  SERIALIZER_CommonFct_WriteDocument(
      DaxPackageJson(*moduleMask, ReadUInt(bound.dev), ReadUInt(bound.verUpdater), ReadUInt(bound.verVar)),
      data.absoluteFilePath("package.json"));
  progress(40);
  return true;
}

// On each failure the current working folder is removed and exactly one error status is published
// through status.
bool SERIALIZER_ExportFct_CreateArchive(QString const& dataPath, QString const& name, QString const& flipPath,
                                        QString const& flopPath, QString const& destinationPath,
                                        std::function<void(unsigned char)> progress,
                                        std::function<void(unsigned char)> status, QString* archiveFileName)
{
  // The comment file lies outside the data folder, which is removed before the outer zip.
  QTemporaryFile comment(QDir::tempPath() + "/dax_comment_XXXXXX.json");
  QByteArray package;
  // package.json is copied into the comment file while the data folder still exists; a failure
  // here removes the data and reports a copy error.
  if (!comment.open() || !SERIALIZER_CommonFct_ReadDocument(dataPath + "package.json", package) ||
      comment.write(package) != package.size() || !comment.flush()) {
    SERIALIZER_CommonFct_RemoveDir(dataPath);
    status(DaxExport().errorCopy);
    return false;
  }

  QDir().mkpath(flipPath);
  QString const innerZip = flipPath + name + ".zip";
  bool const zipped = CompressArchive(dataPath, QStringLiteral("."), innerZip, QString());
  progress(60);
  SERIALIZER_CommonFct_RemoveDir(dataPath);
  if (!zipped) {
    SERIALIZER_CommonFct_RemoveDir(flipPath);
    status(DaxExport().errorNoFreeSpace);
    return false;
  }

  progress(70);
  QDir().mkpath(flopPath);
  // The encrypted file takes a random name inside the flop folder; only the outer archive carries
  // the export's name.
  QString const encryptedName = SERIALIZER_Helpers_GetRandomFilename();
  bool const encrypted = SERIALIZER_CommonFct_EncryptArchive(innerZip, flopPath + encryptedName, true);
  SERIALIZER_CommonFct_RemoveDir(flipPath);
  progress(80);
  if (!encrypted) {
    SERIALIZER_CommonFct_RemoveDir(flopPath);
    status(DaxExport().errorCopy);
    return false;
  }

  quint64 const freeKiB = SERIALIZER_CommonFct_CheckingFreePartitionSpace(destinationPath);
  double const needKiB = static_cast<double>(QFileInfo(flopPath + encryptedName).size()) * 1.1 / 1024.0;
  // The destination needs 10% more than the encrypted file: 10,240,000 bytes need 11,000 KiB of
  // free space.
  if (needKiB > static_cast<double>(freeKiB)) {
    SERIALIZER_CommonFct_RemoveDir(flopPath);
    status(DaxExport().errorNoFreeSpace);
    return false;
  }

  QDir const destination(destinationPath);
  QString fileName = name + ".kyc";
  // An existing name.kyc leads to name_1.kyc, then name_2.kyc, until a free name is found.
  for (int counter = 1; destination.exists(fileName); ++counter)
    fileName = name + "_" + QString::number(counter) + ".kyc";
  // The chosen name is handed back before packing, so the caller has it even when packing fails.
  if (archiveFileName)
    *archiveFileName = fileName;

  // zip opens its output by name and writes through a link laid there (it even creates the
  // missing target of a dangling one), so it packs in the private working folder; the archive
  // is then copied beside its name in the export folder and renamed over it.
  QString const packedPath = flopPath + fileName;
  bool packed = CompressArchive(flopPath, encryptedName, packedPath, comment.fileName());
  if (packed && !CLASS_UTILS::ReplaceFileWithCopy(packedPath, destination.absoluteFilePath(fileName))) {
    KY_TRACE_ERROR("The export archive cannot be written into " + destination.absoluteFilePath(fileName));
    packed = false;
  }
  progress(95);
  // The flop folder is removed on success and failure alike; on success the archive then exists
  // only at the destination.
  SERIALIZER_CommonFct_RemoveDir(flopPath);
  if (!packed) {
    status(DaxExport().errorCopy);
    return false;
  }
  progress(100);
  return true;
}
