/*
 * Tests the device catalogue scan over a copy of a fixture Devices folder. SetUp copies the
 * fixture into a temporary installation and scans it. The tests then turn each record into JSON
 * with ToJson and compare it with an expected JSON fixture, count the traces left by rejected
 * folders, and check lookups by device, platform and version and by slot and option. Tests without
 * the fixture class cover records whose lists differ in length, a missing folder, and folder paths
 * built from the kyVARUDUDUDU environment variable.
 */
#include "catalogue/devices_manager.h"

#include "support/temp_install.h"
#include "support/trace_capture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// The open is not checked. A missing fixture parses as an empty array, so the comparison fails and
// prints the actual JSON.
QJsonArray ReadExpected(QString const& name)
{
  QFile file(QStringLiteral(VDD_FIXTURES_DIR) + "/catalogue/" + name);
  file.open(QIODevice::ReadOnly);
  return QJsonDocument::fromJson(file.readAll()).array();
}

// Flattens a record into JSON with fixed keys, so that a whole record is compared in one check and
// printed when it differs. Numbers become doubles because QJsonValue stores them that way. For
// slot i, value(i) gives an empty label or option list when that list is shorter than the id list.
QJsonObject ToJson(CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const& record)
{
  QJsonArray slotArray;
  QStringList const& ids = record.GetDeviceSlotsIdList();
  for (int i = 0; i < ids.size(); ++i) {
    QJsonArray options;
    for (auto const& option : record.GetDeviceSlotOptionsList().value(i))
      options.append(QJsonObject{{"id", option.first}, {"label", option.second}});
    slotArray.append(QJsonObject{
        {"slot_id", ids.at(i)}, {"slot_label", record.GetDeviceSlotsLabelList().value(i)}, {"slot_options", options}});
  }
  return QJsonObject{{"dev", double(record.GetDev())},
                     {"device_id", record.GetDeviceId()},
                     {"device_label", record.GetDeviceLabel()},
                     {"folder_name", record.GetDeviceFolderName()},
                     {"index", double(record.GetIndex())},
                     {"platform_id", record.GetPlatformId()},
                     {"slots", slotArray},
                     {"tooltip", record.GetTooltip()},
                     {"version", record.GetVersion()}};
}

class DevicesCatalogue : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // SetUp copies the fixture into a fresh installation and scans it once for each test, so no
    // test sees another test's changes.
    ASSERT_TRUE(install.copyFixture("catalogue/Devices", "Devices"));
    catalogue.InitDevicesInformations(install.install() + "/Devices");
  }

  TempInstall install;
  TraceCapture traces;
  CLASS_SIMULATOR_DEVICES_MANAGER catalogue;
};

} // namespace

TEST_F(DevicesCatalogue, ScanKeepsAcceptedDescriptorsInNameOrderIgnoringCase)
{
  QJsonArray actual;
  for (auto const& record : catalogue.GetDevicesInfoList()) {
    actual.append(ToJson(record));
    EXPECT_EQ(record.GetDeviceFolderPath(), install.install() + "/Devices/" + record.GetDeviceFolderName());
    // The three slot lists stay parallel.
    EXPECT_EQ(record.GetDeviceSlotsLabelList().size(), record.GetDeviceSlotsIdList().size());
    EXPECT_EQ(record.GetDeviceSlotOptionsList().size(), record.GetDeviceSlotsIdList().size());
  }
  // The expected file fixes the order, with names sorted ignoring case. A mismatch prints the
  // whole actual array.
  EXPECT_EQ(actual, ReadExpected("expected_devices.json")) << QJsonDocument(actual).toJson().toStdString();
}

TEST_F(DevicesCatalogue, EveryRejectedFolderIsTracedAndSkipped)
{
  QString const devices = install.install() + "/Devices/";
  for (char const* folder : {"reject_empty_file", "reject_empty_option", "reject_empty_slot", "reject_number_element",
                             "reject_number_slot_id", "reject_option_without_label"}) {
    SCOPED_TRACE(folder);
    QString const file = devices + folder + "/DeviceDescriptor.json";
    EXPECT_TRUE(traces.hasError("Error: Failed to parse file " + file));
    EXPECT_TRUE(traces.hasError("Cannot parse " + file));
  }
  EXPECT_TRUE(traces.hasError("Cannot parse " + devices + "no_descriptor/DeviceDescriptor.json"));
  // The 13 traces are two for each of the six malformed descriptors plus one for the folder with
  // no descriptor.
  EXPECT_EQ(traces.errors().size(), 13) << traces.errors().join("\n").toStdString();
}

