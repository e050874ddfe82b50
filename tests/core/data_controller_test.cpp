/*
 * Tests the data controller on the fixture device in tests/fixtures/core/controller. ControllerRig
 * loads the dimension, index and variable files into a DeviceRig and creates script instances
 * through the controller. It runs request groups of PROBE.lua through one reused instance. The
 * tests compare the script log lines taken from the captured info traces, and the value reports
 * caught by a QSignalSpy on signal_SendDataToProtocols. Each test builds its own rig, so loaded
 * variables and scripts never carry over between tests.
 */
#include "core_test_support.h"

#include "support/device_rig.h"
#include "support/trace_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
QString const kFolder = QStringLiteral(VDD_FIXTURES_DIR "/core/controller");
QString const kLua = kFolder + "/Lua";

// The variables of tests/fixtures/core/controller loaded on the real data controller the way
// the core manager loads them, and the scripts of its Lua folder at hand.
class ControllerRig
{
public:
  // Only the variables file varies. The global-state test passes other files to try each form of
  // the state variable's name, while the dimension and index files stay fixed.
  bool Load(QString const& variablesFile = QStringLiteral("GENERIC_VAR.json"))
  {
    return device.LoadDescriptions(
        {kFolder + "/GENERIC_DIM.json", kFolder + "/GENERIC_INDEXES.json", kFolder + "/" + variablesFile}, kLua);
  }
  bool LoadTriggers() { return device.LoadTriggers(kFolder + "/Triggers.json"); }
  // Asking twice for the same base name gives back the same instance, as the first test checks.
  QSharedPointer<CLASS_LUA_FILE> Script(QString const& baseName)
  {
    return controller.CreateLuaFileInstance(kLua + "/" + baseName + ".lua", kLua);
  }
  // Runs one group of requests of PROBE.lua, with an optional argument.
  void Probe(QString const& group, QString const& argument = QString())
  {
    // The probe is created and initialised on first use only. The first test assigns probe itself,
    // so Probe runs the instance that test already initialised instead of making another.
    if (!probe) {
      probe = Script(QStringLiteral("PROBE"));
      probe->LuaFileInitialization(false);
    }
    // Queues one run of the LuaRequest entry, then runs it; the tests read messages and reports
    // right after, so the group has finished when run() returns.
    probe->AddOneRunningLeft(QStringLiteral("LuaRequest"), QStringLiteral("probe"), group, argument);
    probe->run();
  }
  // Linear index 0 is the only value of a variable without index.
  QVariant Value(QString const& name) { return device.LinearValue(name, 0); }
  QStringList Messages() const { return ScriptLog(traces.infos()); }

  TraceCapture traces;
  DeviceRig device;
  // Declared after device, so it binds to a controller that is already constructed; members are
  // initialised in declaration order.
  CLASS_DATA_CONTROLLER& controller = device.controller;
  QSharedPointer<CLASS_LUA_FILE> probe;
};

// The value reports the controller passed on, as "name [index] value".
QStringList Reports(QSignalSpy const& spy)
{
  QStringList reports;
  // Each emission holds name, index vector and value; an empty index prints "[]", so ("SERIAL",
  // {}, 17) gives "SERIAL [] 17".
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
  // QOverload picks the (name, index vector, value) form of the signal for the spy.
  return QSignalSpy(controller, QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
                                    &CLASS_DATA_CONTROLLER::signal_SendDataToProtocols));
}
} // namespace

TEST(DataController, AScriptFileGetsOneInstanceWiredOnce)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load());
  QSharedPointer<CLASS_LUA_FILE> const first = rig.Script("PROBE");
  EXPECT_EQ(rig.Script("PROBE"), first);
  // Another folder's file of the same base name is the same script.
  QSharedPointer<CLASS_LUA_FILE> const other = rig.Script("OTHER");
  EXPECT_EQ(rig.controller.CreateLuaFileInstance(kFolder + "/Other/OTHER.lua", kFolder + "/Other"), other);
  // Two files only: PROBE, and OTHER whatever folder it was asked from.
  EXPECT_EQ(rig.controller.GetLuaContainer()->GetLuaFile().size(), 2);

  QSignalSpy reports = ValueReports(&rig.controller);
  rig.probe = first;
  first->LuaFileInitialization(false);
  // Had the instance been connected twice, each report below would appear twice.
  rig.Probe("writes", "17");
  // One connection: the write is executed and answered once.
  EXPECT_EQ(Reports(reports), (QStringList{"SERIAL [] 17", "VOL [] 44"}));
}

