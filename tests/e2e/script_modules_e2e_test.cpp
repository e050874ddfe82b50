// Where a device script's `require` finds modules: the system's folders and the platform's
// Lua and Lua/typedef folders, never the program's current folder, where a client may have
// copied files (the partition, say). The real program runs the fixture device MODULES_LAB,
// whose script reports which modules it could load (see the fixture's README).

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// A module that leaves a marker beside itself when it runs.
QByteArray PlantedModule(QString const& name)
{
  return QStringLiteral("local marker = io.open(\"%1.ran\", \"w\")\n"
                        "if marker then marker:write(\"ran\") marker:close() end\n"
                        "return { name = \"planted %1\" }\n")
      .arg(name)
      .toUtf8();
}

TEST(ScriptModules, RequireNeverLoadsFromTheCurrentFolder)
{
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare(QStringLiteral("script_modules")));
  ASSERT_TRUE(QDir().mkpath(program.partition() + "/resources/Sessions"));
  QString const current = program.workingFolder();
  // Two names only the current folder holds, as a file and as a folder, and one that
  // would stand before the platform's own module.
  ASSERT_TRUE(WriteFile(current + "/planted_module.lua", PlantedModule("planted_module")));
  ASSERT_TRUE(WriteFile(current + "/planted_package/init.lua", PlantedModule("planted_package")));
  ASSERT_TRUE(WriteFile(current + "/lab_module.lua", PlantedModule("lab_module")));

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateSlotlessSession("Modules", "MODULES_LAB", "ModuleLab"));
  ASSERT_TRUE(program.StartSession("Modules")) << Timeline(program.frontEnd()).join(", ").toStdString();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  QByteArray loaded;
  EXPECT_TRUE(WaitUntil(
      [&] {
        loaded = KypAsk(kyp, "MODULES\n", "MODULES", 1000);
        return loaded.size() > 2;
      },
      10000));
  EXPECT_EQ(loaded.toStdString(), "\"lab_module,lab_type,planted_module missing,planted_package missing\"");
  for (char const* marker : {"/planted_module.ran", "/planted_package.ran", "/lab_module.ran"})
    EXPECT_FALSE(QFileInfo::exists(current + marker)) << marker;
  EXPECT_TRUE(program.StopSession());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

} // namespace
