/*
 * Checks the JSON texts that the interface message manager builds for the front end, with no
 * gateway running. Tables of exact texts pin down the indented layout of the simple messages,
 * whose keys come out in alphabetical order. Catalogue tests load the fixture's Devices and
 * Platforms folders into real managers and check the labels looked up for sessions and devices.
 * The settings messages are checked as one-line texts that are empty when given a request id they
 * do not serve. Trace capture confirms which calls also report an error.
 */
#include "catalogue/devices_manager.h"
#include "catalogue/platforms_manager.h"
#include "gateway/interface_message_manager.h"
#include "support/temp_install.h"
#include "support/trace_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

using Messages = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

// Records a failure with the text when it is not valid JSON, and returns the document's object,
// which is empty if the text did not parse as one.
QJsonObject Parsed(QByteArray const& text)
{
  QJsonParseError error;
  QJsonDocument const document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

// Array elements as text; elements that are not strings become empty strings.
QStringList Strings(QJsonValue const& value)
{
  QStringList list;
  for (QJsonValue const& element : value.toArray())
    list.append(element.toString());
  return list;
}

// A message built in advance and its exact expected text, compared as std::string so that a
// mismatch prints both.
struct ExactCase {
  char const* name;
  QByteArray built;
  char const* expected;
};

TEST(InterfaceMessages, SimpleMessagesHaveTheirExactIndentedText)
{
  // The quotes in the name must come out escaped as \"; the two options against one slot show the
  // extra option "EXTRA" being dropped.
  SessionInformation session{"Studio \"A\"",         "SW_MINI", "Switcher",  "2.0",
                             "2024-01-01T00:00:00Z", "x",       {"SLOT_IN"}, {"OPT_SDI", "EXTRA"}};
  // The expected texts use four-space indentation, alphabetical keys, a final newline, and "["
  // then "]" on separate lines for empty arrays; SIMULATION_STOPPED appears as the string "3",
  // SIMULATION_RUNNING as "1", and UPDATER_STATE_NO_PROGRAM as the number 14.
  ExactCase const cases[] = {
      {"start", Messages::GetStartSimulationInterfaceMessage("All servers launched"),
       "{\n    \"id\": \"simu_start\",\n    \"state\": \"All servers launched\"\n}\n"},
      {"stop", Messages::GetStopSimulationInterfaceMessage("All servers stopped"),
       "{\n    \"id\": \"simu_stop\",\n    \"state\": \"All servers stopped\"\n}\n"},
      {"error code 2", Messages::GetErrorInterfaceMessage(2, "All servers will be closed for security"),
       "{\n    \"code\": 2,\n    \"id\": \"simu_error\",\n    \"message\": \"All servers will be closed for "
       "security\"\n}\n"},
      {"state 3 with no session", Messages::GetSimulationStateInterfaceMessage(SIMULATION_STOPPED, {}),
       "{\n    \"device_id\": \"\",\n    \"id\": \"simu_state\",\n    \"options_id_array\": [\n    ],\n"
       "    \"platform_id\": \"\",\n    \"session\": \"\",\n    \"slot_id_array\": [\n    ],\n"
       "    \"state\": \"3\",\n    \"version\": \"\"\n}\n"},
      {"state 1 pairs options with slots", Messages::GetSimulationStateInterfaceMessage(SIMULATION_RUNNING, session),
       "{\n    \"device_id\": \"SW_MINI\",\n    \"id\": \"simu_state\",\n    \"options_id_array\": [\n"
       "        \"OPT_SDI\"\n    ],\n    \"platform_id\": \"Switcher\",\n    \"session\": \"Studio \\\"A\\\"\",\n"
       "    \"slot_id_array\": [\n        \"SLOT_IN\"\n    ],\n    \"state\": \"1\",\n    \"version\": \"2.0\"\n}\n"},
      {"version", Messages::GetSimulatorVersionInterfaceMessage("02.00.01"),
       "{\n    \"id\": \"simu_version\",\n    \"version\": \"02.00.01\"\n}\n"},
      {"no addresses", Messages::GetReachableAddressesInterfaceMessage({}),
       "{\n    \"addresses\": [\n    ],\n    \"id\": \"simu_addr\"\n}\n"},
      {"addresses in order", Messages::GetReachableAddressesInterfaceMessage({"10.0.0.2", "192.168.1.4"}),
       "{\n    \"addresses\": [\n        \"10.0.0.2\",\n        \"192.168.1.4\"\n    ],\n    \"id\": "
       "\"simu_addr\"\n}\n"},
      {"upgrade under way", Messages::GetSessionUpgradeInterfaceMessage(false, "", false),
       "{\n    \"id\": \"simu_upgrader\",\n    \"name\": \"\",\n    \"state\": false,\n    \"status\": false\n}\n"},
      {"upgrade done", Messages::GetSessionUpgradeInterfaceMessage(true, "A_1700000000", true),
       "{\n    \"id\": \"simu_upgrader\",\n    \"name\": \"A_1700000000\",\n    \"state\": true,\n"
       "    \"status\": true\n}\n"},
      {"archive", Messages::GetSessionsArchiveStateInterfaceMessage("download", "s.kys", 1),
       "{\n    \"archiveAction\": \"download\",\n    \"archiveName\": \"s.kys\",\n    \"archiveState\": 1,\n"
       "    \"id\": \"simu_sessions_archive\"\n}\n"},
      {"updater state", Messages::GetUpdaterState(UPDATER_STATE_NO_PROGRAM),
       "{\n    \"id\": \"updater_state\",\n    \"state\": 14\n}\n"},
      {"updater version", Messages::GetUpdaterVersion("3.1"),
       "{\n    \"id\": \"updater_version\",\n    \"version\": \"3.1\"\n}\n"},
      {"slow mode", Messages::GetSlowPerformanceValue(true),
       "{\n    \"id\": \"simu_slowPerformance\",\n    \"slowPerformance\": true\n}\n"},
      {"logs", Messages::GetDownloadLogsMessage(false, ""),
       "{\n    \"fileName\": \"\",\n    \"id\": \"simu_downloadLogs\",\n    \"status\": false\n}\n"},
      {"platforms", Messages::GetPlatformsInterfaceMessage({{{"tooltip", "t"}, {"platform_id", "P"}}}),
       "{\n    \"id\": \"simu_platforms\",\n    \"platforms\": [\n        {\n            \"platform_id\": \"P\",\n"
       "            \"tooltip\": \"t\"\n        }\n    ]\n}\n"},
  };
  // SCOPED_TRACE names the case in any failure.
  for (ExactCase const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.toStdString(), std::string(c.expected));
  }
}

