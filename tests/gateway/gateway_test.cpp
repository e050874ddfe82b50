// The gateway's dispatch and every request that starts no simulation, driven by a real
// WebSocket client.

#include "gateway/gateway_test_support.h"
#include "support/trace_capture.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QSettings>

namespace
{

// Converts a JSON array to strings; a non-string element becomes an empty string, and a value that
// is not an array yields an empty list.
QStringList Strings(QJsonValue const& value)
{
  QStringList list;
  for (QJsonValue const& element : value.toArray())
    list.append(element.toString());
  return list;
}

// Session names taken from the "sessions" array of a simu_sessions reply, in the reply's order.
QStringList SessionNames(QJsonObject const& sessionsMessage)
{
  QStringList names;
  for (QJsonValue const& session : sessionsMessage.value("sessions").toArray())
    names.append(session.toObject().value("name").toString());
  return names;
}

using Gateway = GatewayFixture;

TEST_F(Gateway, AnswersCatalogueVersionAndAddressRequests)
{
  StartGateway();
  ASSERT_EQ(Exchange(R"({"id":"simu_devices"})", 1), QStringList{"simu_devices"});
  // Checks the catalogue's first device only.
  QJsonObject const device = client.At(0).value("devices").toArray().at(0).toObject();
  EXPECT_EQ(device.value("device_id").toString(), "SW_MINI");
  EXPECT_EQ(device.value("platform_label").toString(), "Switcher series");

  ASSERT_EQ(Exchange(R"({"id":"simu_platforms"})", 1), QStringList{"simu_platforms"});
  QJsonArray const platforms = client.At(0).value("platforms").toArray();
  ASSERT_EQ(platforms.size(), 1);
  // The whole platform object is compared, so a missing or extra key fails.
  EXPECT_EQ(platforms.at(0).toObject(), QJsonObject({{"platform_id", "Switcher"},
                                                     {"platform_label", "Switcher series"},
                                                     {"tooltip", "Switchers, second generation"},
                                                     {"version", "2.0"}}));

  ASSERT_EQ(Exchange(R"({"id":"simu_version"})", 1), QStringList{"simu_version"});
  EXPECT_EQ(client.At(0).value("version").toString(), "2.0.1");

  QStringList expected;
  for (QNetworkInterface const& networkInterface : QNetworkInterface::allInterfaces())
    for (QNetworkAddressEntry const& entry : networkInterface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip() != QHostAddress::LocalHost)
        expected.append(entry.ip().toString());
  ASSERT_EQ(Exchange(R"({"id":"simu_addr"})", 1), QStringList{"simu_addr"});
  EXPECT_EQ(Strings(client.At(0).value("addresses")), expected);
}

TEST_F(Gateway, VersionComesFromVersionIni)
{
  struct Row {
    char const* name;
    QByteArray content; // empty: no file
    QString expected;
  };
  // Three cases: with no file the version is "XX.XX.XX"; a file without the key gives an empty
  // string; with the key, its value.
  Row const rows[] = {
      {"no file", "", "XX.XX.XX"}, {"no key", "other=1\n", ""}, {"key", "version=02.05.00\n", "02.05.00"}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Destroying the gateway first makes the next StartGateway read version.ini afresh for each
    // row.
    gateway.reset();
    QFile::remove(install.install() + "/version.ini");
    // Empty content means that no file is written at all, which is the "no file" case.
    if (!row.content.isEmpty())
      WriteProgramFile("version.ini", row.content);
    StartGateway();
    Exchange(R"({"id":"simu_version"})", 1);
    EXPECT_EQ(client.First("simu_version").value("version").toString(), row.expected);
  }
}

TEST_F(Gateway, IgnoresWhatIsNotAKnownCommandAndGoesOnAnswering)
{
  StartGateway();
  // Each of these must get no reply: not JSON, a JSON non-object, an empty object, an id that is a
  // number or null, an id in the wrong case, an unknown id, a truncated object, an unknown action,
  // and bytes that are not valid UTF-8.
  char const* const ignored[] = {
      "not json at all",
      "[1, 2, 3]",
      "{}",
      R"({"id": 5})",
      R"({"id": null})",
      R"({"id":"SIMU_STATE"})",
      R"({"id":"simu_nothing"})",
      R"({"id":"simu_state")", // cut short
      R"({"id":"simu_sessions","name":"Stored","action":"unknown"})",
      "\x01\x02\xff\xfe",
  };
  for (char const* text : ignored) {
    SCOPED_TRACE(text);
    // Zero replies expected for each.
    EXPECT_TRUE(Exchange(text, 0).isEmpty());
  }
  // One mebibyte of 'x' sent without waiting; the state request after it must still be answered,
  // so a large junk frame does not end the session.
  client.Send(QByteArray(1 << 20, 'x'));
  EXPECT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 3"});
}

TEST_F(Gateway, StateWithoutSimulationReportsTheStoredRecord)
{
  StartGateway();
  ASSERT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 3"});
  // With no simulation started, the state carries an empty session name and no slots.
  EXPECT_EQ(client.At(0).value("session").toString(), "");
  EXPECT_TRUE(client.At(0).value("slot_id_array").toArray().isEmpty());
}

TEST_F(Gateway, BothClientsReceiveEveryReply)
{
  StartGateway();
  FrontEndClient second;
  // A second front-end client on the same port; a request from it is answered to both clients.
  ASSERT_TRUE(second.Connect(gateway->GetFrontEndListeningPort()));
  second.Send(R"({"id":"simu_version"})");
  ASSERT_TRUE(client.WaitForMessages(1));
  ASSERT_TRUE(second.WaitForMessages(1));
  // Both clients receive the same reply list.
  EXPECT_EQ(client.Texts(), second.Texts());
}

TEST_F(Gateway, SlowModeIsReportedOnlyWhenAskedAndStoredInSettings)
{
  StartGateway();
  struct Step {
    char const* command;
    QStringList replies;
    bool mode;
  };
  // A request without "slowPerformance" reports the mode; one with the member sets it and gets no
  // reply. true sets the mode, while "yes" and null both clear it.
  Step const steps[] = {
      {R"({"id":"simu_slowPerformance"})", {"simu_slowPerformance"}, false},
      {R"({"id":"simu_slowPerformance","slowPerformance":true})", {}, true},
      {R"({"id":"simu_slowPerformance"})", {"simu_slowPerformance"}, true},
      {R"({"id":"simu_slowPerformance","slowPerformance":"yes"})", {}, false},
      {R"({"id":"simu_slowPerformance","slowPerformance":true})", {}, true},
      {R"({"id":"simu_slowPerformance","slowPerformance":null})", {}, false},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(Exchange(step.command, step.replies.size()), step.replies);
    if (!step.replies.isEmpty()) {
      EXPECT_EQ(client.At(0).value("slowPerformance"), QJsonValue(step.mode));
    }
    // After each step the core's mode matches step.mode.
    EXPECT_EQ(gateway->GetCore()->GetSimulatorMustWorkForSlowPerformanceComputer(), step.mode);
    // settings.ini is read back after every step, so each change must already be stored.
    EXPECT_EQ(QSettings(install.install() + "/settings.ini", QSettings::IniFormat).value("slowPerformance").toBool(),
              step.mode);
  }
}

TEST_F(Gateway, SessionStateListsTheStoreWithLabels)
{
  StartGateway();
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1), QStringList{"simu_sessions"});
  QJsonObject const list = client.At(0);
  // Names come sorted; the fixture's store holds these three sessions.
  EXPECT_EQ(SessionNames(list), QStringList({"Broken", "Orphan", "Stored"}));
  EXPECT_EQ(list.value("sessions_number").toInt(), 3);
  // Index 2 is "Stored" in that sorted order.
  QJsonObject const stored = list.value("sessions").toArray().at(2).toObject();
  // Slot and option ids are turned into labels through the catalogue.
  EXPECT_EQ(Strings(stored.value("slot_label_array")), QStringList({"Input card", "Output card"}));
  EXPECT_EQ(Strings(stored.value("options_label_array")), QStringList({"HDMI card", "SDI card"}));
  QJsonObject const orphan = list.value("sessions").toArray().at(1).toObject();
  // Orphan's device gets no label from the catalogue, so its label is empty.
  EXPECT_EQ(orphan.value("device_label").toString(), "");
}

