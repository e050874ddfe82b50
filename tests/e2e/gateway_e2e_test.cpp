// The real program in a temporary installation, driven only through its ports: the
// front-end over WebSocket on 11000, device clients over KYP on 10500 and 10600.

#include "gateway/front_end_client.h"
#include "support/kyp_client.h"
#include "support/temp_install.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

// Each test gets a fresh temporary install and its own copy of the program, started by SetUp and
// connected to over the front-end port. TearDown kills the program only if a test has not already
// ended it.
class GatewayEndToEnd : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.isValid());
    // The fixture tree goes into the partition before the program starts, so the first query
    // already sees its three sessions and settings.
    ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/gateway", install.partition()));
    QString const program = install.install() + "/Varudududu";
    ASSERT_TRUE(QFile::copy(VDD_PROGRAM, program));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("kyVARUDUDUDU", install.install());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(install.root());
    // Merged channels put stderr into `output` too, so the launch banners are found on either
    // stream and a failed launch shows everything in the assertion message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted(10000));
    // Only our own program may answer on 11000: another one holding the port would make
    // every check below talk to a stranger.
    ASSERT_TRUE(WaitUntil(
        [&] {
          // Output is appended on each poll rather than replaced, because a banner can arrive
          // split across two reads.
          output += process.readAll();
          // The wait also ends on the failure banner or an exit, so a launch that goes wrong fails
          // soon instead of using the whole 30 seconds.
          return output.contains("KY Simulator is launched") || output.contains("We can not run KY Simulator") ||
                 process.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(output.contains("KY Simulator is launched")) << output.toStdString();
    // The front end connects only after the success banner, once the port belongs to the program
    // just launched.
    ASSERT_TRUE(frontEnd.Connect(11000, 10000));
  }

  void TearDown() override
  {
    // A test may already have ended the program with SIGTERM; killing only a running process
    // leaves that test's exit status unchanged.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  // Clearing first makes At(0) and Timeline refer only to this command's answers. The 80 ms settle
  // lets extra messages arrive, so comparing the whole timeline catches answers beyond `count`.
  // With a count of 0, that settle is what detects any unwanted reply.
  QStringList Exchange(QByteArray const& command, int count)
  {
    frontEnd.Clear();
    frontEnd.Send(command);
    // EXPECT rather than ASSERT, so the partial timeline is still returned and the caller's
    // comparison shows what did arrive.
    EXPECT_TRUE(frontEnd.WaitForMessages(count, 10000)) << Timeline(frontEnd).join(", ").toStdString();
    Settle(80);
    return Timeline(frontEnd);
  }

  bool StillAnswers()
  {
    // A fresh client shows that the listener still accepts new connections, not only that the
    // fixture's open connection survived.
    FrontEndClient probe;
    if (!probe.Connect(11000))
      return false;
    probe.Send(R"({"id":"simu_version"})");
    return probe.WaitForId("simu_version");
  }

  // The first value a session's Conf.json saved for the variable, or -1.
  int SavedValue(QString const& session, QString const& variable) const
  {
    QFile file(install.partition() + "/resources/Sessions/" + session + "/Conf/Conf.json");
    if (!file.open(QIODevice::ReadOnly))
      return -1;
    // Entries sit in an array under the empty key of the root object. A missing first value, or
    // one that is not a number, gives -1 through toInt(-1).
    for (QJsonValue const entry : FrontEndClient::Object(file.readAll()).value("").toArray())
      if (entry.toObject().value("Name").toString() == variable)
        return entry.toObject().value("ItemObj").toObject().value("Values").toArray().at(0).toInt(-1);
    return -1;
  }

  TempInstall install;
  QProcess process;
  QByteArray output;
  FrontEndClient frontEnd;
};

TEST_F(GatewayEndToEnd, CataloguesSessionsAndSettings)
{
  EXPECT_EQ(Exchange(R"({"id":"simu_version"})", 1), QStringList{"simu_version"});
  // The exact text, including the four-space indentation and the trailing newline, checks the
  // formatting of the answer and not only its content.
  EXPECT_EQ(frontEnd.Texts().value(0), "{\n    \"id\": \"simu_version\",\n    \"version\": \"2.0.1\"\n}\n");
  EXPECT_EQ(Exchange(R"({"id":"simu_addr"})", 1), QStringList{"simu_addr"});
  for (QJsonValue const address : frontEnd.At(0).value("addresses").toArray())
    EXPECT_NE(address.toString(), "127.0.0.1");

  EXPECT_EQ(Exchange(R"({"id":"simu_devices"})", 1), QStringList{"simu_devices"});
  EXPECT_EQ(frontEnd.At(0).value("devices").toArray().at(0).toObject().value("device_label").toString(),
            "Mini switcher");
  EXPECT_EQ(Exchange(R"({"id":"simu_platforms"})", 1), QStringList{"simu_platforms"});
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1), QStringList{"simu_sessions"});
  // Three is the number of sessions in the fixture tree copied in SetUp.
  EXPECT_EQ(frontEnd.At(0).value("sessions_number").toInt(), 3);

  // Setting the flag is answered with nothing, so the next query, which reads it back as true, is
  // the only proof that it took effect.
  EXPECT_EQ(Exchange(R"({"id":"simu_slowPerformance","slowPerformance":true})", 0), QStringList());
  EXPECT_EQ(Exchange(R"({"id":"simu_slowPerformance"})", 1), QStringList{"simu_slowPerformance"});
  EXPECT_EQ(frontEnd.Texts().value(0), "{\n    \"id\": \"simu_slowPerformance\",\n    \"slowPerformance\": true\n}\n");
  // Timeline shows state messages with their number; 3 matches the state reached after a stop,
  // with no session running.
  EXPECT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 3"});
}

