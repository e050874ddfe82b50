// Simulations started, observed and stopped through the gateway, with KYP clients on the
// running device. These bind the program's fixed ports.

#include "gateway/gateway_test_support.h"
#include "support/kyp_client.h"
#include "support/trace_capture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace
{

// Fixture for tests that run a real simulation: each test calls StartGateway first, and calls
// StartStored before anything that needs the device's KYP server on port 10500.
class GatewaySimulation : public GatewayFixture
{
protected:
  // As a member, the capture begins before the test body and so covers the gateway's own start;
  // tests read traces.errors() both to explain a failed assertion and to check refusals.
  TraceCapture traces; // the only observer of traces while a test runs

  // Reads "lastModified" from the session's information file as it is on disk at the moment of the
  // call; a value taken before a stop and one taken after it show whether the stop rewrote the
  // file.
  QString LastModified(QString const& session) const
  {
    return FrontEndClient::Object(SessionFile(session)).value("lastModified").toString();
  }

  // A start that fails shows why (a fixed port held by another program, for instance).
  void StartStored()
  {
    // Three replies in this order: the state before starting, the start report, then the state
    // once running; on a mismatch the captured error traces are printed so the cause shows in the
    // failure.
    ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Stored"})", 3),
              QStringList({"simu_state 0", "simu_start", "simu_state 1"}))
        << traces.errors().join('\n').toStdString();
  }

  // Opens a fresh TCP connection to localhost; false when nothing accepts within 2000 ms, so each
  // false result after a stop costs up to two seconds of test time.
  static bool PortIsOpen(quint16 port)
  {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(2000);
  }
};

TEST_F(GatewaySimulation, StartObserveAndStopAStoredSession)
{
  StartGateway();
  StartStored();
  // The second reply of the start exchange reports that every server was launched.
  EXPECT_EQ(client.At(1), QJsonObject({{"id", "simu_start"}, {"state", "All servers launched"}}));
  // The third reply carries the launched session's record, here "Stored" with device SW_MINI and
  // its two slots.
  QJsonObject const running = client.At(2);
  EXPECT_EQ(running.value("session").toString(), "Stored");
  EXPECT_EQ(running.value("device_id").toString(), "SW_MINI");
  EXPECT_EQ(running.value("slot_id_array").toArray().size(), 2);
  EXPECT_TRUE(gateway->GetCore()->GetSimulationRunning());

  TcpTestClient kyp;
  // Port 10500 only accepts while a simulation runs, as the checks after the stop and after the
  // failed start show.
  ASSERT_TRUE(kyp.Connect(10500));
  // A bare "VOL" is a query; it answers the value held in the session's saved configuration.
  EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL25"));
  // The volume's script makes the level follow it.
  EXPECT_TRUE(KypExchange(kyp, "VOL40\n", "LVL80"));

  EXPECT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 1"});
  // A second start changes nothing.
  EXPECT_EQ(Exchange(R"({"id":"simu_start","session":"Broken"})", 2), QStringList({"simu_state 0", "simu_state 1"}));
  // The state reply still names "Stored", not "Broken": the refused second start did not replace
  // the running session.
  EXPECT_EQ(client.At(1).value("session").toString(), "Stored");

  // Taken before the stop so the check after it can show that the stop saved the session.
  QString const before = LastModified("Stored");
  // A stop of a running simulation gives four replies, including a fresh session list as the last
  // one.
  EXPECT_EQ(Exchange(R"({"id":"simu_stop"})", 4),
            QStringList({"simu_state 2", "simu_stop", "simu_state 3", "simu_sessions"}));
  EXPECT_EQ(client.At(2).value("session").toString(), ""); // the record is cleared
  EXPECT_NE(LastModified("Stored"), before);
  EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
  // Stopping closes the device's servers: the open KYP connection is dropped and the port stops
  // accepting.
  EXPECT_TRUE(kyp.WaitForDisconnection());
  EXPECT_FALSE(PortIsOpen(10500));
}

