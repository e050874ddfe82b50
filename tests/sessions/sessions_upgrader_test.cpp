// The upgrader's rewrite of a session's information file for another device folder, its
// import of the saved values and its "xVER_UPDATER" write.

#include "sessions/saved_values_fixture.h"
#include "sessions/sessions_upgrader_manager.h"

#include "support/file_size_cap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

using Upgrader = CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER;
using DeviceFolder = CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS;

// A target device folder: slot ids in order, each with the option ids it offers.
DeviceFolder Folder(QString const& platformId, QList<QPair<QString, QStringList>> const& slotOptions)
{
  DeviceFolder folder;
  // Device id and version are fixed here, so every upgraded record shows DEV_NEW and 3.0.
  folder.SetDeviceId("DEV_NEW");
  folder.SetPlatformId(platformId);
  folder.SetVersion("3.0");
  QStringList slotIds;
  QList<QList<DeviceFolder::_OPTION_INFO>> options;
  for (auto const& slot : slotOptions) {
    slotIds.append(slot.first);
    QList<DeviceFolder::_OPTION_INFO> offered;
    for (QString const& option : slot.second)
      offered.append({option, option + " label"});
    // The option lists run parallel to slotIds: options.at(i) holds the options of slotIds.at(i).
    options.append(offered);
  }
  folder.SetDeviceSlotsIdList(slotIds);
  folder.SetDeviceSlotsLabelList(slotIds);
  folder.SetDeviceSlotOptionsList(options);
  return folder;
}

QJsonObject SessionFile(QStringList const& slotIds, QStringList const& optionIds)
{
  // The "unknown" member is no part of the session record, so tests can check that members the
  // upgrader does not replace survive.
  return QJsonObject{{"name", "Old"},
                     {"device_id", "DEV_OLD"},
                     {"platform_id", "PLATFORM_OLD"},
                     {"version", "2.0"},
                     {"lastModified", "2024-02-01T00:00:00Z"},
                     {"creationDate", "2024-01-01T00:00:00Z"},
                     {"unknown", 7},
                     {"slot_id_array", QJsonArray::fromStringList(slotIds)},
                     {"options_id_array", QJsonArray::fromStringList(optionIds)}};
}

// A non-array value gives an empty list and each non-string element gives an empty string, as
// QJsonValue converts them.
QStringList Texts(QJsonValue const& value)
{
  QStringList texts;
  for (QJsonValue const element : value.toArray())
    texts.append(element.toString());
  return texts;
}

// Works on the fixture's Studio A folder, so each upgrade rewrites its copied information file.
class SessionUpgrade : public SessionStore
{
protected:
  QString folder() const { return sessionFolder("Studio A"); }
  QString file() const { return informationFile("Studio A"); }
  QJsonObject Written() const { return QJsonDocument::fromJson(ReadFile(file())).object(); }

  Upgrader upgrader;
};

