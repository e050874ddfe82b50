// The demo's Tarnivox device, loaded from the bundled platform: the KYP writes that
// demo/README.md shows export a backup and bring it back.

#include "backup_bench.h"

#include "vars/var_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "support/script_log.h"

namespace
{

// The platform folder of the demo installation in the source tree. Its Lua and Variables
// subfolders feed the loader below.
QString const kPlatform = QStringLiteral(VDD_SOURCE_DIR "/demo/kyVARUDUDUDU/Platforms/Tarnivox_Mini_02.00.00");

TEST(TarnivoxDemo, TheReadmeLinesExportAndImportABackup)
{
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  EnvironmentValue const temp("TMPDIR", root.path());
  QString const uploads = root.path() + "/html/assets/FileBackups/Uploads/";
  QString const downloads = root.path() + "/html/assets/FileBackups/Downloads/";
  // Only Uploads is made here, yet the copy below must find the archive in Downloads, so the
  // export has to leave it there.
  ASSERT_TRUE(QDir().mkpath(uploads));
  TraceCapture traces;
  CLASS_DATA_CONTROLLER controller;
  CLASS_EXTERNAL_VARIABLES_LOADER loader(controller.GetVariablesManager());
  // The connection is made before InitXMLReader so that the variable creation requests the loader
  // sends reach the controller.
  QObject::connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, &controller,
                   &CLASS_DATA_CONTROLLER::slot_RequestLuaVariableInstanceCreation);
  QMap<QString, QString> scripts;
  // Scripts are keyed by name without the last extension: "a.b.lua" is stored under "a.b".
  for (QFileInfo const& file : QDir(kPlatform + "/Lua").entryInfoList({"*.lua"}, QDir::Files))
    scripts.insert(file.completeBaseName(), file.absoluteFilePath());
  QString const variables = kPlatform + "/Variables/";
  ASSERT_TRUE(loader.InitXMLReader({variables + "GENERIC_ENUM.json", variables + "GENERIC_DIM.json",
                                    variables + "GENERIC_INDEXES.json", variables + "GENERIC_VAR.json"},
                                   scripts, kPlatform + "/Lua"));
  controller.CreateImportExportClassObject("Tarnivox_Mini", root.path());
  controller.SLOT_InitFinished();
  CLASS_MODEL_VARIABLES_MANAGER* const model = controller.GetVariablesManager();
  // Both lambdas send a write from an external source through the command manager. The test treats
  // a result of 0 as an accepted write.
  auto write = [model](char const* name, QStringList const& index, QVariant const& value) {
    return model->CommandManager(name, index, false, value, SRC_EXTERN_REF, false);
  };
  auto value = [&controller](char const* name) {
    return controller.GetVariablesContainer()->FindVariableByName(name)->LinearGet(SRC_INTERNAL_REF, 0, QString());
  };

  ASSERT_EQ(write("VOLUME", {}, "20"), 0);
  ASSERT_EQ(write("BACKUP_EXPORT", {}, "1"), 0);
  QString const archive = value("BACKUP_FILE").toString();
  EXPECT_TRUE(archive.startsWith("VADadedozir_BackupFile_TTTT42_")) << archive.toStdString();
  EXPECT_EQ(value("BACKUP_STATUS").toString(), "exported");
  ASSERT_TRUE(QFile::copy(downloads + archive, uploads + archive));
  // The volume is moved away from 20 after the export, so only the import can bring it back to 20.
  ASSERT_EQ(write("VOLUME", {}, "60"), 0);
  // The spy is created before the import so that it counts the stop signal the import sends.
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  ASSERT_EQ(write("BACKUP_IMPORT", {"1"}, archive), 0);
  EXPECT_EQ(value("BACKUP_STATUS").toString(), "applied 1&3&TTTT42&2&1");
  EXPECT_EQ(value("VOLUME").toUInt(), 20u);
  EXPECT_EQ(stop.count(), 1);
  EXPECT_TRUE(LuaErrorMessages(traces.errors()).isEmpty()) << traces.errors().join('\n').toStdString();
}

} // namespace
