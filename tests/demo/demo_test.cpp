#include "demo_install.h"
#include "support/device_rig.h"

#include "catalogue/devices_manager.h"
#include "catalogue/platforms_manager.h"
#include "model/actions.h"
#include "sessions/export_variables.h"
#include "sessions/import_variables.h"
#include "support/script_log.h"
#include "support/trace_capture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace
{
// What the scripts wrote with simulator_KyTraceLuaLevel(0, ...), in order.
QStringList ScriptLog(TraceCapture const& capture)
{
  return ::ScriptLog(capture.infos());
}

std::vector<unsigned int> Routes(DeviceRig& device)
{
  std::vector<unsigned int> routes;
  for (unsigned int output = 1; output <= 4; ++output)
    routes.push_back(device.Value("ROUTE", {output}).toUInt());
  return routes;
}

std::vector<unsigned int> Tallies(DeviceRig& device)
{
  std::vector<unsigned int> tallies;
  for (unsigned int input = 1; input <= 8; ++input)
    tallies.push_back(device.Value("INPUT_TALLY", {input}).toUInt());
  return tallies;
}
} // namespace

// The front-end lists the device with its platform's label, a start finds the platform's
// folder from the device, and the run script's client picks the first option of each slot.
TEST(DemoCatalogue, TheDeviceRunsOnTheBundledPlatform)
{
  DemoInstall demo;
  ASSERT_TRUE(demo.copied());
  TraceCapture capture;
  CLASS_SIMULATOR_DEVICES_MANAGER devices;
  CLASS_SIMULATOR_PLATFORMS_MANAGER platforms;
  devices.InitDevicesInformations(demo.install() + "/Devices");
  platforms.InitPlatformsInformations(demo.install() + "/Platforms");
  EXPECT_EQ(capture.errors(), QStringList());

  // The video switcher comes first (the run script's session uses the first device); the
  // DAX configuration and Tarnivox backup demos follow.
  ASSERT_EQ(devices.GetDevicesInfoList().size(), 3);
  EXPECT_EQ(devices.GetDevicesInfoList().at(1).GetDeviceId(), "DAX4K");
  EXPECT_EQ(devices.GetDevicesInfoList().at(2).GetDeviceId(), "TVXMINI");
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const device = devices.GetDevicesInfoList().first();
  EXPECT_EQ(device.GetDeviceId(), "KS84");
  EXPECT_EQ(
      devices.GetInformationAboutDevice("KS84", device.GetPlatformId(), device.GetVersion()).GetDeviceFolderPath(),
      demo.install() + "/Devices/KYSWITCH_84_02.00.00");
  EXPECT_EQ(platforms.GetPlatformPathWithPlatformAndVersionFromDevice(device.GetPlatformId(), device.GetVersion()),
            demo.platform());
  EXPECT_FALSE(platforms.GetPlatformLabelWithPlatformAndVersionFromDevice(device.GetPlatformId(), device.GetVersion())
                   .isEmpty());

  ASSERT_FALSE(device.GetDeviceSlotsIdList().isEmpty());
  for (int slot = 0; slot < device.GetDeviceSlotsIdList().size(); ++slot) {
    QString const slotId = device.GetDeviceSlotsIdList().at(slot);
    ASSERT_FALSE(device.GetDeviceSlotOptionsList().at(slot).isEmpty()) << slotId.toStdString();
    QString const firstOption = device.GetDeviceSlotOptionsList().at(slot).first().first;
    EXPECT_FALSE(device.GetSlotLabel(slotId).isEmpty());
    EXPECT_FALSE(device.GetOptionLabel(slotId, firstOption).isEmpty());
  }
}

class DemoDevice : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(demo.copied());
    // A new session holds no description of its own: every file comes from the platform.
    ASSERT_TRUE(device.LoadPlatform(demo.platform()));
  }

  DemoInstall demo;
  TraceCapture capture;
  DeviceRig device;
};