TEST_F(GatewaySimulation, AStartAndAStopInOneBurstReportInTheOrderTheyWereSent)
{
  StartGateway();
  // Both frames leave in one write, so the gateway reads them together.
  client.Clear();
  // The two Send calls run with no wait in between, so the gateway gets both frames before
  // answering either.
  client.Send(QByteArray(R"({"id":"simu_start","session":"Stored"})"));
  client.Send(QByteArray(R"({"id":"simu_stop"})"));
  // Seven replies: three from the start and four from the stop; on a timeout the timeline received
  // so far is printed.
  ASSERT_TRUE(client.WaitForMessages(7)) << Timeline(client).join(", ").toStdString();
  // Extra time lets any surplus frame arrive, so the exact-order check below also catches replies
  // beyond the seven.
  Settle(60);
  // A front-end that reads "simu_start" last would show a stopped simulation as running.
  EXPECT_EQ(Timeline(client).join(", ").toStdString(),
            "simu_state 0, simu_start, simu_state 1, simu_state 2, simu_stop, simu_state 3, simu_sessions");
  EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
}

TEST_F(GatewaySimulation, TheRunningSessionCannotBeDeletedOrRenamedAndCreateLeavesItInPlace)
{
  StartGateway();
  StartStored();
  // Kept to show, after the stop, that the running session is the one saved.
  QString const storedBefore = LastModified("Stored");

  // The refused delete still answers with the session list as its only reply; the refusal shows in
  // the traces.
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"Stored","action":"delete"})", 1), QStringList{"simu_sessions"});
  EXPECT_TRUE(traces.hasError("The session Stored is running and cannot be deleted"));
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"Stored","action":"rename","new_session_name":"Gone"})", 1),
            QStringList{"simu_sessions"});
  EXPECT_TRUE(traces.hasError("The session Stored is running and cannot be renamed"));
  // Both refused operations left the running session's folder in place and created no "Gone".
  EXPECT_TRUE(QFileInfo::exists(Sessions() + "/Stored/SessionInformationsFile.json"));
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/Gone"));

  // Other sessions stay free to change, and a copy of the running one may be made.
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"Stored","action":"duplicate","new_session_name":"Twin"})", 1),
            QStringList{"simu_sessions"});
  // Duplicating only reads the running session, so it is allowed.
  EXPECT_TRUE(QFileInfo::exists(Sessions() + "/Twin/SessionInformationsFile.json"));
  // "Orphan" is not running, so its delete goes through.
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"Orphan","action":"delete"})", 1), QStringList{"simu_sessions"});
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/Orphan"));

  // Creating a session while running: it is stored, but the stop still saves "Stored".
  Exchange(R"({"id":"simu_sessions","name":"Other","action":"create","device_id":"SW_MINI","platform_id":"Switcher",
              "version":"2.0","lastModified":"2024-06-01T00:00:00Z"})",
           1);
  // The request's lastModified is stored unchanged in the new session's file.
  EXPECT_EQ(LastModified("Other"), "2024-06-01T00:00:00Z");
  Exchange(R"({"id":"simu_state"})", 1);
  // The store's launched session stays "Stored" while the simulation runs, even after a create.
  EXPECT_EQ(client.At(0).value("session").toString(), "Stored");

  Exchange(R"({"id":"simu_stop"})", 4);
  // The stop saves the running session only; "Other" keeps the date it was created with.
  EXPECT_NE(LastModified("Stored"), storedBefore);
  EXPECT_EQ(LastModified("Other"), "2024-06-01T00:00:00Z");
}