TEST(InterfaceMessages, AnErrorMessageIsAlsoAnErrorTrace)
{
  TraceCapture traces;
  // Building the message is the only action here; the error trace has to come from that call
  // alone.
  Messages::GetErrorInterfaceMessage(1, "Error on server port: 10600");
  EXPECT_TRUE(traces.hasError("Error on server port: 10600")) << traces.errors().join('\n').toStdString();
}

TEST(InterfaceMessages, ControlCharactersAndQuotesStayValidJson)
{
  // The NUL is appended as a QChar; together with the quote, backslash and tab it has to be
  // escaped so that the parsed version equals the input.
  QString const awkward = QStringLiteral("quote \" back \\ tab \t nul ") + QChar(0) + QStringLiteral(" end");
  QJsonObject const object = Parsed(Messages::GetSimulatorVersionInterfaceMessage(awkward));
  EXPECT_EQ(object.value("version").toString(), awkward);
}

// The sessions and devices lists read labels from real catalogues of the gateway fixture.
class CatalogueMessages : public ::testing::Test
{
protected:
  // The fixture is copied, then both catalogues are loaded; exactly one device and one platform
  // are required, and later checks rely on that, such as index 0 being SW_MINI.
  void SetUp() override
  {
    ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/gateway", install.partition()));
    devices.InitDevicesInformations(install.install() + "/Devices");
    platforms.InitPlatformsInformations(install.install() + "/Platforms");
    ASSERT_EQ(devices.GetDevicesInfoList().size(), 1);
    ASSERT_EQ(platforms.GetPlatformsInfoList().size(), 1);
  }

  // Builds the sessions message and checks its header; toInt(-1) makes a missing sessions_number
  // differ from any list size, including 0.
  QJsonArray Sessions(QList<SessionInformation> const& list)
  {
    QJsonObject const message = Parsed(Messages::GetSessionsUpdateInfoInterfaceMessage(list, &devices, &platforms));
    EXPECT_EQ(message.value("id").toString(), "simu_sessions");
    EXPECT_EQ(message.value("action").toString(), "update_sessions_info");
    EXPECT_EQ(message.value("sessions_number").toInt(-1), list.size());
    return message.value("sessions").toArray();
  }

  TempInstall install;
  CLASS_SIMULATOR_DEVICES_MANAGER devices;
  CLASS_SIMULATOR_PLATFORMS_MANAGER platforms;
};

