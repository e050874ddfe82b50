/*
 * Tests the script host: how the container shares one script per base name, the order in which a
 * script's chunk, queued entry points and LuaInit, LuaCreation and LuaClose run, how failures are
 * traced while the script stays usable, how the module search paths are built from the environment
 * and the typedef folder, and how scripts and their function libraries end when every owner lets
 * go, even in the middle of a call. Most tests collect traces with TraceCapture and read what the
 * script itself logged through ScriptLog. Each script is created through a ScriptRig.
 */
#include "script_rig.h"
#include "test_support.h"

#include "support/environment_value.h"
#include "support/trace_capture.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The interpreter's default module paths, as the environment spells them for the tests:
// the system's folders, and the current folder as the interpreter spells it.
struct DefaultModulePaths {
  // In this template list, "./?.lua" and "./?/init.lua" are relative to the current folder, and
  // "./?.so" is the relative entry in the native list below. TypedefFolderExtendsTheModulePath
  // expects only the /usr entries to survive.
  EnvironmentValue const path{"LUA_PATH_5_3", "/usr/share/lua/5.3/?.lua;./?.lua;./?/init.lua"};
  EnvironmentValue const cpath{"LUA_CPATH_5_3", "/usr/lib/lua/5.3/?.so;./?.so"};
};

} // namespace

// Only the last ".lua" is cut ("A.B.lua" gives "A.B"). A dot in a folder name ("v1.2") is not
// taken for an extension, and a name with no extension comes back whole.
TEST(LuaHost, BaseNameIsTheFileNameWithoutFolderAndExtension)
{
  struct Row {
    char const* path;
    char const* baseName;
  };
  Row const rows[] = {
      {"/opt/platform/Lua/MAIN.lua", "MAIN"}, {"Lua/A.B.lua", "A.B"}, {"MAIN.lua", "MAIN"},
      {"/opt/v1.2/Lua/NOEXT", "NOEXT"},       {"NOEXT", "NOEXT"},
  };
  for (Row const& row : rows)
    EXPECT_EQ(CLASS_LUA_CONTAINER::BaseName(row.path), QString(row.baseName)) << row.path;
}

// Both files have the base name MAIN, so the second CreateLuaFileInstance sets exists and hands
// back the first instance. Running it logs "one", which shows that the second file's content is
// never loaded.
TEST(LuaHost, OneInstancePerBaseName)
{
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/one");
  QDir().mkpath(dir.path() + "/two");
  ASSERT_TRUE(WriteFile(dir.path() + "/one/MAIN.lua", "function LuaInit() simulator_KyTraceLuaLevel(0, 'one') end"));
  ASSERT_TRUE(WriteFile(dir.path() + "/two/MAIN.lua", "function LuaInit() simulator_KyTraceLuaLevel(0, 'two') end"));

  TraceCapture capture;
  CLASS_LUA_CONTAINER container;
  bool exists = false;
  auto const first = container.CreateLuaFileInstance(dir.path() + "/one/MAIN.lua", dir.path(), exists);
  EXPECT_FALSE(exists);
  auto const second = container.CreateLuaFileInstance(dir.path() + "/two/MAIN.lua", dir.path(), exists);
  EXPECT_TRUE(exists);
  EXPECT_EQ(first, second);
  EXPECT_EQ(container.GetLuaFile().size(), 1);
  // The instances are checked through operator== as well as by pointer, so both ways of comparing
  // must agree.
  EXPECT_TRUE(*first == *second);

  first->LuaFileInitialization(false);
  EXPECT_EQ(ScriptLog(capture.infos()), QStringList{"one"});
}

