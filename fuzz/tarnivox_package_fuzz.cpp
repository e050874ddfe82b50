// Arbitrary contents for an unpacked Tarnivox backup: its "package.xml" and its variable
// memory "VarMemory.xml", read by the importer against the Tarnivox fixture device. Input:
// the two files in that order, separated by a line of "%%".

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "backup/tarnivox/import_tarnivox.h"
#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"

#include <QDir>

namespace
{
struct Device {
  Device()
  {
    QString const folder = QStringLiteral(VDD_FUZZ_FIXTURES_DIR "/backup/tarnivox");
    CLASS_EXTERNAL_VARIABLES_LOADER loader(&manager);
    QMap<QString, QString> const scripts; // the device's scripts do not run here
    loader.InitXMLReader({folder + "/GENERIC_ENUM.json", folder + "/GENERIC_DIM.json", folder + "/GENERIC_INDEXES.json",
                          folder + "/GENERIC_VAR.json"},
                         scripts, QString());
  }
  CLASS_MODEL_VARIABLES_MANAGER manager;
};
} // namespace

int FuzzTarnivoxPackage(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  static Device device;
  QList<QByteArray> const parts = FuzzSplitParts(data, size);
  QString const root = FuzzScratchFolder() + "/tarnivox";
  QDir().mkpath(root);

  CLASS_IMPORT_TARNIVOX importer(&device.manager, root);
  QString const folder = importer.GetImportWorkingFolder();
  FUZZ_CHECK(!folder.isEmpty());
  FUZZ_CHECK(FuzzWriteFile(folder + "package.xml", parts.value(0)));
  QString info, fileType, dev, id, version, varVersion;
  bool const compatible = importer.ExtractPackageXmlFileInformations(info, fileType, dev, id, version, varVersion);
  FUZZ_CHECK(compatible || !info.isEmpty());

  QString const memory = folder + "Tarnivox_VarMemory/xml";
  QDir().mkpath(memory);
  FUZZ_CHECK(FuzzWriteFile(memory + "/VarMemory.xml", parts.value(1)));
  CLASS_TARNIVOX_FILE_BACKUP_ITEM const item(CLASS_IMPORT_EXPORT_TARNIVOX::TYPE_VARMEMORY, QString(),
                                             QStringLiteral("Tarnivox_VarMemory"), true);
  // Every group selected: each Var of the file reaches the model's checks.
  FUZZ_CHECK(importer.ImportVarMemory(item, -1));
  return 0;
}

VDD_FUZZ_TARGET(FuzzTarnivoxPackage)
