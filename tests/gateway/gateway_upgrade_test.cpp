// "simu_upgrader" through the gateway: a copy of the session is moved to the next version
// of its device (information file, saved values), and every failure leaves no copy.

#include "gateway/gateway_test_support.h"
#include "sessions/session_store_fixture.h"
#include "support/file_size_cap.h"
#include "support/trace_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{

// Collects the elements of a JSON array as text; an element that is not a string becomes an empty
// string.
QStringList Texts(QJsonValue const& value)
{
  QStringList texts;
  for (QJsonValue const element : value.toArray())
    texts.append(element.toString());
  return texts;
}

// Names of the sessions in a "simu_sessions" message, kept in the message's order.
QStringList SessionNames(QJsonObject const& sessionsMessage)
{
  QStringList names;
  for (QJsonValue const session : sessionsMessage.value("sessions").toArray())
    names.append(session.toObject().value("name").toString());
  return names;
}

// Adds a device fixture with a 2_1 platform to the gateway fixture, and captures traces so that
// failing assertions can print the errors.
class GatewayUpgrade : public GatewayFixture
{
protected:
  void SetUp() override
  {
    GatewayFixture::SetUp();
    // Version 2.1 of the device and of its platform, with the platform's files of 2.0.
    ASSERT_TRUE(install.copyFixture("upgrade/kyVARUDUDUDU"));
    // The copies give platform 2_1 the Lua, Triggers and Variables folders it needs; tests then
    // edit or delete these copies to change how the new device loads.
    for (char const* folder : {"Lua", "Triggers", "Variables"})
      ASSERT_TRUE(CopyTreeForTest(Platform("2") + "/" + folder, Platform("2_1") + "/" + folder));
  }
  QString Platform(QString const& version) const { return install.install() + "/Platforms/Switcher_" + version; }

  // The upgrade request; the timeline of its replies.
  QStringList Upgrade(QString const& name, QString const& version)
  {
    // Sent as compact JSON; three messages are awaited, the two simu_upgrader replies and the
    // refreshed sessions list.
    return Exchange(QJsonDocument(QJsonObject{{"id", "simu_upgrader"}, {"name", name}, {"upgraderTo", version}})
                        .toJson(QJsonDocument::Compact),
                    3);
  }
  // The session's information file, parsed; a missing or unreadable file gives an empty object.
  QJsonObject Information(QString const& session) const
  {
    return QJsonDocument::fromJson(SessionFile(session)).object();
  }

  TraceCapture traces;
};

TEST_F(GatewayUpgrade, CopyMovesToTheNewVersionAndTheSourceStays)
{
  StartGateway();
  QMap<QString, QByteArray> const source = TreeSnapshot(Sessions() + "/Stored");
  // before and after bracket the request in epoch seconds; the copy is named source, "_", and a
  // seconds stamp that must fall between them.
  qint64 const before = QDateTime::currentSecsSinceEpoch();
  ASSERT_EQ(Upgrade("Stored", "2.1"), QStringList({"simu_upgrader", "simu_upgrader", "simu_sessions"}))
      << traces.errors().join('\n').toStdString();
  qint64 const after = QDateTime::currentSecsSinceEpoch();

  // The first reply announces the work: empty name, state and status false.
  EXPECT_EQ(client.At(0), QJsonObject({{"id", "simu_upgrader"}, {"name", ""}, {"state", false}, {"status", false}}));
  QString const copy = client.At(1).value("name").toString();
  ASSERT_TRUE(copy.startsWith("Stored_")) << copy.toStdString();
  // mid(7) skips "Stored_", which is 7 characters, so "Stored_123" gives 123.
  qint64 const stamp = copy.mid(7).toLongLong();
  EXPECT_TRUE(stamp >= before && stamp <= after) << copy.toStdString();
  EXPECT_EQ(client.At(1).value("state"), QJsonValue(true));
  EXPECT_EQ(client.At(1).value("status"), QJsonValue(true)) << traces.errors().join('\n').toStdString();
  // The refreshed list holds the fixture's three sessions followed by the new copy.
  EXPECT_EQ(SessionNames(client.At(2)), QStringList({"Broken", "Orphan", "Stored", copy}));

  QJsonObject const information = Information(copy);
  EXPECT_EQ(information.value("name").toString(), copy);
  EXPECT_EQ(information.value("version").toString(), "2.1");
  EXPECT_EQ(information.value("device_id").toString(), "SW_MINI");
  EXPECT_EQ(information.value("creationDate").toString(), "2024-01-01T00:00:00Z");
  // creationDate is carried over from the source, while lastModified must change.
  EXPECT_NE(information.value("lastModified").toString(), "2024-02-01T00:00:00Z");
  // The input card is still offered, the output card no longer; the new slot has none.
  EXPECT_EQ(Texts(information.value("slot_id_array")), QStringList({"SLOT_IN", "SLOT_OUT", "SLOT_AUX"}));
  EXPECT_EQ(Texts(information.value("options_id_array")), QStringList({"OPT_HDMI", "", ""}));
  // The saved volume went through the new device's model and was saved again.
  QJsonArray const saved =
      QJsonDocument::fromJson(ReadFile(Sessions() + "/" + copy + "/Conf/Conf.json")).object().value("").toArray();
  // Conf.json keeps its item list under the empty key; each item has a Name and an ItemObj.Values
  // array.
  QJsonArray volume;
  QStringList names;
  for (QJsonValue const element : saved) {
    names.append(element.toObject().value("Name").toString());
    if (names.last() == "VOL")
      volume = element.toObject().value("ItemObj").toObject().value("Values").toArray();
  }
  EXPECT_EQ(volume, QJsonArray{25});
  // Written from the new device's model: its creation script set READY.
  EXPECT_TRUE(names.contains("READY")) << names.join(' ').toStdString();

  // The source tree is unchanged byte for byte, no simulation runs and no session is left open
  // after the upgrade.
  EXPECT_EQ(TreeSnapshot(Sessions() + "/Stored"), source);
  EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
  EXPECT_EQ(gateway->GetSessionsManager()->GetSessionName(), "");

  // A second upgrade in the same second names another copy.
  ASSERT_EQ(Upgrade("Stored", "2.1"), QStringList({"simu_upgrader", "simu_upgrader", "simu_sessions"}));
  // A second upgrade within the same second must choose a different name and leave the first
  // copy's file intact.
  QString const second = client.At(1).value("name").toString();
  EXPECT_NE(second, copy);
  EXPECT_EQ(client.At(1).value("status"), QJsonValue(true));
  EXPECT_EQ(Information(copy).value("name").toString(), copy);
}

