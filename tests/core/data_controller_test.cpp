#include "core_test_support.h"

#include "core/data_controller.h"
#include "model/external_variables_loader.h"
#include "support/trace_capture.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
QString const kFolder = QStringLiteral(VDD_FIXTURES_DIR "/core/controller");
QString const kLua = kFolder + "/Lua";

// A data controller with the variables of tests/fixtures/core/controller loaded the way
// the core manager loads them, and the scripts of its Lua folder at hand.
class ControllerBench
{
public:
  ControllerBench() : loader(controller.GetVariablesManager())
  {
    QObject::connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, &controller,
                     &CLASS_DATA_CONTROLLER::slot_RequestLuaVariableInstanceCreation);
  }

  bool Load(QString const& variablesFile = QStringLiteral("GENERIC_VAR.json"))
  {
    return loader.InitXMLReader(
        {kFolder + "/GENERIC_DIM.json", kFolder + "/GENERIC_INDEXES.json", kFolder + "/" + variablesFile}, Scripts(),
        kLua);
  }
  bool LoadTriggers()
  {
    return controller.SequencersTriggersInitialization(kFolder + "/Triggers.json", Scripts(), kLua, {}) != 0;
  }
  QSharedPointer<CLASS_LUA_FILE> Script(QString const& baseName)
  {
    return controller.CreateLuaFileInstance(kLua + "/" + baseName + ".lua", kLua);
  }
  // Runs one group of requests of PROBE.lua, with an optional argument.
  void Probe(QString const& group, QString const& argument = QString())
  {
    if (!probe) {
      probe = Script(QStringLiteral("PROBE"));
      probe->LuaFileInitialization(false);
    }
    probe->AddOneRunningLeft(QStringLiteral("LuaRequest"), QStringLiteral("probe"), group, argument);
    probe->run();
  }
  QVariant Value(QString const& name)
  {
    CLASS_VARS* variable = controller.GetVariablesContainer()->FindVariableByName(name);
    return variable ? variable->LinearGet(SRC_INTERNAL_REF, 0, QString()) : QVariant();
  }
  QStringList Messages() const { return ScriptLog(traces.infos()); }

  static QMap<QString, QString> Scripts()
  {
    QMap<QString, QString> scripts;
    for (QFileInfo const& file : QDir(kLua).entryInfoList({"*.lua"}, QDir::Files))
      scripts.insert(file.completeBaseName(), file.absoluteFilePath());
    return scripts;
  }

  TraceCapture traces;
  CLASS_DATA_CONTROLLER controller;
  CLASS_EXTERNAL_VARIABLES_LOADER loader;
  QSharedPointer<CLASS_LUA_FILE> probe;
};

// The value reports the controller passed on, as "name [index] value".
QStringList Reports(QSignalSpy const& spy)
{
  QStringList reports;
  for (QList<QVariant> const& arguments : spy) {
    QStringList index;
    for (unsigned int position : arguments.at(1).value<std::vector<unsigned int>>())
      index << QString::number(position);
    reports << arguments.at(0).toString() + " [" + index.join(',') + "] " + arguments.at(2).toString();
  }
  return reports;
}

QSignalSpy ValueReports(CLASS_DATA_CONTROLLER* controller)
{
  return QSignalSpy(controller, QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
                                    &CLASS_DATA_CONTROLLER::signal_SendDataToProtocols));
}
} // namespace

TEST(DataController, AScriptFileGetsOneInstanceWiredOnce)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load());
  QSharedPointer<CLASS_LUA_FILE> const first = bench.Script("PROBE");
  EXPECT_EQ(bench.Script("PROBE"), first);
  // Another folder's file of the same base name is the same script.
  QSharedPointer<CLASS_LUA_FILE> const other = bench.Script("OTHER");
  EXPECT_EQ(bench.controller.CreateLuaFileInstance(kFolder + "/Other/OTHER.lua", kFolder + "/Other"), other);
  EXPECT_EQ(bench.controller.GetLuaContainer()->GetLuaFile().size(), 2);

  QSignalSpy reports = ValueReports(&bench.controller);
  bench.probe = first;
  first->LuaFileInitialization(false);
  bench.Probe("writes", "17");
  // One connection: the write is executed and answered once.
  EXPECT_EQ(Reports(reports), (QStringList{"SERIAL [] 17", "VOL [] 44"}));
}

TEST(DataController, ScriptReadsAreAnsweredFromTheModel)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load());
  bench.Probe("reads");
  EXPECT_EQ(bench.Messages(), (QStringList{"VOL=15", "GRID(3,2)=0", "GRID(3)=-1", "GRID()=-1",
                                           "VOL(5)=15", // a variable without index takes any index
                                           "NOPE=-1"}));
  EXPECT_TRUE(bench.traces.hasError("Index error for GRID"));
  EXPECT_TRUE(bench.traces.hasError("The variable NOPE is unknown in the model."));
}

TEST(DataController, IndexRangesAreCheckedAgainstTheHighestLinearIndex)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load());
  bench.Probe("ranges");
  // GRID has 4 x 2 items: linear indexes 0 to 7. An unknown name leaves the answer alone.
  EXPECT_EQ(bench.Messages(),
            (QStringList{"GRID@-1=false", "GRID@0=true", "GRID@7=true", "GRID@8=false", "NOPE@99=true"}));
}

TEST(DataController, MatrixWritesGoStraightToTheVariable)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load());
  QSignalSpy reports = ValueReports(&bench.controller);
  bench.Probe("matrix");
  EXPECT_EQ(bench.Messages(), QStringList{"GRID(3,2)=321"});
  // Not through the command path: nothing is answered to the protocols.
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_TRUE(bench.traces.hasError("Index error for GRID"));
  EXPECT_TRUE(bench.traces.hasError("The variable NOPE is unknown in the model."));
}