TEST(LuaHost, EntryPointsOfACreationScriptRunInOrder)
{
  TraceCapture capture;
  ScriptRig rig;
  auto script = rig.Create(kHostLua + "/ORDER.lua", kHostLua);

  // Calls queued before the initialisation wait for it; run does nothing until then.
  script->AddOneRunningLeft("LuaRequest", "a", "b", "c");
  script->AddOneRunningLeft("LuaProcess", "ignored", "too", "!");
  script->run();
  // Before the initialisation, run leaves the queue untouched and nothing is logged.
  EXPECT_FALSE(script->GetInit());
  EXPECT_TRUE(ScriptLog(capture.infos()).isEmpty());

  // With true, the queued calls drain inside the initialisation, after the chunk and before
  // LuaCreation and LuaInit. LuaRequest gets its three arguments; LuaProcess logs "0" and none of
  // the text it was queued with.
  script->LuaFileInitialization(true);
  EXPECT_TRUE(script->GetInit());
  EXPECT_FALSE(script->GetRunning());
  EXPECT_EQ(ScriptLog(capture.infos()),
            (QStringList{"chunk", "LuaRequest a|b|c", "LuaProcess 0", "LuaCreation", "LuaInit"}));

  // The initialisation happens once, whatever the flag.
  capture.clear();
  script->LuaFileInitialization(true);
  script->LuaFileInitialization(false);
  EXPECT_TRUE(ScriptLog(capture.infos()).isEmpty());

  // Dropping this reference does not close the script. LuaClose is logged only after
  // ClearSimulation releases the container's reference.
  script.reset(); // the last owner besides the container
  rig.ClearSimulation();
  EXPECT_EQ(ScriptLog(capture.infos()), QStringList{"LuaClose"});
  EXPECT_TRUE(capture.errors().isEmpty()) << capture.errors().join('\n').toStdString();
}

// With false, only the chunk and LuaInit run. The queued LuaRequest waits and is drained at the
// next run, ahead of the LuaCreation queued after it.
TEST(LuaHost, WithoutCreationQueuedCallsWaitForTheNextRun)
{
  TraceCapture capture;
  ScriptRig rig;
  auto const script = rig.Create(kHostLua + "/ORDER.lua", kHostLua);
  script->AddOneRunningLeft("LuaRequest", "1", "2", "3");
  script->LuaFileInitialization(false);
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"chunk", "LuaInit"}));

  script->AddOneRunningLeft("LuaCreation", "x", "y", "z");
  script->run();
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"chunk", "LuaInit", "LuaRequest 1|2|3", "LuaCreation"}));
}

// Names are matched exactly, so "luarequest" is refused. LuaInit, LuaClose and the empty name are
// refused too, and each of the four names leaves one error.
TEST(LuaHost, OnlyTheThreeEntryPointsCanBeQueued)
{
  TraceCapture capture;
  ScriptRig rig;
  auto const script = rig.Create(kHostLua + "/ORDER.lua", kHostLua);
  script->LuaFileInitialization(false);
  capture.clear();

  for (char const* name : {"luarequest", "LuaInit", "LuaClose", ""})
    script->AddOneRunningLeft(name, "a", "b", "c");
  script->run();
  EXPECT_TRUE(ScriptLog(capture.infos()).isEmpty());
  EXPECT_TRUE(capture.hasError("Unrecognized script function to call ( luarequest)"));
  EXPECT_TRUE(capture.hasError("Unrecognized script function to call ( LuaInit)"));
  EXPECT_EQ(capture.errors().size(), 4);
}