TEST_F(GatewayEndToEnd, StartTalkStopRestartAndAFailedStart)
{
  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Stored"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  EXPECT_EQ(frontEnd.At(2).value("session").toString(), "Stored");
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    TcpTestClient kpl;
    ASSERT_TRUE(kpl.Connect(10600));
    // Stored starts with VOL at 25. Setting it to 60 is answered with an LVL line rather than an
    // echo of VOL.
    EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL25"));
    EXPECT_TRUE(KypExchange(kyp, "VOL60\n", "LVL120"));
    // The control-panel port hears only the variables marked for it.
    EXPECT_TRUE(KypExchange(kyp, "RTE2,3\n", "RTE2,3"));
    EXPECT_TRUE(WaitUntil([&] { return kpl.Received().contains("RTE2,3\r\n"); }));
    // VOL and LVL never reach the control-panel port, even though they changed before RTE on the
    // same connection.
    EXPECT_FALSE(kpl.Received().contains("VOL"));
    EXPECT_FALSE(kpl.Received().contains("LVL"));
  }
  // Closing both device clients leaves the session running.
  EXPECT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 1"});

  EXPECT_EQ(Exchange(R"({"id":"simu_stop"})", 4),
            QStringList({"simu_state 2", "simu_stop", "simu_state 3", "simu_sessions"}));
  EXPECT_EQ(frontEnd.At(1), QJsonObject({{"id", "simu_stop"}, {"state", "All servers stopped"}}));

  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Stored"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    // After the stop and restart, VOL still reads 60, so the stop kept the value set in the first
    // run.
    EXPECT_TRUE(KypExchange(kyp, "VOL\n", "VOL60"));
    EXPECT_TRUE(KypExchange(kyp, "RTE2,\n", "RTE2,3"));
  }
  // This stop is not checked; it only brings the program back to state 3 for the failed start.
  Exchange(R"({"id":"simu_stop"})", 4);

  // A session the core cannot load, then a good one.
  EXPECT_EQ(Exchange(R"({"id":"simu_start","session":"Broken"})", 3),
            QStringList({"simu_state 0", "simu_error", "simu_state 3"}));
  // The failed start sends a simu_error carrying this message between the two states and ends in
  // 3, not 1.
  EXPECT_EQ(frontEnd.At(1).value("message").toString(), "All servers will be closed for security");
  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"Stored"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));

  // Ending the program stops and saves the running session.
  {
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(10500));
    EXPECT_TRUE(KypExchange(kyp, "VOL70\n", "VOL70"));
  }
  // Conf.json still holds 60 from the earlier stop, so 70 exists only in the running session until
  // shutdown.
  EXPECT_EQ(SavedValue("Stored", "VOL"), 60);
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  // SIGTERM is a signal the program can handle, unlike the kill in TearDown. The test needs a
  // normal exit with code 0.
  ASSERT_TRUE(process.waitForFinished(15000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  // 70 is now on disk, which proves that the shutdown path saved the running session.
  EXPECT_EQ(SavedValue("Stored", "VOL"), 70);
}

TEST_F(GatewayEndToEnd, BadInputLeavesTheProgramAnswering)
{
  // The inputs are not JSON, an unknown id, an id of the wrong type and truncated JSON; none may
  // get an answer.
  QByteArray const ignored[] = {
      "plain text",
      R"({"id":"simu_what"})",
      R"({"id":["simu_state"]})",
      R"({"id":"simu_state")",
  };
  for (QByteArray const& text : ignored)
    EXPECT_TRUE(Exchange(text, 0).isEmpty()) << text.toStdString();

  // Wrong member types read as empty texts, which no session may be called.
  EXPECT_EQ(Exchange(R"({"id":"simu_start","session":5})", 3),
            QStringList({"simu_state 0", "simu_error", "simu_state 3"}));
  EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":{"a":1},"action":"delete"})", 1), QStringList{"simu_sessions"});
  // The delete with an object as its name removed nothing: the count is still the fixture's three.
  EXPECT_EQ(frontEnd.At(0).value("sessions_number").toInt(), 3);

  // A client that leaves in the middle of a frame, and one that never speaks WebSocket.
  {
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, 11000);
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:11000\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The answer may take longer than one short wait on a loaded machine: wait for its bytes.
    ASSERT_TRUE(WaitUntil([&] { return raw.bytesAvailable() > 0 || raw.waitForReadyRead(10); }, 5000));
    // 101 is the HTTP status for an accepted protocol switch, so the raw socket is now speaking
    // WebSocket.
    EXPECT_TRUE(raw.readAll().startsWith("HTTP/1.1 101"));
    // A masked text frame announcing 4096 bytes, of which only a few are sent.
    raw.write(QByteArray::fromHex("81fe1000") + QByteArray("\x01\x02\x03\x04", 4) + QByteArray("{\"id\":\"simu_"));
    raw.flush();
    Settle(50);
    // Abort drops the connection without a close frame, leaving the server with a frame it will
    // never finish receiving.
    raw.abort();
  }
  {
    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress::LocalHost, 11000);
    ASSERT_TRUE(garbage.waitForConnected(5000));
    // Bytes that are not an HTTP request. The socket stays open until the end of the block, so the
    // server has to deal with them while the connection is still live.
    garbage.write(QByteArray(3000, '\xff'));
    garbage.flush();
    Settle(50);
  }
  // A page of another site is turned away.
  FrontEndClient page("http://evil.example");
  // A client built with another site's address must fail to connect.
  EXPECT_FALSE(page.Connect(11000));

  EXPECT_TRUE(StillAnswers());
  EXPECT_EQ(process.state(), QProcess::Running);
  // State 3 shows that none of the bad input started a session.
  EXPECT_EQ(Exchange(R"({"id":"simu_state"})", 1), QStringList{"simu_state 3"});
}