TEST_F(CatalogueMessages, SessionsListTakesLabelsFromTheCatalogues)
{
  struct Row {
    char const* name;
    SessionInformation session;
    char const* deviceLabel;
    char const* platformLabel;
    QStringList slotIds, slotLabels, optionIds, optionLabels;
  };
  // A version the catalogue lacks blanks both labels and every slot and option label but keeps the
  // ids; unknown ids get empty labels in place; options beyond the slot count are dropped, and
  // missing options are padded with empty ids and labels to the slot count.
  Row const rows[] = {
      {"known device",
       {"S", "SW_MINI", "Switcher", "2.0", "L", "C", {"SLOT_IN", "SLOT_OUT"}, {"OPT_HDMI", "OPT_SDI"}},
       "Mini switcher",
       "Switcher series",
       {"SLOT_IN", "SLOT_OUT"},
       {"Input card", "Output card"},
       {"OPT_HDMI", "OPT_SDI"},
       {"HDMI card", "SDI card"}},
      {"version the catalogue lacks",
       {"S", "SW_MINI", "Switcher", "9.9", "L", "C", {"SLOT_IN"}, {"OPT_SDI"}},
       "",
       "",
       {"SLOT_IN"},
       {""},
       {"OPT_SDI"},
       {""}},
      {"slot the device lacks",
       {"S", "SW_MINI", "Switcher", "2.0", "L", "C", {"SLOT_X", "SLOT_IN"}, {"OPT_SDI", "OPT_NONE"}},
       "Mini switcher",
       "Switcher series",
       {"SLOT_X", "SLOT_IN"},
       {"", "Input card"},
       {"OPT_SDI", "OPT_NONE"},
       {"", ""}},
      {"more options than slots",
       {"S", "SW_MINI", "Switcher", "2.0", "L", "C", {"SLOT_IN"}, {"OPT_SDI", "OPT_HDMI", "OPT_X"}},
       "Mini switcher",
       "Switcher series",
       {"SLOT_IN"},
       {"Input card"},
       {"OPT_SDI"},
       {"SDI card"}},
      {"fewer options than slots",
       {"S", "SW_MINI", "Switcher", "2.0", "L", "C", {"SLOT_IN", "SLOT_OUT"}, {"OPT_HDMI"}},
       "Mini switcher",
       "Switcher series",
       {"SLOT_IN", "SLOT_OUT"},
       {"Input card", "Output card"},
       {"OPT_HDMI", ""},
       {"HDMI card", ""}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonArray const sessions = Sessions({row.session});
    ASSERT_EQ(sessions.size(), 1);
    QJsonObject const s = sessions.at(0).toObject();
    // The exact key list rules out extra or missing fields; the stored creation date "C" is not
    // sent.
    EXPECT_EQ(s.keys(), QStringList({"device_id", "device_label", "lastModified", "name", "options_id_array",
                                     "options_label_array", "platform_id", "platform_label", "slot_id_array",
                                     "slot_label_array", "version"}));
    EXPECT_EQ(s.value("name").toString(), row.session.name);
    EXPECT_EQ(s.value("version").toString(), row.session.version);
    EXPECT_EQ(s.value("lastModified").toString(), "L");
    EXPECT_EQ(s.value("device_label").toString(), row.deviceLabel);
    EXPECT_EQ(s.value("platform_label").toString(), row.platformLabel);
    EXPECT_EQ(Strings(s.value("slot_id_array")), row.slotIds);
    EXPECT_EQ(Strings(s.value("slot_label_array")), row.slotLabels);
    EXPECT_EQ(Strings(s.value("options_id_array")), row.optionIds);
    EXPECT_EQ(Strings(s.value("options_label_array")), row.optionLabels);
  }
}

TEST_F(CatalogueMessages, EmptySessionsListAndListOrder)
{
  // An empty input gives an empty array; the output keeps the input order, and a default
  // SessionInformation still produces an entry with an empty name.
  EXPECT_TRUE(Sessions({}).isEmpty());
  QJsonArray const two = Sessions({SessionInformation{"B", "", "", "", "", "", {}, {}}, SessionInformation()});
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two.at(0).toObject().value("name").toString(), "B");
  EXPECT_EQ(two.at(1).toObject().value("name").toString(), "");
}

