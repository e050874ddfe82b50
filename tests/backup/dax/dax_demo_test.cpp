// The demo's DAX device, loaded from the bundled platform: the steps demo/README.md shows
// export, extract and load its configuration.

#include "dax_rig.h"

#include "vars/vars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{
// Platform folder in the source tree. DaxDeviceFiles::Platform reads Variables/GENERIC_DIM, ENUM,
// INDEXES and VAR.json from it, plus Triggers/Triggers.json and the Lua folder.
QString const kPlatform = QStringLiteral(VDD_SOURCE_DIR "/demo/kyVARUDUDUDU/Platforms/QEL_DAX_01.00.00");
} // namespace

TEST(DaxDemo, TheReadmeStepsSaveAndRestoreTheConfiguration)
{
  DaxRig rig(DaxDeviceFiles::Platform(kPlatform));
  ASSERT_TRUE(rig.Start());
  // Comparing with an empty list makes a failure print every captured error.
  EXPECT_EQ(rig.traces.errors(), QStringList());
  // The keywords the guide gives.
  for (auto const& [name, keyword] : {std::pair{"xCFG_EXPORT_PATH", "CFGEXPPATH"},
                                      {"xCFG_EXPORT_REQUEST", "CFGEXPORT"},
                                      {"xCFG_EXPORT_EXPORTED_NAME", "CFGEXPNAME"},
                                      {"xCFG_IMPORT_PATH", "CFGIMPPATH"},
                                      {"xCFG_IMPORT_EXTRACT", "CFGEXTRACT"},
                                      {"xCFG_IMPORT_LOAD_TO_DEVICE", "CFGLOAD"},
                                      {"BRIGHTNESS", "BRIGHTNESS"}}) {
    CLASS_VARS const* variable = rig.controller.GetVariablesContainer()->FindVariableByName(name);
    ASSERT_NE(variable, nullptr) << name;
    EXPECT_EQ(QString(variable->GetCmdStr()), QString(keyword)) << name;
  }

  // The paths a front-end would set, relative to the web root.
  EXPECT_EQ(rig.Value("xCFG_EXPORT_PATH").toString(), QString("exports"));
  // Both paths are relative to the web root. The folders they name are made by hand next, because
  // Start does not make them.
  EXPECT_EQ(rig.Value("xCFG_IMPORT_PATH").toString(), QString("uploads/config.kyc"));

  QDir().mkpath(rig.web() + "/exports");
  QDir().mkpath(rig.web() + "/uploads");
  // Brightness is 80 at export time and 20 afterwards, so reading 80 after the load shows the
  // value came from the archive.
  ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
  // Mask 33 is written as the export request. After extraction the module list reads back the same
  // 33.
  ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 33));
  EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportDone);
  QString const archive = rig.web() + "/exports/" + rig.Value("xCFG_EXPORT_EXPORTED_NAME").toString();
  ASSERT_TRUE(QFileInfo(archive).isFile());
  ASSERT_EQ(rig.Write("BRIGHTNESS", 20), 0);
  ASSERT_TRUE(QFile::copy(archive, rig.web() + "/uploads/config.kyc"));
  ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
  EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
  EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 33u);
  // Load with mask 0x1. The rig counts SIGNAL_StopSimulation, and this load must raise exactly one
  // stop request.
  ASSERT_TRUE(rig.Load(0x1));
  EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 80u);
  EXPECT_EQ(rig.stopRequests(), 1);
}