TEST_F(SessionUpgrade, SlotsComeFromTheFolderAndOptionsArePairedByPosition)
{
  QList<QPair<QString, QStringList>> const threeSlots{{"slot1", {"opt1"}}, {"slot2", {"other"}}, {"slot3", {"opt3"}}};
  struct Row {
    char const* name;
    QString platformId;
    QList<QPair<QString, QStringList>> folderSlots;
    QStringList sessionSlots;
    QStringList sessionOptions;
    QStringList expectedSlots;
    QStringList expectedOptions;
  };
  // The rows expect the folder's slots in the folder's order. At position i, the session's option
  // i is kept when the session's slot i exists in the folder and offers that option, and it lands
  // at the folder's position i whatever slot stands there. Otherwise the platform default fills
  // in: "none" for Tarnivox and QEL, empty for any other. Example: in "slot unknown to the
  // folder", slotX gives none at position 0, slot3's opt3 lands on slot2 at position 1, and slot3
  // at position 2 gets none.
  Row const rows[] = {
      {"Tarnivox default",
       "Tarnivox",
       threeSlots,
       {"slot1", "slot2"},
       {"opt1", "opt2"},
       {"slot1", "slot2", "slot3"},
       {"opt1", "none", "none"}},
      {"QEL default",
       "QEL",
       threeSlots,
       {"slot1", "slot2"},
       {"opt1", "opt2"},
       {"slot1", "slot2", "slot3"},
       {"opt1", "none", "none"}},
      {"other platforms default to empty",
       "Switcher",
       threeSlots,
       {"slot1", "slot2"},
       {"opt1", "opt2"},
       {"slot1", "slot2", "slot3"},
       {"opt1", "", ""}},
      {"platform ids compare exactly",
       "tarnivox",
       threeSlots,
       {"slot1"},
       {"gone"},
       {"slot1", "slot2", "slot3"},
       {"", "", ""}},
      {"session without slots", "Tarnivox", threeSlots, {}, {}, {"slot1", "slot2", "slot3"}, {"none", "none", "none"}},
      {"more session slots than folder slots",
       "Switcher",
       {{"slot1", {"opt1"}}},
       {"slot1", "slot2", "slot3"},
       {"opt1", "opt2", "opt3"},
       {"slot1"},
       {"opt1"}},
      {"folder lists its slots in another order",
       "Switcher",
       {{"slot2", {"opt2"}}, {"slot1", {"opt1"}}},
       {"slot1", "slot2"},
       {"opt1", "opt2"},
       {"slot2", "slot1"},
       {"opt1", "opt2"}},
      {"slot unknown to the folder",
       "QEL",
       threeSlots,
       {"slotX", "slot3"},
       {"opt1", "opt3"},
       {"slot1", "slot2", "slot3"},
       {"none", "opt3", "none"}},
      {"session slot without an option",
       "Switcher",
       threeSlots,
       {"slot1", "slot3"},
       {"opt1"},
       {"slot1", "slot2", "slot3"},
       {"opt1", "", ""}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row writes the file from scratch, so no row sees the upgrade of the one before.
    ASSERT_TRUE(WriteFile(file(), QJsonDocument(SessionFile(row.sessionSlots, row.sessionOptions)).toJson()));
    SessionInformation record;
    // The first argument becomes the session's name in both the file and the record.
    ASSERT_TRUE(upgrader.UpgradeSessionInformationFile("Studio A_1", folder(), Folder(row.platformId, row.folderSlots),
                                                       record));
    QJsonObject const written = Written();
    EXPECT_EQ(Texts(written.value("slot_id_array")), row.expectedSlots);
    EXPECT_EQ(Texts(written.value("options_id_array")), row.expectedOptions);
    // The returned record carries the same slot and option lists as the file.
    EXPECT_EQ(record.slotIds, row.expectedSlots);
    EXPECT_EQ(record.optionIds, row.expectedOptions);
  }
}

TEST_F(SessionUpgrade, OnlyVersionNameSlotsAndOptionsChangeInTheFile)
{
  ASSERT_TRUE(WriteFile(file(), QJsonDocument(SessionFile({"slot1"}, {"opt1"})).toJson()));
  SessionInformation record;
  ASSERT_TRUE(upgrader.UpgradeSessionInformationFile("Studio A_1700000000", folder(),
                                                     Folder("Switcher", {{"slot1", {"opt1"}}}), record));
  QJsonObject expected = SessionFile({"slot1"}, {"opt1"});
  expected["version"] = "3.0";
  expected["name"] = "Studio A_1700000000";
  EXPECT_EQ(Written(), expected);
  // Indented, members in key order, as every information file is written.
  EXPECT_EQ(ReadFile(file()), QJsonDocument(expected).toJson(QJsonDocument::Indented));
  // The record takes its device and platform ids from the target folder, while the file keeps the
  // old device_id and platform_id, so record and file differ there.
  EXPECT_EQ(record, (SessionInformation{"Studio A_1700000000", "DEV_NEW", "Switcher", "3.0", "2024-02-01T00:00:00Z",
                                        "2024-01-01T00:00:00Z", QStringList{"slot1"}, QStringList{"opt1"}}));
}

TEST_F(SessionUpgrade, FileThatIsNotJsonKeepsOnlyTheReplacedKeys)
{
  ASSERT_TRUE(WriteFile(file(), "not json"));
  SessionInformation record;
  // Content that is not JSON counts as an empty object: the upgrade still succeeds and writes only
  // the four replaced keys.
  ASSERT_TRUE(upgrader.UpgradeSessionInformationFile("New", folder(), Folder("QEL", {{"slot1", {}}}), record));
  EXPECT_EQ(Written(), (QJsonObject{{"name", "New"},
                                    {"version", "3.0"},
                                    {"slot_id_array", QJsonArray{"slot1"}},
                                    {"options_id_array", QJsonArray{"none"}}}));
}

TEST_F(SessionUpgrade, FailuresLeaveTheFileAsItWas)
{
  SessionInformation record;
  QString const missing = sessionFolder("no_info");
  // A folder without an information file fails before anything is written, and no file is created
  // there.
  EXPECT_FALSE(upgrader.UpgradeSessionInformationFile("x", missing, Folder("QEL", {}), record));
  EXPECT_TRUE(traces.hasError("Error: File " + missing + "/SessionInformationsFile.jsondoesn't exit"));
  EXPECT_FALSE(QFileInfo::exists(missing + "/SessionInformationsFile.json"));

  // A disk that fills up while the new file is written.
  QByteArray const before = ReadFile(file());
  traces.clear();
  {
    // The cap is half the size of the current file, so a rewrite of similar length cannot be
    // completed.
    FileSizeCap const cap(before.size() / 2);
    ASSERT_TRUE(cap.active());
    EXPECT_FALSE(upgrader.UpgradeSessionInformationFile("Studio A_1", folder(),
                                                        Folder("QEL", {{"slot1", {}}, {"slot2", {}}}), record));
  }
  // Byte-for-byte equality after the failed write: none of the partial content reached the
  // original file.
  EXPECT_EQ(ReadFile(file()), before);
  EXPECT_TRUE(traces.hasError("Error: File " + file() + "doesn't exit"));
  // Even on failure the record already carries the new name.
  EXPECT_EQ(record.name, "Studio A_1");

  // A session folder that is a link: the file it leads to is not rewritten.
  QString const link = sessionFolder("Linked");
  ASSERT_TRUE(QFile::link(folder(), link));
  traces.clear();
  EXPECT_FALSE(upgrader.UpgradeSessionInformationFile("Linked", link, Folder("QEL", {}), record));
  // The refusal is traced with the link's own path, not the folder it leads to.
  EXPECT_TRUE(traces.hasError("The folder " + link + " is a link: nothing is read or written through it"));
  EXPECT_EQ(ReadFile(file()), before);
}

TEST(SessionUpgrader, DefaultOptionDependsOnThePlatformOnly)
{
  Upgrader const upgrader;
  EXPECT_EQ(upgrader.GetDefaultOptionId("Tarnivox"), "none");
  EXPECT_EQ(upgrader.GetDefaultOptionId("QEL"), "none");
  // Matching is exact and case-sensitive: the empty id, a compound id that contains QEL and a
  // lowercase id all get the empty default.
  for (char const* other : {"", "QEL_Switcher", "tarnivox", "Switcher"})
    EXPECT_EQ(upgrader.GetDefaultOptionId(other), "") << other;
}

TEST(SessionUpgrader, ValuesThatCannotAllBeImportedAreTraced)
{
  TraceCapture traces;
  Upgrader upgrader;
  LoadedModel model;
  ASSERT_TRUE(model.Load());
  EXPECT_FALSE(upgrader.UpgradeVariableSession("/nonexistent", CLASS_IMPORT_VARIABLES(&model.manager)));
  EXPECT_TRUE(traces.hasError("The saved values of /nonexistent/Conf/Conf.json were not all carried over to the "
                              "upgraded device"));
}

TEST(SessionUpgrader, VerUpdaterTextGoesIntoEveryItem)
{
  TraceCapture traces;
  Upgrader upgrader;
  // Removed with its contents when the test ends.
  QTemporaryDir folder;
  QByteArray variables = ReadFile(SavedValuesFixture("device/GENERIC_VAR.json"));
  // Turns the NAME text variable of the fixture description into xVER_UPDATER indexed by
  // INPUT_LAYER, and the assertion below checks that it then has more than one item.
  variables.replace("\"VarName\": \"NAME\", \"VarGroup\": \"TEXT\"",
                    "\"VarName\": \"xVER_UPDATER\", \"IndexNameRef\": \"INPUT_LAYER\", \"VarGroup\": \"TEXT\"");
  ASSERT_TRUE(WriteFile(folder.path() + "/GENERIC_VAR.json", variables));
  LoadedModel model;
  ASSERT_TRUE(model.Load(folder.path() + "/GENERIC_VAR.json"));
  CLASS_VARS* const version = model.Var("xVER_UPDATER");
  ASSERT_NE(version, nullptr);
  ASSERT_GT(version->GetItemCount(), 1u);

  upgrader.UpdaterVerUpdaterVariableValue(model.manager.GetVariablesContainer(), "02.01.00");
  // Every linear item, read through the initial source, must hold the version text.
  for (unsigned int i = 0; i < version->GetItemCount(); ++i)
    EXPECT_EQ(version->LinearGet(SRC_INIT_REF, i, QString()).toString(), "02.01.00") << i;

  LoadedModel plain;
  ASSERT_TRUE(plain.Load());
  upgrader.UpdaterVerUpdaterVariableValue(plain.manager.GetVariablesContainer(), "02.01.00");
  // The plain description has no such variable, and the trace names it without the leading x.
  EXPECT_TRUE(traces.hasError("Can not find \"VER_UPDATER\" variable during session upgrade."));
}

} // namespace