TEST_F(Gateway, CreateDuplicateRenameAndDelete)
{
  TraceCapture traces;
  StartGateway();
  // Create: the new session's file, and it becomes the store's launched session.
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Fresh","action":"create","device_id":"SW_MINI",
                         "platform_id":"Switcher","version":"2.0","lastModified":"2024-05-05T10:00:00Z",
                         "slot_id_array":["SLOT_IN", "SLOT_OUT"],"options_id_array":["OPT_SDI", 7]})",
                     1),
            QStringList{"simu_sessions"});
  // The new session appears in the sorted list that the create answers with.
  EXPECT_EQ(SessionNames(client.At(0)), QStringList({"Broken", "Fresh", "Orphan", "Stored"}));
  QJsonObject const fresh = FrontEndClient::Object(SessionFile("Fresh"));
  EXPECT_EQ(fresh.value("creationDate").toString(), "2024-05-05T10:00:00Z");
  // Both dates of the new file take the request's lastModified.
  EXPECT_EQ(fresh.value("lastModified").toString(), "2024-05-05T10:00:00Z");
  // The non-string element 7 in options_id_array is stored as an empty string.
  EXPECT_EQ(Strings(fresh.value("options_id_array")), QStringList({"OPT_SDI", ""}));
  Exchange(R"({"id":"simu_state"})", 1);
  // Create makes the new session the store's launched session.
  EXPECT_EQ(client.At(0).value("session").toString(), "Fresh");

  // Create over an existing name leaves that session's file alone.
  QByteArray const storedBefore = SessionFile("Stored");
  Exchange(R"({"id":"simu_sessions","name":"Stored","action":"create","device_id":"OTHER"})", 1);
  // Create over an existing name leaves that session's file byte for byte unchanged.
  EXPECT_EQ(SessionFile("Stored"), storedBefore);

  // Create without slots.
  Exchange(R"({"id":"simu_sessions","name":"Bare","action":"create","device_id":"SW_MINI"})", 1);
  EXPECT_TRUE(FrontEndClient::Object(SessionFile("Bare")).value("slot_id_array").toArray().isEmpty());

  // Duplicate: the copy names itself.
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Stored","action":"duplicate","new_session_name":"Copy"})", 1),
            QStringList{"simu_sessions"});
  // The duplicate rewrites "name" in the copy's information file and also copies Conf.json.
  EXPECT_EQ(FrontEndClient::Object(SessionFile("Copy")).value("name").toString(), "Copy");
  EXPECT_TRUE(QFileInfo::exists(Sessions() + "/Copy/Conf/Conf.json"));

  // Duplicate onto an existing session is refused, and the list still comes.
  traces.clear();
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Stored","action":"duplicate","new_session_name":"Broken"})", 1),
            QStringList{"simu_sessions"});
  // The trace text runs the two names together, and is matched exactly as written.
  EXPECT_TRUE(traces.hasError("Error during the copy of StoredinBroken"));
  // The refused duplicate left the target's own file unchanged.
  EXPECT_EQ(FrontEndClient::Object(SessionFile("Broken")).value("name").toString(), "Broken");

  // Rename: copy, then the source goes.
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Copy","action":"rename","new_session_name":"Moved"})", 1),
            QStringList{"simu_sessions"});
  // A rename copies the folder, then removes the source.
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/Copy"));
  EXPECT_EQ(FrontEndClient::Object(SessionFile("Moved")).value("name").toString(), "Moved");

  // Rename onto an existing session keeps the source.
  Exchange(R"({"id":"simu_sessions","name":"Moved","action":"rename","new_session_name":"Stored"})", 1);
  // A refused rename keeps the source, and the target's file stays as it was.
  EXPECT_TRUE(QFileInfo::exists(Sessions() + "/Moved"));
  EXPECT_EQ(SessionFile("Stored"), storedBefore);

  // Delete, also of a session that does not exist.
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Moved","action":"delete"})", 1), QStringList{"simu_sessions"});
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/Moved"));
  // Deleting a missing session still answers with the session list.
  ASSERT_EQ(Exchange(R"({"id":"simu_sessions","name":"Nowhere","action":"delete"})", 1), QStringList{"simu_sessions"});
}