TEST(LuaHost, FailingEntryPointsAreReportedAndTheScriptStaysUsable)
{
  TraceCapture capture;
  ScriptRig rig;
  QString const path = kHostLua + "/FAILING.lua";
  auto script = rig.Create(path, kHostLua);
  script->LuaFileInitialization(false);
  // A LuaInit that raises still counts as done: GetInit is true, and the one error names the
  // method, the file path and the raised text.
  EXPECT_TRUE(script->GetInit());
  ASSERT_EQ(capture.errors().size(), 1);
  EXPECT_TRUE(capture.errors()[0].contains(" LuaFileInitialization() Line "));
  EXPECT_TRUE(capture.errors()[0].contains("Error in initialization of " + path + " : "))
      << capture.errors()[0].toStdString();
  EXPECT_TRUE(capture.errors()[0].endsWith("init failed"));

  // A failing call leaves no line in the logs, and the next call still runs.
  capture.clear();
  // The queue drains to its end even though every call fails. LuaRequest's output before it fails
  // stays in the log, the failures add no error trace, and GetRunning is false afterwards.
  script->AddOneRunningLeft("LuaProcess", "", "", "");
  script->AddOneRunningLeft("LuaRequest", "first", "", "");
  script->AddOneRunningLeft("LuaRequest", "second", "", "");
  script->run();
  EXPECT_FALSE(script->GetRunning());
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"before first", "before second"}));
  EXPECT_TRUE(capture.errors().isEmpty());

  // The error from LuaClose appears only once the container lets go in ClearSimulation, worded as
  // a destruction error.
  script.reset(); // the last owner besides the container
  rig.ClearSimulation();
  ASSERT_EQ(capture.errors().size(), 1);
  EXPECT_TRUE(capture.errors()[0].contains("Error in destruction of " + path + " : "));
  EXPECT_TRUE(capture.errors()[0].endsWith("close failed"));
}

// A queued entry point that does not exist is skipped without a trace, while a missing LuaInit or
// LuaClose each leaves one error.
TEST(LuaHost, MissingEntryPoints)
{
  TraceCapture capture;
  ScriptRig rig;
  QString const path = kHostLua + "/NO_ENTRIES.lua";
  auto script = rig.Create(path, kHostLua);
  script->LuaFileInitialization(false);
  script->AddOneRunningLeft("LuaProcess", "", "", "");
  script->AddOneRunningLeft("LuaRequest", "a", "b", "c");
  script->run();
  script.reset(); // the last owner besides the container
  rig.ClearSimulation();
  // Missing "LuaProcess" and "LuaRequest" leave nothing; missing "LuaInit" and "LuaClose" are traced.
  ASSERT_EQ(capture.errors().size(), 2);
  EXPECT_TRUE(capture.errors()[0].contains("Error in initialization of " + path + " : "));
  EXPECT_TRUE(capture.errors()[1].contains("Error in destruction of " + path + " : "));
}

// A chunk that raises leaves GetInit false and traces "Error in file". A run in that state keeps
// the queued request instead of dropping it.
TEST(LuaHost, AScriptWhoseChunkFailsIsRetriedAtTheNextInitialisation)
{
  QTemporaryDir dir;
  QString const path = dir.path() + "/LATE.lua";
  ASSERT_TRUE(WriteFile(path, "error('not yet')"));
  TraceCapture capture;
  ScriptRig rig;
  auto const script = rig.Create(path, dir.path());
  script->LuaFileInitialization(false);
  EXPECT_FALSE(script->GetInit());
  EXPECT_TRUE(capture.errors().last().contains("Error in file " + path + " : "));
  EXPECT_TRUE(capture.errors().last().endsWith("not yet"));

  script->AddOneRunningLeft("LuaRequest", "queued", "", "");
  script->run();
  EXPECT_TRUE(ScriptLog(capture.infos()).isEmpty());

  // The file is rewritten on disk, and the next initialisation loads the new content. After it,
  // run delivers the request queued while the chunk was failing.
  ASSERT_TRUE(WriteFile(path, "function LuaInit() simulator_KyTraceLuaLevel(0, 'init') end\n"
                              "function LuaRequest(a) simulator_KyTraceLuaLevel(0, a) end\n"));
  script->LuaFileInitialization(false);
  EXPECT_TRUE(script->GetInit());
  script->run();
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"init", "queued"}));
}