TEST_F(GatewaySimulation, AFailedStartLeavesNothingRunningAndTheNextStartWorks)
{
  StartGateway();
  // "Broken" has no saved configuration: the core refuses to load it.
  EXPECT_EQ(Exchange(R"({"id":"simu_start","session":"Broken"})", 3),
            QStringList({"simu_state 0", "simu_error", "simu_state 3"}));
  // The error frame carries code 2, the code every refused start answers with.
  EXPECT_EQ(client.At(1).value("code").toInt(), 2);
  EXPECT_FALSE(gateway->GetCore()->GetSimulationRunning());
  // The failed start opened no server: nothing accepts on the device's port.
  EXPECT_FALSE(PortIsOpen(10500));

  // The store still names "Broken", but nothing runs: it may be deleted.
  Exchange(R"({"id":"simu_state"})", 1);
  // The store keeps naming the session whose start failed.
  EXPECT_EQ(client.At(0).value("session").toString(), "Broken");
  Exchange(R"({"id":"simu_sessions","name":"Broken","action":"delete"})", 1);
  // Nothing runs, so deleting "Broken" is not refused.
  EXPECT_FALSE(QFileInfo::exists(Sessions() + "/Broken"));

  // A start after a failed one succeeds and the device answers as usual.
  StartStored();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(10500));
  EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL25"));
}

TEST_F(GatewaySimulation, ChangedValuesAreSavedAtStopAndComeBackAtTheNextStart)
{
  StartGateway();
  StartStored();
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL25")); // from the session's saved values
    // A setting is answered with the value it set, echoed back.
    EXPECT_TRUE(KypExchange(kyp, "VOL33\n", "VOL33"));
    EXPECT_TRUE(KypExchange(kyp, "RTE2,4\n", "RTE2,4"));
  }
  // The inner scope closed the KYP client before the stop.
  Exchange(R"({"id":"simu_stop"})", 4);
  QFile conf(Sessions() + "/Stored/Conf/Conf.json");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  QByteArray const saved = conf.readAll();
  // The match depends on the writer's spacing after the colon in Conf.json.
  EXPECT_TRUE(saved.contains("\"Name\": \"VOL\"")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"Name\": \"ROUTE\"")) << saved.toStdString();

  StartStored();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(10500));
  // The restart reads the values the stop saved, not the session's earlier ones.
  EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL33"));
  EXPECT_TRUE(KypExchange(kyp, "RTE2,\n", "RTE2,4"));
  // Route 1 was never set in this test and answers with its stored value.
  EXPECT_TRUE(KypExchange(kyp, "RTE1,\n", "RTE1,1"));
}

TEST_F(GatewaySimulation, ANewSessionRunsItsCreationScript)
{
  StartGateway();
  Exchange(R"({"id":"simu_sessions","name":"Fresh","action":"create","device_id":"SW_MINI","platform_id":"Switcher",
              "version":"2.0","lastModified":"2024-06-01T00:00:00Z","slot_id_array":["SLOT_IN"],
              "options_id_array":["OPT_SDI"]})",
           1);
  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Fresh"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(10500));
  // Sent only after the start, so the answer comes from the session's creation script and the
  // values it set.
  EXPECT_TRUE(KypExchange(kyp, "RDY\n", "RDY1"));
  EXPECT_TRUE(KypExchange(kyp, "STA\n", "STA255"));
  EXPECT_FALSE(traces.errors().join('\n').contains("Lua")) << traces.errors().join('\n').toStdString();
  // The creation script's inputs became the session's descriptor, every plug on the
  // default signal (READY above says that the script read it back).
  QFile descriptor(Sessions() + "/Fresh/SessionInputsDescriptor.json");
  ASSERT_TRUE(descriptor.open(QIODevice::ReadOnly));
  QJsonArray const inputs = FrontEndClient::Object(descriptor.readAll()).value("inputs").toArray();
  // Two inputs for this session, built from the one slot and one option given at creation.
  EXPECT_EQ(inputs.size(), 2);
  for (QString const& error : traces.errors())
    EXPECT_FALSE(error.contains("SessionInputsDescriptor") || error.contains("Video_Signals") ||
                 error.contains("cannot be parsed"))
        << error.toStdString();

  Exchange(R"({"id":"simu_stop"})", 4);
  QJsonObject const saved = FrontEndClient::Object(SessionFile("Fresh"));
  // The stop rewrote lastModified, so it no longer equals the creationDate that the create took
  // from the request.
  EXPECT_NE(saved.value("lastModified").toString(), saved.value("creationDate").toString());
}

