// The demo's DAX device, loaded from the bundled platform: the steps demo/README.md shows
// export, extract and load its configuration.

#include "dax_bench.h"

#include "vars/vars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{
QString const kPlatform = QStringLiteral(VDD_SOURCE_DIR "/demo/kyVARUDUDUDU/Platforms/QEL_DAX_01.00.00");
} // namespace

TEST(DaxDemo, TheReadmeStepsSaveAndRestoreTheConfiguration)
{
  DaxBench bench(DaxDeviceFiles::Platform(kPlatform));
  ASSERT_TRUE(bench.Start());
  EXPECT_EQ(bench.traces.errors(), QStringList());
  // The keywords the guide gives.
  for (auto const& [name, keyword] : {std::pair{"xCFG_EXPORT_PATH", "CFGEXPPATH"},
                                      {"xCFG_EXPORT_REQUEST", "CFGEXPORT"},
                                      {"xCFG_EXPORT_EXPORTED_NAME", "CFGEXPNAME"},
                                      {"xCFG_IMPORT_PATH", "CFGIMPPATH"},
                                      {"xCFG_IMPORT_EXTRACT", "CFGEXTRACT"},
                                      {"xCFG_IMPORT_LOAD_TO_DEVICE", "CFGLOAD"},
                                      {"BRIGHTNESS", "BRIGHTNESS"}}) {
    CLASS_VARS const* variable = bench.controller.GetVariablesContainer()->FindVariableByName(name);
    ASSERT_NE(variable, nullptr) << name;
    EXPECT_EQ(QString(variable->GetCmdStr()), QString(keyword)) << name;
  }

  // The paths a front-end would set, relative to the web root.
  EXPECT_EQ(bench.Value("xCFG_EXPORT_PATH").toString(), QString("exports"));
  EXPECT_EQ(bench.Value("xCFG_IMPORT_PATH").toString(), QString("uploads/config.kyc"));

  QDir().mkpath(bench.web() + "/exports");
  QDir().mkpath(bench.web() + "/uploads");
  ASSERT_EQ(bench.Write("BRIGHTNESS", 80), 0);
  ASSERT_TRUE(bench.Request("xCFG_EXPORT_REQUEST", 33));
  EXPECT_EQ(bench.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportDone);
  QString const archive = bench.web() + "/exports/" + bench.Value("xCFG_EXPORT_EXPORTED_NAME").toString();
  ASSERT_TRUE(QFileInfo(archive).isFile());
  ASSERT_EQ(bench.Write("BRIGHTNESS", 20), 0);
  ASSERT_TRUE(QFile::copy(archive, bench.web() + "/uploads/config.kyc"));
  ASSERT_TRUE(bench.Request("xCFG_IMPORT_EXTRACT", 1));
  EXPECT_EQ(bench.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
  EXPECT_EQ(bench.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 33u);
  ASSERT_TRUE(bench.Load(0x1));
  EXPECT_EQ(bench.Value("BRIGHTNESS").toUInt(), 80u);
  EXPECT_EQ(bench.stopRequests(), 1);
}