TEST_F(GatewayEndToEnd, LogDownloadPacksTheProgramsOwnLogs)
{
  QString const downloads = install.partition() + "/html/downloads";
  // The program writes the package into this folder, so the folder has to exist before the
  // request.
  ASSERT_TRUE(QDir().mkpath(downloads));
  ASSERT_EQ(Exchange(R"({"id":"simu_downloadLogs"})", 1), QStringList{"simu_downloadLogs"});
  QJsonObject const answer = frontEnd.At(0);
  ASSERT_EQ(answer.value("status"), QJsonValue(true));
  QString const package = downloads + "/" + answer.value("fileName").toString();
  ASSERT_TRUE(QFileInfo(package).isFile()) << package.toStdString();

  // Opened with the published key, as a reader without this program opens it.
  QString const zip = install.root() + "/logs.zip";
  // Decrypting with openssl's command line and a fixed key and IV shows that the package can be
  // opened without this program.
  ProcessResult const decrypted = ProcessRunner::Run(
      "openssl",
      {"enc", "-d", "-aes-256-cbc", "-K", "3f8a1c6e94b27d05e8c3a9f160b4d27e5c81f03a9d6e4b72c05f18e3a7d94b26", "-iv",
       "b59e07c3d1f84a26e37c90b5a1d4f862", "-in", package, "-out", zip},
      QString(), 10000);
  ASSERT_TRUE(decrypted.ok()) << decrypted.standardError.toStdString();
  ProcessResult const listing = ProcessRunner::Run("unzip", {"-Z1", zip}, QString(), 10000);
  QStringList const members = QString::fromUtf8(listing.standardOutput).split('\n', Qt::SkipEmptyParts);
  // package.xml must be the first entry in the archive.
  ASSERT_EQ(members.value(0), "package.xml");
  bool hasInfoLog = false;
  for (QString const& member : members)
    hasInfoLog = hasInfoLog || member.contains(QRegularExpression("^VADadedozir_Logs/Varudududu/\\d{8}_INFO_"));
  EXPECT_TRUE(hasInfoLog) << members.join(", ").toStdString();
}

} // namespace