// A syntax error is traced by CreateLuaState while the script is being created. The initialisation
// then reloads the corrected file, and simulator_KyTraceLuaLevel still works, so the library was
// registered even though the first load failed.
TEST(LuaHost, AFileThatFailsToLoadStillGetsTheLibrary)
{
  QTemporaryDir dir;
  QString const path = dir.path() + "/FIXED.lua";
  ASSERT_TRUE(WriteFile(path, "function LuaInit( broken"));
  TraceCapture capture;
  ScriptRig rig;
  auto const script = rig.Create(path, dir.path());
  ASSERT_EQ(capture.errors().size(), 1);
  EXPECT_TRUE(capture.errors()[0].contains(" CreateLuaState() Line "));
  EXPECT_TRUE(capture.errors()[0].contains("Couldn't load file: " + path + " - Status: "));

  // Fixed before the initialisation: the library is there.
  ASSERT_TRUE(WriteFile(path, "function LuaInit() simulator_KyTraceLuaLevel(0, 'library here') end"));
  script->LuaFileInitialization(false);
  EXPECT_EQ(ScriptLog(capture.infos()), QStringList{"library here"});
}

TEST(LuaHost, TypedefFolderExtendsTheModulePath)
{
  // The environment is set for the whole test. The expected lines are the Lua template list,
  // reduced to the system entry and followed by the typedef folder and its "typedef" subfolder,
  // then the native list, with no folder added.
  DefaultModulePaths const defaults;
  TraceCapture capture;
  ScriptRig rig;
  rig.Create(kHostLua + "/MODULES.lua", kHostLua)->LuaFileInitialization(false);
  rig.Create(kHostLua + "/PATH.lua", kHostLua)->LuaFileInitialization(false);
  EXPECT_EQ(
      ScriptLog(capture.infos()),
      (QStringList{"square blue", "/usr/share/lua/5.3/?.lua;" + kHostLua + "/?.lua;" + kHostLua + "/typedef/?.lua",
                   "/usr/lib/lua/5.3/?.so"}));
  EXPECT_TRUE(capture.errors().isEmpty()) << capture.errors().join('\n').toStdString();
}

TEST(LuaHost, MissingTypedefFolderLeavesTheSystemModulePathAlone)
{
  // When the typedef folder is missing, the error names it, nothing is appended to either list,
  // and the relative templates are still dropped.
  DefaultModulePaths const defaults;
  TraceCapture capture;
  ScriptRig rig;
  QString const missing = kHostLua + "/no_such_folder";
  rig.Create(kHostLua + "/PATH.lua", missing)->LuaFileInitialization(false);
  EXPECT_TRUE(capture.hasError("The typedef Lua folder (" + missing + ") don't exists !"));
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"/usr/share/lua/5.3/?.lua", "/usr/lib/lua/5.3/?.so"}));
}

// The current folder is the program's own, where clients may copy files: no template that
// is relative to it stays in the module paths, however it is spelled and whoever wrote it
// (the interpreter or the environment); the system's folders keep their order.
TEST(LuaHost, ModulePathsLeaveOutTheCurrentFolder)
{
  struct Row {
    char const* name;
    char const* path;
    char const* cpath;
    // These two strings hold only the system entries left after filtering, in their original
    // order. The test appends the typedef templates to the path itself.
    QString expectedPath; // before the typedef folders
    QString expectedCPath;
  };
  // As an example, the first row keeps "/usr/share/..." and "/usr/local/share/..." in their
  // original order. The second row shows that "?.lua", "lib/?.lua" and "../?.lua" count as
  // relative without a leading dot. In the third row, dropping ".//?.so" leaves an empty native
  // list.
  Row const rows[] = {
      {"the current folder first", "./?.lua;/usr/share/lua/5.3/?.lua;./?/init.lua;/usr/local/share/lua/5.3/?.lua",
       "./?.so;/usr/lib/lua/5.3/?.so;/usr/local/lib/lua/5.3/loadall.so",
       "/usr/share/lua/5.3/?.lua;/usr/local/share/lua/5.3/?.lua",
       "/usr/lib/lua/5.3/?.so;/usr/local/lib/lua/5.3/loadall.so"},
      {"relative without a dot", "?.lua;lib/?.lua;/opt/lua/?.lua;../?.lua", "?.so;/opt/lua/?.so", "/opt/lua/?.lua",
       "/opt/lua/?.so"},
      {"a dot alone and a doubled slash", ".//?.lua;.;/opt/lua/?.lua", ".//?.so", "/opt/lua/?.lua", ""},
  };
  // Each row sets the environment in its own scope and builds a fresh rig, so no row sees what an
  // earlier row left behind.
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EnvironmentValue const path("LUA_PATH_5_3", row.path);
    EnvironmentValue const cpath("LUA_CPATH_5_3", row.cpath);
    TraceCapture capture;
    ScriptRig rig;
    rig.Create(kHostLua + "/PATH.lua", kHostLua)->LuaFileInitialization(false);
    EXPECT_EQ(
        ScriptLog(capture.infos()),
        (QStringList{row.expectedPath + ";" + kHostLua + "/?.lua;" + kHostLua + "/typedef/?.lua", row.expectedCPath}));
  }
}