TEST_F(DemoDevice, LoadsWithoutAnyErrorAndWiresEveryScript)
{
  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(device.model.GetVariablesContainer()->GetVariables()->size(), 18);
  for (char const* counter :
       {"INTERFACE_CONNECTED_CONTROLLERS", "KPL_CONNECTED_CONTROLLERS", "WEBSERVER_CONNECTED_CONTROLLERS"})
    EXPECT_NE(device.model.GetVariablesContainer()->FindVariableByName(counter), nullptr) << counter;

  EXPECT_TRUE(device.model.FindActionFromVariableName("xDIESE").dynamicCast<CLASS_DIESE_ACTION>());
  EXPECT_TRUE(device.model.FindLuaFileFromVariableName("PRESET_RECALL"));
  EXPECT_TRUE(device.model.FindLuaFileFromVariableName("PRESET_STORE"));
  EXPECT_FALSE(device.model.FindLuaFileFromVariableName("ROUTE"));

  QStringList sequencers;
  auto const& registry = device.sequencers.GetSequencersContainer().GetSequencersContainer();
  for (auto const& entry : registry)
    sequencers << entry.instance->GetFileName() + ":" + entry.triggerName;
  sequencers.sort();
  EXPECT_EQ(sequencers, (QStringList{"DEVICE_INIT_POST_INIT:xDEVICE_GLOBAL_STATE", "TALLY:ROUTE", "TOUR:TOUR_ENABLE",
                                     "TOUR:TOUR_TICK"}));
  // A raised timer wakes every sequencer whose trigger its name contains: the tour's
  // timer must wake the tour once and nobody else.
  for (auto const& entry : registry)
    EXPECT_EQ(QString("TOUR_TICK").contains(entry.triggerName), entry.triggerName == "TOUR_TICK")
        << entry.triggerName.toStdString();
  EXPECT_TRUE(device.sequencers.GetTimersContainer().FindTimerByName("TOUR_TICK"));
}

// A KYP request is a keyword, then the indexes, each followed by a comma, then the value:
// a keyword must start with a byte the decoder accepts first and hold no digit, and it
// must name one variable only.
TEST_F(DemoDevice, EveryKeywordCanBeTypedByAClient)
{
  QRegularExpression const keyword("^[!#-+\\-/:-`gi-~][!-+\\-/:-~]*$");
  QSet<QString> commands;
  for (auto entry = device.protocolMap.cbegin(); entry != device.protocolMap.cend(); ++entry) {
    QString const& command = entry.value().GetCommand();
    EXPECT_TRUE(keyword.match(command).hasMatch()) << command.toStdString();
    EXPECT_EQ(command, entry.value().GetResponse()) << entry.key().toStdString();
    EXPECT_FALSE(commands.contains(command)) << command.toStdString();
    commands.insert(command);
  }
  EXPECT_EQ(device.protocolMap.value("xDIESE").GetCommand(), "#");
}

