/*
 * Table-driven checks of the functions a script calls to send requests. Each row runs a snippet
 * through LibraryCaseRunner and compares the requests the rig recorded, the error messages traced
 * and the lines show() wrote. The rows pin how arguments are coerced: a float port is truncated,
 * some numbers are read from their text, a float type reads as 0, and a wrong count or type is
 * refused either with a trace or with a false result.
 */
#include "library_case.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TEST(RequestFunctions, SendRawData)
{
  // A port of 4521.9 is truncated to 4521. Each bad parameter is traced on its own, so "both
  // wrong" gives two messages, and no request is made.
  LibraryCase const rows[] = {
      {"text to a port", "simulator_SendRawData('HELLO\\r\\n', 10500)", {"RawData:HELLO\r\n;10500"}, {}, {}},
      {"port truncated", "simulator_SendRawData('x', 4521.9)", {"RawData:x;4521"}, {}, {}},
      {"text only", "simulator_SendRawData('x')", {}, {"Number of invalid parameters for SendRawData function."}, {}},
      {"number as text", "simulator_SendRawData(12, 10500)", {}, {"Invalid rawData during raw data traitment."}, {}},
      {"text as port",
       "simulator_SendRawData('x', '10500')",
       {},
       {"Invalid portNumber during raw data traitment."},
       {}},
      {"both wrong",
       "simulator_SendRawData(nil, nil)",
       {},
       {"Invalid rawData during raw data traitment.", "Invalid portNumber during raw data traitment."},
       {}},
  };
  LibraryCaseRunner runner;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(RequestFunctions, ImportRequests)
{
  // The number of arguments picks the request. One gives unpack, which returns the status and
  // error set on the rig; two give cancel and three give apply, both returning nothing; none or
  // four return false. A table as the name gives an empty name. In apply, 3.0 reads as 0, '2' as 2
  // and 'x' as 0.
  LibraryCase const rows[] = {
      {"unpack",
       "show(simulator_ImportRequests('backup.kyc'))",
       {"ImportUnpack:backup.kyc"},
       {},
       {"integer:7,string:corrupted"}},
      {"unpack with a number as name",
       "show(simulator_ImportRequests(12))",
       {"ImportUnpack:12"},
       {},
       {"integer:7,string:corrupted"}},
      {"unpack with a table as name",
       "show(simulator_ImportRequests({}))",
       {"ImportUnpack:"},
       {},
       {"integer:7,string:corrupted"}},
      {"cancel", "show(simulator_ImportRequests(nil, nil))", {"ImportCancel:"}, {}, {""}},
      {"apply", "show(simulator_ImportRequests(1, 0, 1))", {"ImportApply:1;0;1"}, {}, {""}},
      {"apply reads the argument's text",
       "show(simulator_ImportRequests(3.0, '2', 'x'))",
       {"ImportApply:0;2;0"},
       {},
       {""}},
      {"no argument", "show(simulator_ImportRequests())", {}, {}, {"boolean:false"}},
      {"four arguments", "show(simulator_ImportRequests(1, 2, 3, 4))", {}, {}, {"boolean:false"}},
  };
  LibraryCaseRunner runner;
  runner.rig.importStatus = 7;
  runner.rig.importError = "corrupted";
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(RequestFunctions, ExportRequests)
{
  // Only one argument is accepted. 3.0 reads as 0 and '2' as 2. A refused export returns false
  // alone, while a successful one also returns the file name set on the rig.
  LibraryCaseRunner runner;
  runner.Check({"refused export", "show(simulator_ExportRequests(3))", {"Export:3"}, {}, {"boolean:false"}});
  runner.Check({"float type reads 0", "show(simulator_ExportRequests(3.0))", {"Export:0"}, {}, {"boolean:false"}});
  runner.Check({"no argument", "show(simulator_ExportRequests())", {}, {}, {"boolean:false"}});
  runner.Check({"two arguments", "show(simulator_ExportRequests(1, 2))", {}, {}, {"boolean:false"}});
  runner.rig.exportSuccess = true;
  runner.rig.exportFileName = "device.kyc";
  runner.Check(
      {"export made", "show(simulator_ExportRequests('2'))", {"Export:2"}, {}, {"boolean:true,string:device.kyc"}});
}

TEST(RequestFunctions, InitFinishedKeepsItsArguments)
{
  LibraryCaseRunner runner;
  // The arguments are ignored: the request carries none, and nothing is returned.
  runner.Check({"announce", "show(simulator_InitFinished(1, 2))", {"InitFinished:"}, {}, {""}});
}

TEST(RequestFunctions, KyTraceLuaLevel)
{
  LibraryCaseRunner runner;
  // The snippet starts on line 11, after show(), LuaInit and LuaClose.
  runner.Run("simulator_KyTraceLuaLevel(0, 'hello %1')\n"
             "simulator_KyTraceLuaLevel(1, 'broken')\n"
             "simulator_KyTraceLuaLevel(2, 'debug')\n"
             "simulator_KyTraceLuaLevel(3, 'nothing')\n"
             "simulator_KyTraceLuaLevel(-1, 'nothing')\n"
             "simulator_KyTraceLuaLevel('0', 'level as text')\n"
             "simulator_KyTraceLuaLevel(0, 5)\n");
  ASSERT_EQ(runner.Infos().size(), 1);
  EXPECT_TRUE(runner.Infos()[0].endsWith("LUA[INFO] [SNIPPET_1.lua] (line 11) - hello %1"))
      << runner.Infos()[0].toStdString();
  EXPECT_TRUE(runner.Infos()[0].contains(" KyTraceLuaLevel() Line "));
  ASSERT_EQ(runner.Errors().size(), 3);
  EXPECT_TRUE(runner.Errors()[0].endsWith("LUA[ERROR] [SNIPPET_1.lua] (line 12) - broken"));
  EXPECT_EQ(runner.Traces(), (QStringList{"Invalid parameter.", "Invalid parameter."}));
}

TEST(RequestFunctions, GetFilesInDirectory)
{
  LibraryCaseRunner runner;
  QString const listed = runner.Folder() + "/listed";
  // "sub.txt" is a folder. The listing leaves it and ".hidden" out, so three names remain. A
  // missing folder gives an empty table.
  ASSERT_TRUE(QDir().mkpath(listed + "/sub.txt"));
  for (char const* name : {"b.txt", "A.txt", ".hidden", "c"})
    ASSERT_TRUE(WriteFile(listed + "/" + name, "x"));
  QByteArray const code = "local names = simulator_GetFilesInDirectory('" + listed.toUtf8() +
                          "')\nshow(#names, table.unpack(names))\n"
                          "show(#simulator_GetFilesInDirectory('" +
                          listed.toUtf8() + "/missing'))\n";
  runner.Check({"listing", code.constData(), {}, {}, {"integer:3,string:A.txt,string:b.txt,string:c", "integer:0"}});
  // A wrong argument count or a non-text path traces its message and returns nothing, so show()
  // writes an empty line.
  runner.Check({"no argument", "show(simulator_GetFilesInDirectory())", {}, {"Invalid argument number"}, {""}});
  runner.Check(
      {"two arguments", "show(simulator_GetFilesInDirectory('.', '.'))", {}, {"Invalid argument number"}, {""}});
  runner.Check({"number as path", "show(simulator_GetFilesInDirectory(1))", {}, {"Invalid directory path"}, {""}});
}

TEST(RequestFunctions, ShutdownRunsTheConfiguredScript)
{
  // The settings file sits beside the test program. The test skips rather than overwrite an
  // existing one, and removes its own copy before checking the marker.
  QString const settings = QCoreApplication::applicationDirPath() + "/settings.ini";
  if (QFileInfo::exists(settings))
    GTEST_SKIP() << "a settings.ini already lies beside the test program";
  LibraryCaseRunner runner;
  QString const marker = runner.Folder() + "/powered off";
  // No interpreter line and no execute bit: the script is handed to the shell as a file.
  ASSERT_TRUE(WriteFile(runner.Folder() + "/down.sh", "touch '" + marker.toUtf8() + "'\n"));
  ASSERT_TRUE(WriteFile(settings, "[General]\nshutdownScript=" + runner.Folder().toUtf8() + "/down.sh\n"));
  runner.Check({"shutdown", "show(simulator_Shutdown('ignored'))", {}, {}, {""}});
  QFile::remove(settings);
  // The marker is checked right after the call returns, so its presence shows that the configured
  // script was run.
  EXPECT_TRUE(QFileInfo::exists(marker));
}