TEST(LuaHost, EveryGlobalAndInformationTypeIsRegistered)
{
  TraceCapture capture;
  ScriptRig rig;
  rig.Create(kHostLua + "/GLOBALS.lua", kHostLua)->LuaFileInitialization(false);
  QStringList log = ScriptLog(capture.infos());
  ASSERT_FALSE(log.isEmpty());
  // Only the first line is compared as it stands. The rest are sorted before the comparison, so
  // the order in which the script reports the types does not matter.
  EXPECT_EQ(log.takeFirst(), "functions 26");
  log.sort();
  EXPECT_EQ(log, (QStringList{"type DeviceVersionsInfo", "type InputsConfSignalsInfo", "type SessionOptionCardsInfo",
                              "type SignalFormatParametersInfo"}));
}

TEST(LuaHost, AScriptThatStopsTheSimulationFromItsOwnCallIsAbortedThenDestroyed)
{
  TraceCapture capture;
  ScriptRig rig;
  // QPointer works because the script is a QObject; it shows whether the object has been
  // destroyed. The raw pointer is what the test calls through, since the shared reference is reset
  // during the call.
  QSharedPointer<CLASS_LUA_FILE> script = rig.Create(kHostLua + "/STOPPER.lua", kHostLua);
  script->LuaFileInitialization(false);
  QPointer<CLASS_LUA_FILE> const watch(script.data());
  CLASS_LUA_FILE* const raw = script.data();
  // ImportCancel fires from inside "request one". Every owner lets go there, yet the call finishes
  // and logs its line, LuaClose follows, "two" never runs, and the object is gone afterwards.
  rig.onImportCancel = [&]() {
    // As a stop of the simulation: every owner lets go while the script is inside its call.
    rig.ClearSimulation();
    script.reset();
  };
  raw->AddOneRunningLeft("LuaRequest", "one", "", "");
  raw->AddOneRunningLeft("LuaRequest", "two", "", "");
  raw->run();

  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"LuaInit", "request one", "LuaClose"}));
  EXPECT_EQ(rig.Calls("ImportCancel").size(), 1);
}

TEST(LuaHost, RequestsFromClosingScriptsReachALivingLibrary)
{
  QTemporaryDir dir;
  QByteArray const closer = "function LuaInit() end\n"
                            "function LuaClose() simulator_SetVarValue('CLOSED', 'x') end\n";
  ASSERT_TRUE(WriteFile(dir.path() + "/FIRST.lua", closer));
  ASSERT_TRUE(WriteFile(dir.path() + "/SECOND.lua", closer));

  ScriptRig rig;
  auto first = rig.Create(dir.path() + "/FIRST.lua", dir.path());
  auto second = rig.Create(dir.path() + "/SECOND.lua", dir.path());
  // LastConstructed points at the newest library that is still alive.
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), second->GetLuaFunctions());
  first->LuaFileInitialization(false);
  second->LuaFileInitialization(false);

  // The last library built goes first; the other script's closing request must not reach it.
  rig.container.ClearData();
  second.reset();
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), first->GetLuaFunctions());
  first.reset();
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), nullptr);
  EXPECT_EQ(rig.Calls("SetVarValue"), (QStringList{"CLOSED;;x", "CLOSED;;x"}));
}