TEST(DataController, WritesCarryTheInitialisationUntilItEnds)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load()); // SERIAL may only be written by scripts while the device initialises
  EXPECT_TRUE(bench.controller.GetInitialisation());
  bench.Probe("writes", "17");
  bench.controller.SLOT_InitFinished();
  EXPECT_FALSE(bench.controller.GetInitialisation());
  bench.Probe("writes", "18");
  // A write with an explicit source is executed with that source: "INIT" (0) still may.
  bench.Probe("sourced", "0");
  bench.Probe("sourced", "1");
  EXPECT_EQ(bench.Messages(), (QStringList{"SERIAL=17 VOL=44", "SERIAL=17 VOL=44", "SERIAL=20", "SERIAL=20"}));
}

TEST(DataController, TimersFlagsOutputAndBackupRequests)
{
  ControllerBench bench;
  ASSERT_TRUE(bench.Load());
  ASSERT_TRUE(bench.LoadTriggers());
  bench.controller.LaunchEveryLuaFileInstance();
  QSignalSpy output(&bench.controller, &CLASS_DATA_CONTROLLER::signal_SendDataToSpecifiedProtocol);

  bench.Probe("timers");
  bench.Probe("flags");
  bench.Probe("output");
  bench.Probe("backups");
  EXPECT_EQ(bench.Messages(), (QStringList{"timer TICK_1 elapsed=false", "unknown elapsed=false", "flag GO raised",
                                           "flags done", "unpack=255", "export=false"}));
  ASSERT_EQ(output.size(), 1);
  EXPECT_EQ(output.at(0), (QList<QVariant>{"hello", 10600}));
}

TEST(DataController, TheEndOfTheInitialisationSetsTheGlobalState)
{
  struct Case {
    char const* variablesFile;
    QStringList reports;
    QStringList stateMessages;
  };
  Case const cases[] = {
      {"GENERIC_VAR.json", {"xDEVICE_GLOBAL_STATE [] 255"}, {"state xDEVICE_GLOBAL_STATE=255 [0]"}},
      {"PLAIN_STATE_VAR.json", {"DEVICE_GLOBAL_STATE [] 255"}, {"state DEVICE_GLOBAL_STATE=255 [0]"}},
      {"NO_STATE_VAR.json", {}, {}},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.variablesFile);
    ControllerBench bench;
    ASSERT_TRUE(bench.Load(row.variablesFile));
    ASSERT_TRUE(bench.LoadTriggers());
    bench.Script("OTHER");
    bench.Script("STATE_WATCH")->LuaFileInitialization(false);
    QSignalSpy reports = ValueReports(&bench.controller);

    bench.controller.SLOT_InitFinished();
    EXPECT_EQ(Reports(reports), row.reports);
    EXPECT_EQ(bench.Messages(), row.stateMessages + QStringList{"OTHER init"});
    if (row.reports.isEmpty())
      continue;
    QString const stateName = row.reports.first().section(' ', 0, 0);
    EXPECT_EQ(bench.Value(stateName).toUInt(), 255u);
    if (stateName.startsWith('x')) { // the plain name is left alone when the x one exists
      EXPECT_EQ(bench.Value("DEVICE_GLOBAL_STATE").toUInt(), 0u);
    }
  }
}

TEST(DataController, ANewDeviceInitialisesItsCreationScriptsFirst)
{
  {
    SCOPED_TRACE("creation script that ends the initialisation");
    ControllerBench bench;
    ASSERT_TRUE(bench.Load());
    bench.Script("OTHER");
    bench.Script("SETUP_INIT_POST_INIT");
    bench.controller.LaunchDeviceLuaInitialization();
    // The other scripts start inside the creation script's call.
    EXPECT_EQ(bench.Messages(), (QStringList{"SETUP creation", "OTHER init", "SETUP init"}));
    EXPECT_EQ(bench.Value("SERIAL").toUInt(), 4242u); // written while initialising
    EXPECT_FALSE(bench.controller.GetInitialisation());
  }
  {
    SCOPED_TRACE("creation script that never ends it");
    ControllerBench bench;
    ASSERT_TRUE(bench.Load());
    bench.Script("STALL_INIT_POST_INIT");
    bench.Script("OTHER");
    bench.controller.LaunchDeviceLuaInitialization();
    EXPECT_EQ(bench.Messages(), (QStringList{"STALL creation", "STALL init"}));
    EXPECT_TRUE(bench.controller.GetInitialisation());
  }
}

TEST(DataController, ClearingPreparesTheNextSimulationLikeTheFirst)
{
  ControllerBench bench;
  for (int simulation = 1; simulation <= 2; ++simulation) {
    SCOPED_TRACE(simulation);
    ASSERT_TRUE(bench.Load());
    bench.Script("SETUP_INIT_POST_INIT");
    bench.controller.LaunchDeviceLuaInitialization();
    EXPECT_EQ(bench.Value("SERIAL").toUInt(), 4242u);
    bench.controller.ClearData();
    EXPECT_TRUE(bench.controller.GetInitialisation());
    EXPECT_TRUE(bench.controller.GetVariablesContainer()->GetVariables()->isEmpty());
    EXPECT_TRUE(bench.controller.GetLuaContainer()->GetLuaFile().isEmpty());
  }
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), nullptr); // every script instance is gone
}

TEST(DataController, LaunchingWithoutScriptsIsReported)
{
  ControllerBench bench;
  bench.controller.LaunchEveryLuaFileInstance();
  EXPECT_TRUE(bench.traces.errors().contains(
      "You must create lua file instance before call LaunchEveryLuaFileInstance() method!"));
}