TEST_F(DevicesCatalogue, DeviceLookupComparesAllThreeTextsExactly)
{
  struct Case {
    char const* label;
    QString deviceId, platformId, version;
    QString folderName; // empty: no match
  };
  // The ids, platform and version must all match exactly, letter case included. A file that is not
  // JSON gives a record with all three texts empty, so empty texts find it.
  Case const cases[] = {
      {"two folders with the same ids: first in scan order", "DEV_A", "Tarnivox", "1.0", "Alpha_Card"},
      {"device id case differs", "dev_a", "Tarnivox", "1.0", ""},
      {"other platform", "DEV_A", "QEL_Switcher", "1.0", ""},
      {"other version", "DEV_B", "QEL_Switcher", "1.0", ""},
      {"not JSON: all texts empty", "", "", "", "echo_not_json"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(catalogue.GetInformationAboutDevice(c.deviceId, c.platformId, c.version).GetDeviceFolderName(),
              c.folderName);
  }
  auto const none = catalogue.GetInformationAboutDevice("nothing", "", "");
  // A failed lookup returns a default-constructed record, compared field by field through ToJson.
  EXPECT_EQ(ToJson(none), ToJson(CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS()));
  EXPECT_TRUE(none.GetDeviceFolderPath().isEmpty());
}

TEST_F(DevicesCatalogue, SlotAndOptionLookupsOnARecord)
{
  auto const delta = catalogue.GetInformationAboutDevice("DEV_D", "Tarnivox", "1.0");
  ASSERT_EQ(delta.GetDeviceFolderName(), "delta_shared_slot");
  struct Case {
    char const* label;
    QString slotId, optionId;
    QString slotLabel, optionLabel;
    bool slotExists, optionExists;
  };
  // The record has slot S twice. Label lookups take the first S, while option lookups also find
  // options that only the second S has.
  Case const cases[] = {
      {"repeated slot: its label is the first slot's", "S", "A", "First S", "Option A", true, true},
      {"repeated slot: an option only the second slot has", "S", "B", "First S", "Option B", true, true},
      {"empty slot id is a slot like any other", "", "A", "Unnamed slot", "", true, false},
      {"slot id letter case differs", "s", "A", "", "", false, false},
      {"unknown option", "S", "C", "First S", "", true, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(delta.GetSlotLabel(c.slotId), c.slotLabel);
    EXPECT_EQ(delta.GetOptionLabel(c.slotId, c.optionId), c.optionLabel);
    EXPECT_EQ(delta.IsSlotIdExist(c.slotId), c.slotExists);
    EXPECT_EQ(delta.IsOptionIdExist(c.slotId, c.optionId), c.optionExists);
  }
}

TEST(DevicesCatalogueRecord, LookupsSurviveListsOfDifferentLengths)
{
  // The setters do not keep the lists parallel; a lookup must not read past one of them.
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS record;
  record.SetDeviceSlotsIdList({"S1", "S2"});
  record.SetDeviceSlotsLabelList({"One"});
  record.SetDeviceSlotOptionsList({{{"A", "Option A"}}});
  // S2 is at index 1, but the label list has only one entry, so its label reads as empty.
  EXPECT_EQ(record.GetSlotLabel("S2"), "");
  EXPECT_EQ(record.GetOptionLabel("S2", "A"), "");
  EXPECT_TRUE(record.IsSlotIdExist("S2"));
  EXPECT_FALSE(record.IsOptionIdExist("S2", "A"));
  EXPECT_EQ(record.GetOptionLabel("S1", "A"), "Option A");
}

TEST(DevicesCatalogueEmpty, MissingFolderTracesOnce)
{
  TempInstall install;
  TraceCapture traces;
  CLASS_SIMULATOR_DEVICES_MANAGER catalogue;
  catalogue.InitDevicesInformations(install.install() + "/Nothing");
  EXPECT_TRUE(catalogue.GetDevicesInfoList().isEmpty());
  ASSERT_EQ(traces.errors().size(), 1);
  EXPECT_TRUE(traces.hasError("Folder " + install.install() + "/Nothing doesn't exists."));
}

TEST(DevicesCatalogueEmpty, PathsAreBuiltFromTheInstallationVariableAsGiven)
{
  TempInstall install;
  ASSERT_TRUE(install.copyFixture("catalogue/Devices", "Devices"));
  // The variable is set with a trailing slash. The record path keeps the doubled slash, as the
  // check below expects.
  qputenv("kyVARUDUDUDU", (install.install() + "/").toLocal8Bit());
  CLASS_SIMULATOR_DEVICES_MANAGER catalogue;
  catalogue.InitDevicesInformations(install.install() + "/Devices");
  ASSERT_FALSE(catalogue.GetDevicesInfoList().isEmpty());
  EXPECT_EQ(catalogue.GetDevicesInfoList().first().GetDeviceFolderPath(), install.install() + "//Devices/Alpha_Card");
}