TEST_F(DemoDevice, ANewSessionRunsTheFactorySetUpBeforeTheOtherScripts)
{
  device.Launch(true);

  // The creation script declares the inputs: nothing it calls may fail.
  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(ScriptLog(capture), (QStringList{"factory set-up done", "device ready"}));
  EXPECT_EQ(device.Value("xDEVICE_GLOBAL_STATE").toUInt(), 255u);
  EXPECT_EQ(device.Value("INPUT_LABEL", {8}).toString(), "Input 8");
  EXPECT_EQ(device.Value("OUTPUT_LABEL", {1}).toString(), "Output 1");
  EXPECT_EQ(Routes(device), (std::vector<unsigned int>{1, 2, 3, 4}));
  // Computed by the tally sequencer when it started, after the factory routing.
  EXPECT_EQ(Tallies(device), (std::vector<unsigned int>{1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST_F(DemoDevice, ASavedSessionStartsWithoutTheCreationScript)
{
  device.Launch(false);

  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(ScriptLog(capture), QStringList());
  EXPECT_EQ(device.Value("xDEVICE_GLOBAL_STATE").toUInt(), 255u);
  EXPECT_EQ(device.Value("INPUT_LABEL", {1}).toString(), "");
  EXPECT_EQ(Routes(device), (std::vector<unsigned int>{1, 1, 1, 1}));
  EXPECT_EQ(Tallies(device), (std::vector<unsigned int>{1, 0, 0, 0, 0, 0, 0, 0}));
}

class RunningDemo : public DemoDevice
{
protected:
  void SetUp() override
  {
    DemoDevice::SetUp();
    device.Launch(true);
    device.TakeReports();
    capture.clear();
  }
};

TEST_F(RunningDemo, ARouteWriteIsAnsweredAfterTheTalliesFollowIt)
{
  EXPECT_EQ(device.Command("ROUTE", {"2"}, "7"), 0);
  EXPECT_EQ(device.TakeReports(), (QStringList{"INPUT_TALLY 2=0", "INPUT_TALLY 7=1", "ROUTE 2=7"}));
  EXPECT_EQ(device.Command("ROUTE", {"2"}), 0);
  EXPECT_EQ(device.TakeReports(), QStringList{"ROUTE 2=7"});
  EXPECT_EQ(capture.errors(), QStringList());
}

TEST_F(RunningDemo, RequestsOutsideTheDeviceAreRefusedAndChangeNothing)
{
  struct Case {
    char const* name;
    QStringList indexes;
    char const* value;
    int code;
  };
  Case const cases[] = {
      {"ROUTE", {"5"}, "1", 2},        // there are four outputs
      {"ROUTE", {"0"}, "1", 2},        // outputs count from 1
      {"ROUTE", {}, "1", 3},           // a route needs its output
      {"PRESET_ROUTE", {"1"}, "2", 3}, // a preset route needs preset and output
      {"ROUTE", {"1"}, "9", 4},        // there are eight inputs
      {"VOLUME", {"1"}, "101", 4},     // volume is a percentage
      {"TOUR_DWELL", {}, "0", 4},      // at least one second per input
      {"ROUTING", {"1"}, "1", 1},      // no such variable
  };
  for (Case const& c : cases) {
    EXPECT_EQ(device.Command(c.name, c.indexes, c.value), c.code) << c.name << " " << c.value;
  }
  EXPECT_EQ(Routes(device), (std::vector<unsigned int>{1, 2, 3, 4}));
  EXPECT_EQ(device.Value("VOLUME", {1}).toUInt(), 75u);

  // A tally belongs to the device: a client's write is answered with the tally as it is.
  EXPECT_EQ(device.Command("INPUT_TALLY", {"8"}, "1"), 0);
  EXPECT_EQ(device.TakeReports().last(), "INPUT_TALLY 8=0");
}

TEST_F(RunningDemo, PresetsKeepAndRestoreTheRouting)
{
  device.Command("ROUTE", {"1"}, "5");
  device.Command("ROUTE", {"3"}, "8");
  EXPECT_EQ(device.Command("PRESET_STORE", {}, "3"), 0);
  EXPECT_EQ(device.Value("PRESET_ROUTE", {3, 1}).toUInt(), 5u);
  EXPECT_EQ(device.Value("PRESET_ROUTE", {3, 3}).toUInt(), 8u);

  device.Command("ROUTE", {"1"}, "6");
  device.Command("ROUTE", {"3"}, "6");
  device.TakeReports();
  EXPECT_EQ(device.Command("PRESET_RECALL", {}, "3"), 0);
  EXPECT_EQ(Routes(device), (std::vector<unsigned int>{5, 2, 8, 4}));
  EXPECT_EQ(Tallies(device), (std::vector<unsigned int>{0, 1, 0, 1, 1, 0, 0, 1}));
  // The restored routes reach the clients before the answer to the recall.
  QStringList const reports = device.TakeReports();
  EXPECT_TRUE(reports.contains("ROUTE 1=5"));
  EXPECT_TRUE(reports.contains("ROUTE 3=8"));
  EXPECT_EQ(reports.last(), "PRESET_RECALL=3");

  // 0 names no preset: nothing moves.
  EXPECT_EQ(device.Command("PRESET_RECALL", {}, "0"), 0);
  EXPECT_EQ(Routes(device), (std::vector<unsigned int>{5, 2, 8, 4}));
  EXPECT_EQ(ScriptLog(capture), (QStringList{"preset 3 stored", "preset 3 recalled"}));
  EXPECT_EQ(capture.errors(), QStringList());
}

TEST_F(RunningDemo, TheRequestVariableReportsTheDevice)
{
  struct Case {
    char const* request;
    QStringList present;
    QStringList absent;
  };
  Case const cases[] = {
      {"1", {"INPUT_LABEL 1=Input 1", "ROUTE 4=4", "VOLUME 1=75", "PRESET_ROUTE 16,4=1", "TOUR_DWELL=3"}, {}},
      {"2", {"INPUT_LABEL 1=Input 1", "ROUTE 4=4", "xDEVICE_GLOBAL_STATE=255"}, {"VOLUME 1=75", "ROUTE 1=1"}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(device.Command("xDIESE", {}, c.request), 0);
    QStringList reports;
    ASSERT_TRUE(WaitUntil(
        [&] {
          reports << device.TakeReports();
          return reports.contains("xDIESE=0");
        },
        2000))
        << c.request;
    for (QString const& item : c.present)
      EXPECT_TRUE(reports.contains(item)) << c.request << " " << item.toStdString();
    for (QString const& item : c.absent)
      EXPECT_FALSE(reports.contains(item)) << c.request << " " << item.toStdString();
    // The request itself is answered first and set back to 0 last; it is not reported.
    EXPECT_EQ(reports.first(), QString("xDIESE=") + c.request);
    EXPECT_EQ(reports.last(), "xDIESE=0");
    EXPECT_EQ(reports.filter(QRegularExpression("^xDIESE=")).size(), 2);
  }
  EXPECT_EQ(capture.errors(), QStringList());
}

TEST_F(RunningDemo, TheTourStepsOutputOneUntilItIsSwitchedOff)
{
  ASSERT_EQ(device.Command("TOUR_DWELL", {}, "1"), 0);
  ASSERT_EQ(device.Command("TOUR_ENABLE", {}, "1"), 0);
  EXPECT_EQ(device.Value("ROUTE", {1}).toUInt(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return device.Value("ROUTE", {1}).toUInt() == 2; }, 3000));
  EXPECT_EQ(Tallies(device), (std::vector<unsigned int>{0, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(device.TakeReports().contains("ROUTE 1=2"));

  ASSERT_EQ(device.Command("TOUR_ENABLE", {}, "0"), 0);
  Settle(1500);
  EXPECT_EQ(device.Value("ROUTE", {1}).toUInt(), 2u);
  EXPECT_EQ(ScriptLog(capture), QStringList{"tour: output 1 shows input 2"});
  EXPECT_EQ(capture.errors(), QStringList());
}

// A stop saves the values that differ from their defaults; the next start of the session
// loads the same device, restores them, and skips the factory set-up.
TEST(DemoSavedSession, RestartsWithItsSavedValues)
{
  DemoInstall demo;
  ASSERT_TRUE(demo.copied());
  TraceCapture capture;
  QString const saved = demo.partition() + "/resources/Sessions/Demo/Conf/Conf.json";
  {
    DeviceRig first;
    ASSERT_TRUE(first.LoadPlatform(demo.platform()));
    first.Launch(true);
    ASSERT_EQ(first.Command("ROUTE", {"1"}, "6"), 0);
    ASSERT_EQ(first.Command("INPUT_LABEL", {"2"}, "Camera 2"), 0);
    ASSERT_EQ(first.Command("TOUR_DWELL", {}, "9"), 0);
    CLASS_EXPORT_VARIABLES exporter(demo.install(), &first.model);
    ASSERT_TRUE(exporter.ExportExternalVariables(saved));
  }
  capture.clear();

  DeviceRig second;
  ASSERT_TRUE(second.LoadPlatform(demo.platform()));
  ASSERT_TRUE(CLASS_IMPORT_VARIABLES(&second.model).ImportVariables(saved, false));
  second.Launch(false);
  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(ScriptLog(capture), QStringList());
  EXPECT_EQ(Routes(second), (std::vector<unsigned int>{6, 2, 3, 4}));
  EXPECT_EQ(Tallies(second), (std::vector<unsigned int>{0, 1, 1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(second.Value("INPUT_LABEL", {1}).toString(), "Input 1");
  EXPECT_EQ(second.Value("INPUT_LABEL", {2}).toString(), "Camera 2");
  EXPECT_EQ(second.Value("TOUR_DWELL").toUInt(), 9u);
}

// A saved session without values of its own takes the platform's, which change nothing.
TEST_F(DemoDevice, ThePlatformsSavedValuesAreEmpty)
{
  EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&device.model).ImportVariables(demo.platform() + "/Conf/Conf.json", false));
  EXPECT_TRUE(device.model.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue()->isEmpty());
  EXPECT_EQ(capture.errors(), QStringList());
}
