// The demo's Tarnivox device, loaded from the bundled platform: the KYP writes that
// demo/README.md shows export a backup and bring it back.

#include "support/device_rig.h"
#include "support/environment_value.h"
#include "support/script_log.h"
#include "support/trace_capture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Platform folder in the source tree; its Lua scripts carry the backup variables the README uses.
QString const kPlatform = QStringLiteral(VDD_SOURCE_DIR "/demo/kyVARUDUDUDU/Platforms/Tarnivox_Mini_02.00.00");

TEST(TarnivoxDemo, TheReadmeLinesExportAndImportABackup)
{
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Temporary files of the export go under this test's root.
  EnvironmentValue const temp("TMPDIR", root.path());
  QString const uploads = root.path() + "/html/assets/FileBackups/Uploads/";
  QString const downloads = root.path() + "/html/assets/FileBackups/Downloads/";
  ASSERT_TRUE(QDir().mkpath(uploads));
  TraceCapture traces;
  DeviceRig device;
  CLASS_DATA_CONTROLLER& controller = device.controller;
  ASSERT_TRUE(device.LoadDescriptions(DeviceRig::PlatformDescriptions(kPlatform), kPlatform + "/Lua"));
  // Unlike DaxRig::Start, the backup object is created here before initialisation is finished.
  controller.CreateImportExportClassObject("Tarnivox_Mini", root.path());
  controller.SLOT_InitFinished();

  ASSERT_EQ(device.Write("VOLUME", {}, "20"), 0);
  // The export completes within the write: the archive name and status are read right after,
  // without waiting.
  ASSERT_EQ(device.Write("BACKUP_EXPORT", {}, "1"), 0);
  QString const archive = device.Value("BACKUP_FILE").toString();
  EXPECT_TRUE(archive.startsWith("VADadedozir_BackupFile_TTTT42_")) << archive.toStdString();
  EXPECT_EQ(device.Value("BACKUP_STATUS").toString(), "exported");
  // The export offers the archive in Downloads but the import reads from Uploads, so the test
  // copies it across.
  ASSERT_TRUE(QFile::copy(downloads + archive, uploads + archive));
  ASSERT_EQ(device.Write("VOLUME", {}, "60"), 0);
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  // The import takes index "1" and the archive's file name. Volume must return to 20, with exactly
  // one stop request.
  ASSERT_EQ(device.Write("BACKUP_IMPORT", {"1"}, archive), 0);
  EXPECT_EQ(device.Value("BACKUP_STATUS").toString(), "applied 1&3&TTTT42&2&1");
  EXPECT_EQ(device.Value("VOLUME").toUInt(), 20u);
  EXPECT_EQ(stop.count(), 1);
  // Only Lua error messages fail the test; other traced errors are allowed.
  EXPECT_TRUE(LuaErrorMessages(traces.errors()).isEmpty()) << traces.errors().join('\n').toStdString();
}

} // namespace