TEST_F(GatewayUpgrade, RevisionChangeStopsTheValuesButNotTheUpgrade)
{
  // Adds "REV": 1 to VOL in the new platform's variables so that its revision differs from the
  // saved one; the saved value is then refused with an error trace, but the upgrade still reports
  // success.
  QString const variables = Platform("2_1") + "/Variables/GENERIC_VAR.json";
  QByteArray text = ReadFile(variables);
  ASSERT_TRUE(text.contains("\"VarName\": \"VOL\","));
  text.replace("\"VarName\": \"VOL\",", "\"VarName\": \"VOL\", \"REV\": 1,");
  ASSERT_TRUE(WriteFile(variables, text));
  StartGateway();
  Upgrade("Stored", "2.1");
  EXPECT_EQ(client.At(1).value("status"), QJsonValue(true));
  EXPECT_TRUE(traces.hasError("We have not the same revision for VOL"));
  EXPECT_TRUE(traces.errors().join('\n').contains("were not all carried over to the upgraded device"));
}

TEST_F(GatewayUpgrade, FailedUpgradeLeavesNoCopy)
{
  struct Row {
    char const* name;
    QString session;
    QString version;
    std::function<void()> breakIt;
    char const* trace;
  };
  // An empty trace string matches any error text, because contains("") is true; a removed file
  // stays removed for the rows after it.
  Row const rows[] = {
      {"version not in the catalogue", "Stored", "9.9", [] {}, "in version 9.9 with its platform"},
      {"device of the new version cannot be loaded", "Stored", "2.1",
       [this] { QFile::remove(Platform("2_1") + "/Variables/GENERIC_VAR.json"); }, ""},
      {"session name refused", "../Stored", "2.1", [] {}, "Refused session name"},
      {"session that does not exist", "Missing", "2.1", [] {}, "Error during the copy of Missing"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // The gateway is destroyed before the breaking step and rebuilt after it, so the new instance
    // reads the broken files; traces are cleared after the restart so only this row's errors
    // count.
    gateway.reset();
    row.breakIt();
    StartGateway();
    traces.clear();
    QMap<QString, QByteArray> const before = TreeSnapshot(Sessions());
    ASSERT_EQ(Upgrade(row.session, row.version), QStringList({"simu_upgrader", "simu_upgrader", "simu_sessions"}));
    // Even a failed upgrade names a copy: the requested name plus "_", for example "../Stored_..."
    // for the refused name.
    EXPECT_TRUE(client.At(1).value("name").toString().startsWith(row.session + "_"));
    EXPECT_EQ(client.At(1).value("status"), QJsonValue(false));
    // A snapshot of the whole Sessions folder shows that no full or partial copy remains.
    EXPECT_EQ(TreeSnapshot(Sessions()), before);
    EXPECT_TRUE(traces.errors().join('\n').contains(row.trace)) << traces.errors().join('\n').toStdString();
    EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
  }
}

TEST_F(GatewayUpgrade, InformationFileThatCannotBeRewrittenLeavesNoCopy)
{
  StartGateway();
  QMap<QString, QByteArray> const before = TreeSnapshot(Sessions());
  // Room for the copy of the small session "Broken", not for its file with three slots.
  qint64 const size = QFileInfo(Sessions() + "/Broken/SessionInformationsFile.json").size();
  {
    // The cap covers only this block, so the snapshot and reads after it run without it.
    FileSizeCap const cap(size + 40);
    ASSERT_TRUE(cap.active());
    Upgrade("Broken", "2.1");
  }
  EXPECT_EQ(client.At(1).value("status"), QJsonValue(false));
  EXPECT_TRUE(traces.errors().join('\n').contains("doesn't exit")) << traces.errors().join('\n').toStdString();
  EXPECT_EQ(TreeSnapshot(Sessions()), before);
}

} // namespace