TEST(DataController, ScriptReadsAreAnsweredFromTheModel)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load());
  rig.Probe("reads");
  EXPECT_EQ(rig.Messages(), (QStringList{"VOL=15", "GRID(3,2)=0", "GRID(3)=-1", "GRID()=-1",
                                         "VOL(5)=15", // a variable without index takes any index
                                         "NOPE=-1"}));
  EXPECT_TRUE(rig.traces.hasError("Index error for GRID"));
  EXPECT_TRUE(rig.traces.hasError("The variable NOPE is unknown in the model."));
}

TEST(DataController, IndexRangesAreCheckedAgainstTheHighestLinearIndex)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load());
  rig.Probe("ranges");
  // GRID has 4 x 2 items: linear indexes 0 to 7. An unknown name leaves the answer alone.
  EXPECT_EQ(rig.Messages(),
            (QStringList{"GRID@-1=false", "GRID@0=true", "GRID@7=true", "GRID@8=false", "NOPE@99=true"}));
}

TEST(DataController, MatrixWritesGoStraightToTheVariable)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load());
  QSignalSpy reports = ValueReports(&rig.controller);
  rig.Probe("matrix");
  EXPECT_EQ(rig.Messages(), QStringList{"GRID(3,2)=321"});
  // Not through the command path: nothing is answered to the protocols.
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_TRUE(rig.traces.hasError("Index error for GRID"));
  EXPECT_TRUE(rig.traces.hasError("The variable NOPE is unknown in the model."));
}

TEST(DataController, WritesCarryTheInitialisationUntilItEnds)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load()); // SERIAL may only be written by scripts while the device initialises
  // Loading leaves the controller initialising until SLOT_InitFinished.
  EXPECT_TRUE(rig.controller.GetInitialisation());
  rig.Probe("writes", "17");
  rig.controller.SLOT_InitFinished();
  EXPECT_FALSE(rig.controller.GetInitialisation());
  rig.Probe("writes", "18");
  // A write with an explicit source is executed with that source: "INIT" (0) still may.
  rig.Probe("sourced", "0");
  rig.Probe("sourced", "1");
  // The write of 18 after the end left SERIAL at 17; the source-0 write set 20 and the source-1
  // write left it there.
  EXPECT_EQ(rig.Messages(), (QStringList{"SERIAL=17 VOL=44", "SERIAL=17 VOL=44", "SERIAL=20", "SERIAL=20"}));
}