TEST_F(GatewaySimulation, ASessionCreatedWithoutADateGetsItsValuesBackAtTheNextStart)
{
  StartGateway();
  Exchange(R"({"id":"simu_sessions","name":"Undated","action":"create","device_id":"SW_MINI",
              "platform_id":"Switcher","version":"2.0"})",
           1);
  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Undated"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL15")); // the device's default
    EXPECT_TRUE(KypExchange(kyp, "VOL41\n", "VOL41"));
  }
  // Stopped within the second of its creation, as a quick user or a script may do.
  Exchange(R"({"id":"simu_stop"})", 4);
  // Even a stop this close to the session's creation must write the configuration file.
  ASSERT_TRUE(QFileInfo::exists(Sessions() + "/Undated/Conf/Conf.json"));

  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Undated"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(10500));
  // The restart answers the value set before the stop, not the device default VOL15.
  EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL41"));
}

TEST_F(GatewaySimulation, APortErrorIsReportedAndTheSimulationGoesOn)
{
  StartGateway();
  StartStored();
  TcpTestClient kpl;
  ASSERT_TRUE(kpl.Connect(10600));
  client.Clear();
  // Emits the core's port-error signal directly, as a failing server on port 10600 would.
  emit gateway->GetCore()->ServerOnPortHasAnError(10600);
  ASSERT_TRUE(client.WaitForId("simu_error"));
  Settle(60);
  // Exactly one reply: the error frame, and no state-change frames with it.
  EXPECT_EQ(client.Texts().size(), 1);
  EXPECT_EQ(client.First("simu_error"),
            QJsonObject({{"id", "simu_error"}, {"code", 1}, {"message", "Error on server port: 10600"}}));
  // The client on the failing port is disconnected while the simulation keeps running.
  EXPECT_TRUE(kpl.WaitForDisconnection());
  EXPECT_TRUE(gateway->GetCore()->GetSimulationRunning());
}

TEST_F(GatewaySimulation, EndingTheProgramWhileRunningSavesTheSession)
{
  StartGateway();
  StartStored();
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    EXPECT_TRUE(KypExchange(kyp, "VOL44\n", "VOL44"));
  }
  QString const before = LastModified("Stored");
  // Destroying the gateway with a simulation running must save the session just as a stop does.
  gateway.reset();
  EXPECT_NE(LastModified("Stored"), before);
  QFile conf(Sessions() + "/Stored/Conf/Conf.json");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  // The value 44 set over KYP reached the saved configuration.
  EXPECT_TRUE(conf.readAll().contains("44"));
  // The front-end socket is closed by the gateway going away.
  EXPECT_TRUE(WaitUntil([&] { return client.Socket().state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_FALSE(PortIsOpen(10500));
}

TEST_F(GatewaySimulation, UpgradeIsRefusedWhileASimulationRuns)
{
  StartGateway();
  StartStored();
  // Session folder names before the refused upgrade, compared with the names after it.
  QStringList const sessions = QDir(Sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // The same version: the upgrade itself would succeed.
  ASSERT_EQ(Exchange(R"({"id":"simu_upgrader","name":"Broken","upgraderTo":"2.0"})", 3),
            QStringList({"simu_upgrader", "simu_upgrader", "simu_sessions"}));
  // The second reply's status is false: the upgrade was refused.
  EXPECT_EQ(client.At(1).value("status"), QJsonValue(false));
  EXPECT_TRUE(traces.errors().join('\n').contains("cannot be upgraded while a simulation runs"));
  // The refused upgrade created and removed no session folder.
  EXPECT_EQ(QDir(Sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), sessions);

  // The running simulation and its session are untouched.
  EXPECT_TRUE(gateway->GetCore()->GetSimulationRunning());
  // The running session's name is still the one that was started.
  EXPECT_EQ(gateway->GetSessionsManager()->GetSessionName(), "Stored");
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(10500));
  // The device still works: setting the volume still drives the level.
  EXPECT_TRUE(KypExchange(kyp, "VOL40\n", "LVL80"));
  EXPECT_EQ(Exchange(R"({"id":"simu_stop"})", 4),
            QStringList({"simu_state 2", "simu_stop", "simu_state 3", "simu_sessions"}));
}

} // namespace