TEST_F(Gateway, InvalidNewNamesGetNoReply)
{
  TraceCapture traces;
  StartGateway();
  for (char const* action : {"duplicate", "rename"}) {
    SCOPED_TRACE(action);
    // New names that are not strings (a number, null, an array) and, below, a missing new name are
    // rejected without any reply.
    for (char const* newName : {R"(5)", R"(null)", R"(["A"])"}) {
      QByteArray const command = QByteArray(R"({"id":"simu_sessions","name":"Stored","action":")") + action +
                                 R"(","new_session_name":)" + newName + "}";
      EXPECT_TRUE(Exchange(command, 0).isEmpty());
    }
    QByteArray const missing = QByteArray(R"({"id":"simu_sessions","name":"Stored","action":")") + action + "\"}";
    EXPECT_TRUE(Exchange(missing, 0).isEmpty());
    // Each action leaves a trace naming it.
    EXPECT_TRUE(traces.hasError(QString("The \"%1\" request has invalid parameters").arg(action)));
  }
  // Still exactly the fixture's three session folders.
  EXPECT_EQ(QDir(Sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(Gateway, UnsafeSessionNamesAreRefusedBeforeAnythingIsTouched)
{
  TraceCapture traces;
  // A folder beside the sessions, under resources, which "../Victim" would reach.
  QDir(install.partition()).mkpath("resources/Victim");
  StartGateway();
  struct Row {
    char const* name;
    QByteArray command;
  };
  // Names that escape the sessions folder or are empty, "..", option-like, hidden, hold a slash, a
  // C1 control (U+0085), a bidirectional override (U+202E), a zero-width joiner (U+200D), or 201
  // bytes.
  Row const rows[] = {
      {"delete parent", R"({"id":"simu_sessions","name":"../Victim","action":"delete"})"},
      {"delete everything", R"({"id":"simu_sessions","name":"","action":"delete"})"},
      {"delete dot-dot", R"({"id":"simu_sessions","name":"..","action":"delete"})"},
      {"create outside", R"({"id":"simu_sessions","name":"../Evil","action":"create"})"},
      {"create option-like", R"({"id":"simu_sessions","name":"-rf","action":"create"})"},
      {"duplicate outside", R"({"id":"simu_sessions","name":"Stored","action":"duplicate","new_session_name":"../X"})"},
      {"rename from outside", R"({"id":"simu_sessions","name":"../Victim","action":"rename","new_session_name":"X"})"},
      {"rename with slash", R"({"id":"simu_sessions","name":"Stored","action":"rename","new_session_name":"a/b"})"},
      {"create hidden", R"({"id":"simu_sessions","name":".Hidden","action":"create"})"},
      {"create with a C1 control", "{\"id\":\"simu_sessions\",\"name\":\"C1\u0085\",\"action\":\"create\"}"},
      {"create with a bidirectional override",
       "{\"id\":\"simu_sessions\",\"name\":\"Bidi\u202Egpj\",\"action\":\"create\"}"},
      {"create with 201 bytes", R"({"id":"simu_sessions","name":")" + QByteArray(201, 'L') + R"(","action":"create"})"},
      {"duplicate to hidden",
       R"({"id":"simu_sessions","name":"Stored","action":"duplicate","new_session_name":".Copy"})"},
      {"rename to a zero-width joiner",
       "{\"id\":\"simu_sessions\",\"name\":\"Stored\",\"action\":\"rename\",\"new_session_name\":\"Z\u200Dj\"}"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    traces.clear();
    // Each refused command still answers with the session list.
    EXPECT_EQ(Exchange(row.command, 1), QStringList{"simu_sessions"});
    EXPECT_TRUE(traces.errors().join('\n').contains("Refused session name"))
        << traces.errors().join('\n').toStdString();
  }
  // Nothing outside the sessions folder was removed or created, and no hidden folder appeared.
  EXPECT_TRUE(QFileInfo(install.partition() + "/resources/Victim").isDir());
  EXPECT_FALSE(QFileInfo::exists(install.partition() + "/resources/Evil"));
  EXPECT_FALSE(QFileInfo::exists(install.partition() + "/resources/X"));
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/.Hidden"));
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/.Copy"));
  EXPECT_EQ(QDir(Sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Broken", "Orphan", "Stored"}));
}

TEST_F(Gateway, StartsThatCannotRunAnswerWithoutOpeningAnything)
{
  TraceCapture traces;
  // A copy of "Stored" whose information file lost its "name": it would run, and its stop
  // would then have no folder to save into.
  QJsonObject nameless = FrontEndClient::Object(SessionFile("Stored"));
  nameless.remove("name");
  ASSERT_TRUE(QDir().mkpath(Sessions() + "/Nameless/Conf"));
  ASSERT_TRUE(QFile::copy(Sessions() + "/Stored/Conf/Conf.json", Sessions() + "/Nameless/Conf/Conf.json"));
  QFile file(Sessions() + "/Nameless/SessionInformationsFile.json");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(nameless).toJson());
  file.close();
  StartGateway();
  struct Row {
    char const* name;
    QByteArray command;
    char const* trace;
  };
  // Every row gets the same error frame; only the trace tells the causes apart.
  Row const rows[] = {
      {"device version not installed", R"({"id":"simu_start","session":"Orphan"})",
       "All servers will be closed for security"},
      {"no such session", R"({"id":"simu_start","session":"Nowhere"})", "All servers will be closed for security"},
      {"unsafe name", R"({"id":"simu_start","session":"../Sessions/Stored"})", "Refused session name"},
      {"no session member", R"({"id":"simu_start"})", "Refused session name"},
      {"hidden name", R"({"id":"simu_start","session":".Stored"})", "Refused session name"},
      {"information file without a name", R"({"id":"simu_start","session":"Nameless"})",
       "The session Nameless cannot be started: its information file gives it no name"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    traces.clear();
    // A refused start answers with three replies, the error frame between the two states.
    EXPECT_EQ(Exchange(row.command, 3), QStringList({"simu_state 0", "simu_error", "simu_state 3"}));
    EXPECT_EQ(client.First("simu_error"),
              QJsonObject({{"id", "simu_error"}, {"code", 2}, {"message", "All servers will be closed for security"}}));
    EXPECT_TRUE(traces.errors().join('\n').contains(row.trace));
    // No row leaves a simulation running.
    EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
  }
}

TEST_F(Gateway, StartWithEmptyCataloguesIsRefused)
{
  TraceCapture traces;
  // Removing the Devices folder leaves the catalogues empty.
  QDir(install.install() + "/Devices").removeRecursively();
  StartGateway();
  // Only two replies here: this refusal sends no error frame, unlike the refused starts above.
  EXPECT_EQ(Exchange(R"({"id":"simu_start","session":"Stored"})", 2), QStringList({"simu_state 0", "simu_state 3"}));
  EXPECT_TRUE(traces.hasError("We can not define all the machines and platform available."));
}

TEST_F(Gateway, StopAndShutdownWithoutSimulation)
{
  QString const marker = install.root() + "/shut down";
  QFile script(install.root() + "/shutdown.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script touches a marker file; the marker's path holds a space, so it is quoted.
  script.write(QByteArray("touch '") + marker.toUtf8() + "'\n");
  script.close();
  // The shutdown script is named in settings.ini.
  WriteProgramFile("settings.ini", "[General]\nshutdownScript=" + script.fileName().toUtf8() + "\n");
  StartGateway();

  // A stop with nothing running gives three replies with no simu_stop, and runs no script.
  EXPECT_EQ(Exchange(R"({"id":"simu_stop"})", 3), QStringList({"simu_state 2", "simu_state 3", "simu_sessions"}));
  EXPECT_FALSE(QFileInfo::exists(marker));
  // Shutdown gives the same three replies but also runs the script.
  EXPECT_EQ(Exchange(R"({"id":"simu_shutdown"})", 3), QStringList({"simu_state 2", "simu_state 3", "simu_sessions"}));
  EXPECT_TRUE(QFileInfo::exists(marker));

  // An interpreter line without the execute bit cannot run: said in a trace, not silent.
  TraceCapture traces;
  ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("#!/bin/sh\nexit 0\n");
  script.close();
  // The shebang script is left readable and writable only, without the execute bit.
  ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  Exchange(R"({"id":"simu_shutdown"})", 3);
  EXPECT_TRUE(traces.hasError("The shutdown script could not be started"));
}

// A settings.ini beyond what an INI file of the program may hold gives no keys: every read
// of it says why, once, naming the key that reads as absent (the start reads two, the
// shutdown one), and no script runs.
TEST_F(Gateway, ASettingsIniBeyondTheBoundIsToldAtEachRead)
{
  QString const marker = install.root() + "/shut down";
  ASSERT_TRUE(WriteFile(install.root() + "/shutdown.sh", "touch '" + marker.toUtf8() + "'\n"));
  QByteArray text = "[General]\nshutdownScript=" + install.root().toUtf8() +
                    "/shutdown.sh\nallowedOrigins=studio.example\nslowPerformance=true\n";
  // Pads the text with newlines to exactly kIniFile + 1 bytes: a text of n bytes gets kIniFile + 1
  // - n newlines added.
  text += QByteArray(FileBounds::kIniFile + 1 - text.size(), '\n');
  WriteProgramFile("settings.ini", text);
  QString const settings = install.install() + "/settings.ini";
  // Counts traces with the exact message for one key; each read must give it exactly once.
  auto told = [&](TraceCapture const& traces, char const* key) {
    return traces.errors()
        .filter(QStringLiteral("The file %1 holds %2 bytes, more than %3: it is not read, and its key \"%4\" reads as "
                               "absent")
                    .arg(settings)
                    .arg(FileBounds::kIniFile + 1)
                    .arg(FileBounds::kIniFile)
                    .arg(QLatin1String(key)))
        .size();
  };
  TraceCapture traces;
  StartGateway();
  // The start reads two keys and reports each as absent.
  EXPECT_EQ(told(traces, "slowPerformance"), 1) << traces.errors().join('\n').toStdString();
  EXPECT_EQ(told(traces, "allowedOrigins"), 1) << traces.errors().join('\n').toStdString();
  // The file says slowPerformance=true, but an absent key leaves the mode off.
  EXPECT_FALSE(gateway->GetCore()->GetSimulatorMustWorkForSlowPerformanceComputer());

  traces.clear();
  Exchange(R"({"id":"simu_shutdown"})", 3);
  // The script named in the file is not run.
  EXPECT_FALSE(QFileInfo::exists(marker));
  EXPECT_EQ(told(traces, "shutdownScript"), 1) << traces.errors().join('\n').toStdString();
  // The settings file is left unchanged.
  EXPECT_EQ(ReadFile(settings), text);
}

TEST_F(Gateway, ScriptQuestionsAreAnsweredFromTheLaunchedSession)
{
  TraceCapture traces;
  StartGateway();
  // Sets the launched session directly, with no simulation started.
  gateway->GetSessionsManager()->ConfigureLaunchedSession("Stored");
  CLASS_DATA_CONTROLLER* const controller = gateway->GetCore()->GetDataController();

  QStringList slotIds;
  QStringList optionIds;
  // The test reads the arguments right after the emit, so the connected slots must fill them
  // during the emit.
  emit controller->SIGNAL_GetSlotsIdList(slotIds);
  emit controller->SIGNAL_GetOptionsIdList(optionIds);
  EXPECT_EQ(slotIds, QStringList({"SLOT_IN", "SLOT_OUT"}));
  EXPECT_EQ(optionIds, QStringList({"OPT_HDMI", "OPT_SDI"}));

  unsigned int dev = 0;
  QString deviceId;
  QString updaterVersion;
  emit controller->SIGNAL_GetVersionsInfo(dev, deviceId, updaterVersion);
  // Version data come from the launched session "Stored".
  EXPECT_EQ(dev, 7u);
  EXPECT_EQ(deviceId, "SW_MINI");
  EXPECT_EQ(updaterVersion, "2.1");

  T_FORMAT_PARAMETERS parameters{};
  parameters.totalLines = 1234;
  bool valid = true;
  // With no inputs descriptor yet the lookup fails; the trace text, "exit" included, is matched
  // exactly.
  emit controller->SIGNAL_GetSignalFormatParameters(1, 2, parameters, valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(parameters.totalLines, 1234); // left as the script passed it: no descriptor yet
  EXPECT_TRUE(traces.hasError("Error: File Stored/SessionInputsDescriptor.json doesn't exit"));

  // Declares inputs as a script would; after this the same lookup succeeds.
  emit controller->SIGNAL_GetInputsAvailable({{1, {1, 2}}});
  emit controller->SIGNAL_GetSignalFormatParameters(1, 2, parameters, valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(parameters.totalLines, 1125); // the fixture's default signal
  EXPECT_STREQ(parameters.name, "HDTV 1080p");
}

TEST_F(Gateway, ScriptStopRequestsEachStopAfterTheDelay)
{
  StartGateway();
  CLASS_DATA_CONTROLLER* const controller = gateway->GetCore()->GetDataController();
  // Two stop requests from scripts, sent back to back.
  emit controller->SIGNAL_StopSimulation();
  emit controller->SIGNAL_StopSimulation();
  Settle(1000);
  // One second after the requests nothing has been sent: each stop waits for the delay.
  EXPECT_TRUE(client.Texts().isEmpty());
  // Waits up to the delay plus 3000 ms for six replies, a full stop sequence for each request.
  ASSERT_TRUE(client.WaitForMessages(6, CLASS_SIMULATOR_GATEWAY::kScriptStopDelayMs + 3000));
  Settle(60);
  EXPECT_EQ(Timeline(client), QStringList({"simu_state 2", "simu_state 3", "simu_sessions", "simu_state 2",
                                           "simu_state 3", "simu_sessions"}));
}

TEST_F(Gateway, OnlyLocalPagesAndToolsMayConnect)
{
  TraceCapture traces;
  // One origin listed as a bare host, one with scheme and port.
  WriteProgramFile("settings.ini", "[General]\nallowedOrigins=studio.example, https://desk.example:8443\n");
  StartGateway();
  quint16 const port = gateway->GetFrontEndListeningPort();
  // The machine's own IPv4 addresses on port 8080 are also to be accepted.
  QStringList own;
  for (QNetworkInterface const& networkInterface : QNetworkInterface::allInterfaces())
    for (QNetworkAddressEntry const& entry : networkInterface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip() != QHostAddress::LocalHost)
        own.append("http://" + entry.ip().toString() + ":8080");

  struct Row {
    QString origin;
    bool allowed;
  };
  QList<Row> rows = {
      {"", true},
      {"http://localhost:8080", true},
      {"http://LOCALHOST", true},
      {"http://127.0.0.1", true},
      {"http://studio.example", true},
      {"https://desk.example:8443", true},
      {"https://desk.example:9999", false},
      {"http://evil.example", false},
      {"http://localhost.evil.example", false},
      {"null", false},
      {"file://", false},
  };
  for (QString const& origin : own)
    rows.append({origin, true});
  for (Row const& row : rows) {
    SCOPED_TRACE(row.origin.toStdString());
    FrontEndClient page(row.origin);
    // Connect reports whether the gateway accepted the handshake.
    EXPECT_EQ(page.Connect(port), row.allowed);
    if (row.allowed) {
      page.Send(R"({"id":"simu_version"})");
      // An accepted page is answered like any other client.
      EXPECT_TRUE(page.WaitForId("simu_version"));
    }
  }
  EXPECT_TRUE(traces.hasError("Front-end connection refused from the web page origin \"http://evil.example\""));
}

TEST_F(Gateway, RunsWithoutFrontEndPortWhenItIsTaken)
{
  StartGateway();
  GatewayOptions options;
  options.programFolder = install.install();
  // The second gateway asks for the port the first one already holds.
  options.frontEndPort = gateway->GetFrontEndListeningPort();
  TraceCapture traces;
  CLASS_SIMULATOR_GATEWAY second(nullptr, options);
  // It still runs, and its front-end port reads 0.
  EXPECT_EQ(second.GetFrontEndListeningPort(), 0);
  EXPECT_TRUE(traces.errors().join('\n').contains("Failed to configure Web Server"));
  // The first gateway goes on answering.
  Exchange(R"({"id":"simu_version"})", 1);
}

TEST_F(Gateway, WithoutInstallationFolderTheCataloguesStayEmpty)
{
  TraceCapture traces;
  // Removes the environment variable kyVARUDUDUDU before the start.
  qunsetenv("kyVARUDUDUDU");
  StartGateway();
  // The trace starts with a space and is matched as is.
  EXPECT_TRUE(traces.hasError(" resources file path is empty"));
  Exchange(R"({"id":"simu_devices"})", 1);
  // Both catalogues and the session list come back empty.
  EXPECT_TRUE(client.At(0).value("devices").toArray().isEmpty());
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1), QStringList{"simu_sessions"});
  EXPECT_EQ(client.At(0).value("sessions_number").toInt(), 0);
}

} // namespace