TEST(DataController, TimersFlagsOutputAndBackupRequests)
{
  ControllerRig rig;
  ASSERT_TRUE(rig.Load());
  ASSERT_TRUE(rig.LoadTriggers());
  rig.controller.LaunchEveryLuaFileInstance();
  QSignalSpy output(&rig.controller, &CLASS_DATA_CONTROLLER::signal_SendDataToSpecifiedProtocol);

  rig.Probe("timers");
  rig.Probe("flags");
  rig.Probe("output");
  rig.Probe("backups");
  EXPECT_EQ(rig.Messages(), (QStringList{"timer TICK_1 elapsed=false", "unknown elapsed=false", "flag GO raised",
                                         "flags done", "unpack=255", "export=false"}));
  // The output group sends exactly one raw line, to the control-panel port 10600.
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
  // An x-prefixed state variable is written in place of the plain one; with neither, nothing is
  // reported or logged.
  Case const cases[] = {
      {"GENERIC_VAR.json", {"xDEVICE_GLOBAL_STATE [] 255"}, {"state xDEVICE_GLOBAL_STATE=255 [0]"}},
      {"PLAIN_STATE_VAR.json", {"DEVICE_GLOBAL_STATE [] 255"}, {"state DEVICE_GLOBAL_STATE=255 [0]"}},
      {"NO_STATE_VAR.json", {}, {}},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.variablesFile);
    ControllerRig rig;
    ASSERT_TRUE(rig.Load(row.variablesFile));
    ASSERT_TRUE(rig.LoadTriggers());
    rig.Script("OTHER");
    rig.Script("STATE_WATCH")->LuaFileInitialization(false);
    QSignalSpy reports = ValueReports(&rig.controller);

    rig.controller.SLOT_InitFinished();
    EXPECT_EQ(Reports(reports), row.reports);
    // In every row the state script logs before OTHER starts.
    EXPECT_EQ(rig.Messages(), row.stateMessages + QStringList{"OTHER init"});
    if (row.reports.isEmpty())
      continue;
    // The report's first word is the name: "xDEVICE_GLOBAL_STATE [] 255" gives
    // "xDEVICE_GLOBAL_STATE".
    QString const stateName = row.reports.first().section(' ', 0, 0);
    EXPECT_EQ(rig.Value(stateName).toUInt(), 255u);
    if (stateName.startsWith('x')) { // the plain name is left alone when the x one exists
      EXPECT_EQ(rig.Value("DEVICE_GLOBAL_STATE").toUInt(), 0u);
    }
  }
}

TEST(DataController, ANewDeviceInitialisesItsCreationScriptsFirst)
{
  {
    SCOPED_TRACE("creation script that ends the initialisation");
    ControllerRig rig;
    ASSERT_TRUE(rig.Load());
    rig.Script("OTHER");
    rig.Script("SETUP_INIT_POST_INIT");
    // SETUP ends the initialisation inside its creation call, so OTHER initialises before SETUP's
    // own init message.
    rig.controller.LaunchDeviceLuaInitialization();
    // The other scripts start inside the creation script's call.
    EXPECT_EQ(rig.Messages(), (QStringList{"SETUP creation", "OTHER init", "SETUP init"}));
    EXPECT_EQ(rig.Value("SERIAL").toUInt(), 4242u); // written while initialising
    EXPECT_FALSE(rig.controller.GetInitialisation());
  }
  {
    SCOPED_TRACE("creation script that never ends it");
    ControllerRig rig;
    ASSERT_TRUE(rig.Load());
    rig.Script("STALL_INIT_POST_INIT");
    rig.Script("OTHER");
    // The stalling script never ends the initialisation, so OTHER is never initialised and the
    // controller stays initialising.
    rig.controller.LaunchDeviceLuaInitialization();
    EXPECT_EQ(rig.Messages(), (QStringList{"STALL creation", "STALL init"}));
    EXPECT_TRUE(rig.controller.GetInitialisation());
  }
}

TEST(DataController, ClearingPreparesTheNextSimulationLikeTheFirst)
{
  ControllerRig rig;
  // One rig reloaded: ClearData must empty variables and scripts and restore the initialising
  // state, or the second Load and creation-script write would behave differently.
  for (int simulation = 1; simulation <= 2; ++simulation) {
    SCOPED_TRACE(simulation);
    ASSERT_TRUE(rig.Load());
    rig.Script("SETUP_INIT_POST_INIT");
    rig.controller.LaunchDeviceLuaInitialization();
    EXPECT_EQ(rig.Value("SERIAL").toUInt(), 4242u);
    rig.controller.ClearData();
    EXPECT_TRUE(rig.controller.GetInitialisation());
    EXPECT_TRUE(rig.controller.GetVariablesContainer()->GetVariables()->isEmpty());
    EXPECT_TRUE(rig.controller.GetLuaContainer()->GetLuaFile().isEmpty());
  }
  // After both simulations no script function object remains.
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), nullptr); // every script instance is gone
}

TEST(DataController, LaunchingWithoutScriptsIsReported)
{
  ControllerRig rig;
  // Nothing is loaded, so no script instance exists to launch.
  rig.controller.LaunchEveryLuaFileInstance();
  EXPECT_TRUE(rig.traces.errors().contains(
      "You must create lua file instance before call LaunchEveryLuaFileInstance() method!"));
}