TEST_F(CatalogueMessages, DevicesListCarriesSlotsOptionsAndLabels)
{
  // A device built by hand with one slot, no label, no options and no platform, appended after the
  // catalogue's device.
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS bare;
  bare.SetDeviceId("BARE");
  bare.SetIndex(4294967295u);
  bare.SetDeviceSlotsIdList({"S1"}); // no label and no option list for it
  QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> list = devices.GetDevicesInfoList();
  list.append(bare);

  // The platform labels go in as a list; the hand-made device, which has no platform, must come
  // out with an empty label.
  QByteArray const text = Messages::GetDevicesInterfaceMessage(list, {"Switcher series"});
  // Checked in the raw text, because a signed 32-bit conversion of this unsigned maximum would
  // print a negative number.
  EXPECT_TRUE(text.contains("\"index\": 4294967295,")) << text.toStdString();
  QJsonObject const message = Parsed(text);
  EXPECT_EQ(message.keys(), QStringList({"devices", "id"}));
  QJsonArray const devicesArray = message.value("devices").toArray();
  ASSERT_EQ(devicesArray.size(), 2);

  QJsonObject const mini = devicesArray.at(0).toObject();
  EXPECT_EQ(mini.keys(), QStringList({"device_id", "device_label", "index", "options", "platform_id", "platform_label",
                                      "tooltip", "version"}));
  EXPECT_EQ(mini.value("device_id").toString(), "SW_MINI");
  EXPECT_EQ(mini.value("platform_label").toString(), "Switcher series");
  EXPECT_EQ(mini.value("index").toInt(), 1);
  // In the device message the "options" key holds the slots; each slot has slot_id, slot_label and
  // slot_options made of id and label pairs.
  QJsonArray const slotArray = mini.value("options").toArray();
  ASSERT_EQ(slotArray.size(), 2);
  QJsonObject const in = slotArray.at(0).toObject();
  EXPECT_EQ(in.value("slot_id").toString(), "SLOT_IN");
  EXPECT_EQ(in.value("slot_label").toString(), "Input card");
  QJsonArray const options = in.value("slot_options").toArray();
  ASSERT_EQ(options.size(), 2);
  EXPECT_EQ(options.at(1).toObject(), QJsonObject({{"id", "OPT_HDMI"}, {"label", "HDMI card"}}));

  QJsonObject const bareObject = devicesArray.at(1).toObject();
  EXPECT_EQ(bareObject.value("platform_label").toString(), "");
  QJsonObject const bareSlot = bareObject.value("options").toArray().at(0).toObject();
  EXPECT_EQ(bareSlot.value("slot_label").toString(), "");
  EXPECT_TRUE(bareSlot.value("slot_options").toArray().isEmpty());
}

TEST(InterfaceMessages, SettingsMessagesAreOneLineAndCheckTheirRequest)
{
  // The data object's fields are merged into the message next to id and status.
  QJsonObject const data{{"inputs", 2}};
  struct Row {
    char const* name;
    QByteArray built;
    QByteArray expected;
  };
  // Settings messages fit on one line with spaces inside the braces and keys in alphabetical
  // order; the text status "7" comes out as the number 7, and a request id the method does not
  // serve gives an empty text.
  Row const rows[] = {
      {"link status", Messages::GetSessionInputsSettingsMessage("simu_createInputsLink", 3),
       R"({ "id": "simu_createInputsLink", "status": 3 })"},
      {"link, other request", Messages::GetSessionInputsSettingsMessage("simu_other", 3), ""},
      {"inputs with data", Messages::GetSessionInputsSettingsMessage("simu_getInputsAvailable", 1, data),
       R"({ "id": "simu_getInputsAvailable", "inputs": 2, "status": 1 })"},
      {"selected signal", Messages::GetSignalMessage("simu_changeSelectedSignal", "7", data),
       R"({ "id": "simu_changeSelectedSignal", "inputs": 2, "status": 7 })"},
      {"save status", Messages::GetSignalMessage("simu_saveSignal", 0), R"({ "id": "simu_saveSignal", "status": 0 })"},
      {"format data", Messages::GetSignalMessage("simu_getFormatVideoSignal", data),
       R"({ "id": "simu_getFormatVideoSignal", "inputs": 2 })"},
      {"signal, other request", Messages::GetSignalMessage("simu_getInputsAvailable", data), ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.built.toStdString(), row.expected.toStdString());
  }
}

TEST(InterfaceMessages, SettingsMessagesReportUnusableArguments)
{
  TraceCapture traces;
  // A status text that is not a number becomes status 0 and adds an error trace; a data argument
  // that is not a JSON object gives an empty message and its own trace.
  EXPECT_EQ(Messages::GetSignalMessage("simu_deleteSignal", "not a number").toStdString(),
            R"({ "id": "simu_deleteSignal", "status": 0 })");
  EXPECT_TRUE(traces.hasError("Les informations sur le statut non pas plus être convertis"));
  EXPECT_TRUE(Messages::GetSignalMessage("simu_getAllNameSignal", QVariant(5)).isEmpty());
  EXPECT_TRUE(traces.hasError("i_DataInfo are not of type QJsonObject"));
}

TEST(InterfaceMessages, StateFromTextMapsTakesEachMapsFirstEntry)
{
  // Of the map written as b then a, only "a" survives, so the first entry follows key order, not
  // written order; the empty middle map adds nothing, and the id is added alongside.
  QJsonObject const object = Parsed(
      Messages::GetSimulationStateInterfaceMessage(Messages::TextMaps{{{"b", "2"}, {"a", "1"}}, {}, {{"state", "3"}}}));
  EXPECT_EQ(object, QJsonObject({{"id", "simu_state"}, {"a", "1"}, {"state", "3"}}));
}

} // namespace
