// Unpacking an uploaded configuration archive and reading the variables it holds.

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/dax_module_table.h"
#include "backup/dax/dax_paths.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"
#include "utils/safe_names.h"
#include "vars/serializer_container.h"
#include "vars/vars.h"
#include "vars/vars_kind_table.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// Leaves the folder present and empty whether or not it existed before.
void ClearFolder(QString const& folder)
{
  SERIALIZER_CommonFct_RemoveDir(folder);
  QDir().mkpath(folder);
}

// Refuses an archive whose members would not fit: its unpacked size comes from its own
// directory, before anything is written.
bool FitsIn(QString const& zipFile, QString const& folder)
{
  // A negative size means the directory could not be read.
  qint64 const unpacked = SERIALIZER_CommonFct_GetUnpackedSize(zipFile);
  if (unpacked < 0)
    return true; // not a readable zip: the unzip itself will refuse it
  // The size is compared in KiB with the free space reported for the folder, and it must stay
  // strictly below. For example, 2048 bytes needs 2 KiB, so 2 KiB free is refused.
  double const needKiB = static_cast<double>(unpacked) / 1024.0;
  if (needKiB >= static_cast<double>(SERIALIZER_CommonFct_CheckingFreePartitionSpace(folder))) {
    KY_TRACE_ERROR("Not enough free space to unpack " + zipFile);
    return false;
  }
  return true;
}

// The variable's type word picks the kind that builds it. An unknown type gives null, and release
// hands ownership to the caller.
CLASS_VARS* BuildVariable(QJsonObject const& object)
{
  VarsKind const* const kind = VarsKindByTypeWord(CLASS_VARS::GetTypeFromJson(object));
  return kind == nullptr ? nullptr : kind->fromJson(object).release();
}
} // namespace

// Three stages, each removing the work folders it used when it fails. First the outer zip is
// unpacked into extractFolder and its single member is checked. Then that member becomes
// innerName.zip in decryptFolder. Last, that zip is unpacked into dataFolder. Progress reports 30,
// 60 and 85. NoFreeSpace is returned only when a size check refused; any other failure gives
// Corrupted.
DaxExtractResult SERIALIZER_ImportFct_ExtractArchive(QString const& archivePath, QString const& innerName,
                                                     QString const& extractFolder, QString const& decryptFolder,
                                                     QString const& dataFolder,
                                                     std::function<void(unsigned char)> progress)
{
  ClearFolder(extractFolder);
  bool const fits = FitsIn(archivePath, extractFolder);
  // The unzip is attempted only when the size check passed, so fits tells the two failures apart.
  bool const unzipped = fits && DecompressArchive(QFileInfo(extractFolder).absoluteFilePath(), archivePath);
  progress(30);
  // The upload never stays in the uploads folder, whatever the outcome.
  DaxPaths::DeleteUpload(archivePath);
  if (!unzipped) {
    SERIALIZER_CommonFct_RemoveDir(extractFolder);
    QDir().rmdir(decryptFolder); // made empty for this request
    return fits ? DaxExtractResult::Corrupted : DaxExtractResult::NoFreeSpace;
  }

  // The archive holds exactly one plain file, the one its metadata names.
  QFileInfoList const members =
      QDir(extractFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // Counting hidden and system entries, there must be exactly one, a regular file that is not a
  // link. Its name must equal the metadata's name and be a bare name, since it is then joined to
  // decryptFolder.
  bool const single = members.size() == 1 && members.first().isFile() && !members.first().isSymLink() &&
                      members.first().fileName() == innerName && SafeNames::IsSafeBareName(innerName);
  if (!single) {
    KY_TRACE_ERROR("The archive does not hold the single member " + innerName + " that its description names");
    SERIALIZER_CommonFct_RemoveDir(extractFolder);
    QDir().rmdir(decryptFolder);
    return DaxExtractResult::Corrupted;
  }

  ClearFolder(decryptFolder);
  QString const innerZip = decryptFolder + innerName + ".zip";
  // The false argument selects the direction used here: the extracted member becomes the inner
  // zip.
  bool const decrypted = SERIALIZER_CommonFct_EncryptArchive(innerZip, extractFolder + innerName, false);
  progress(60);
  // The extract folder is no longer needed once the inner zip exists, whatever the outcome.
  SERIALIZER_CommonFct_RemoveDir(extractFolder);
  if (!decrypted) {
    SERIALIZER_CommonFct_RemoveDir(decryptFolder);
    return DaxExtractResult::Corrupted;
  }

  ClearFolder(dataFolder);
  // The inner zip gets its own size check against the data folder before it is unpacked.
  bool const innerFits = FitsIn(innerZip, dataFolder);
  bool const unpacked = innerFits && DecompressArchive(QFileInfo(dataFolder).absoluteFilePath(), innerZip);
  progress(85);
  SERIALIZER_CommonFct_RemoveDir(decryptFolder);
  if (!unpacked) {
    SERIALIZER_CommonFct_RemoveDir(dataFolder);
    return innerFits ? DaxExtractResult::Corrupted : DaxExtractResult::NoFreeSpace;
  }
  return DaxExtractResult::Done;
}

// Rebuilds both lists from the VARS folder. It then publishes the mask of modules the archive can
// offer.
void SERIALIZER_ImportFct_ImportExtractedModules(QString const& dataFolder, QList<CLASS_VARS*>* deserialized,
                                                 QList<CLASS_VARS*>* matched, CLASS_MODEL_VARIABLES_MANAGER* model)
{
  if (!deserialized->isEmpty())
    ClearDeserializedVarList(deserialized);
  matched->clear();

  QDir const vars(dataFolder + "/VARS");
  for (QFileInfo const& file : vars.entryInfoList({"*.json"}, QDir::Files)) {
    QByteArray content;
    // A file that cannot be read is skipped; the others are still loaded.
    if (!SERIALIZER_CommonFct_ReadDocument(file.absoluteFilePath(), content))
      continue;
    CLASS_SERIALIZER_CONTAINER container;
    container.Deserialize(content);
    for (QJsonObject const& object : container.GetJSonObjectList(QStringLiteral("variables"))) {
      CLASS_VARS* const variable = BuildVariable(object);
      if (!variable)
        continue;
      // Invalid variables are deleted here, so the deserialized list holds only valid ones, and it
      // owns them.
      if (variable->IsValid())
        deserialized->append(variable);
      else
        delete variable;
    }
  }
  // matched receives the model's own variables for those found by ID and name. It does not own
  // them, and archived variables with no device twin are left out.
  for (CLASS_VARS* variable : *deserialized) {
    if (CLASS_VARS* const device = searchVarDescInVarList(nullptr, variable, model))
      matched->append(device);
  }

  unsigned int mask = 0;
  for (CLASS_VARS* variable : *deserialized) {
    for (auto module = MappingDeviceModuleToVarCategoryExport().constBegin();
         module != MappingDeviceModuleToVarCategoryExport().constEnd(); ++module) {
      if (module.value() == variable->GetExportCategory())
        mask |= module.key();
    }
  }
  // The logs bit is always cleared, so logs are never offered for import.
  mask &= ~DaxModules::kLogs;
  if (QFileInfo(dataFolder + "/FRAMES").isDir())
    mask |= DaxModules::kFrames;
  if (QFileInfo(dataFolder + "/PLUMOX").isDir())
    mask |= DaxModules::kPlumox;
  DaxEmitSetVar(DaxImport().extractedModuleList->GetVarName(), mask);
}
