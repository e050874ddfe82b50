// The sessions archive through the gateway: "download" answered with the archive's name,
// the archive dropped into the uploads folder, and the upload's report to the front-end.

#include "demo/demo_install.h"
#include "gateway/gateway_test_support.h"
#include "sessions/session_store_fixture.h"
#include "support/trace_capture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace
{

// Adds to GatewayFixture the uploads and downloads folders under the partition's html folder, a
// gateway whose sessions manager gets an upload settle time of 100, and a capture of traces that a
// test reads for error lines.
class GatewayArchives : public GatewayFixture
{
protected:
  void SetUp() override
  {
    GatewayFixture::SetUp();
    // Both folders exist before any gateway starts; a test that needs the downloads folder missing
    // removes it after this and before StartGateway.
    ASSERT_TRUE(QDir().mkpath(Uploads()) && QDir().mkpath(Downloads()));
  }
  void StartGateway()
  {
    GatewayFixture::StartGateway();
    // The settle time is set on the sessions manager only once the base StartGateway has made the
    // gateway.
    gateway->GetSessionsManager()->SetUploadSettleTime(100);
  }
  QString Uploads() const { return install.partition() + "/html/uploads"; }
  QString Downloads() const { return install.partition() + "/html/downloads"; }

  // The "download" request; the archive's name it answers with.
  QString Download()
  {
    // Exactly one reply is expected; its first message carries archiveAction, archiveState 1 and
    // the name, which is empty when the archive could not be written.
    EXPECT_EQ(Exchange(R"({"id":"simu_sessions","name":"","action":"download"})", 1),
              QStringList{"simu_sessions_archive"});
    EXPECT_EQ(client.At(0).value("archiveAction").toString(), "download");
    EXPECT_EQ(client.At(0).value("archiveState").toInt(), 1);
    return client.At(0).value("archiveName").toString();
  }
  // The report of the next upload.
  QJsonObject UploadReport()
  {
    // Waits up to 10000 for the report, which comes unasked once the gateway has taken the file;
    // First gives an empty object if none came.
    EXPECT_TRUE(client.WaitForId("simu_sessions_archive", 10000));
    return client.First("simu_sessions_archive");
  }

  TraceCapture traces;
};

TEST_F(GatewayArchives, DownloadedArchiveUploadedIntoAnEmptyStoreGivesTheSameSessions)
{
  StartGateway();
  QString const name = Download();
  ASSERT_TRUE(name.startsWith("vadadedozir_sessions_") && name.endsWith(".kys")) << name.toStdString();
  ASSERT_TRUE(QFileInfo(Downloads() + "/" + name).isFile());
  // The snapshot is taken after the download and includes archive.ini at the store's root; the
  // upload must give back this tree byte for byte.
  QMap<QString, QByteArray> const sessions = TreeSnapshot(Sessions());
  ASSERT_TRUE(sessions.contains("Stored/Conf/Conf.json"));
  ASSERT_TRUE(sessions.contains("archive.ini"));

  // The store is emptied but its folder kept, so the upload fills an existing empty folder.
  ASSERT_TRUE(QDir(Sessions()).removeRecursively() && QDir().mkpath(Sessions()));
  // Cleared because the download's answer also has the id simu_sessions_archive, and UploadReport
  // must find the upload's report, not that one.
  client.Clear();
  ASSERT_TRUE(QFile::rename(Downloads() + "/" + name, Uploads() + "/" + name));
  EXPECT_EQ(UploadReport(), QJsonObject({{"id", "simu_sessions_archive"},
                                         {"archiveAction", "upload"},
                                         {"archiveName", "The import of sessions has been successfully completed."},
                                         {"archiveState", 0}}));
  EXPECT_EQ(TreeSnapshot(Sessions()), sessions);
  // The uploaded file is taken away on success here, and on refusal in the next test.
  EXPECT_TRUE(QDir(Uploads()).isEmpty());

  // The front-end's list shows them again.
  Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1);
  // The three sessions of the snapshot are listed again after the upload.
  EXPECT_EQ(client.At(0).value("sessions").toArray().size(), 3);
}

TEST_F(GatewayArchives, RefusedUploadIsReportedWithItsText)
{
  StartGateway();
  QMap<QString, QByteArray> const sessions = TreeSnapshot(Sessions());
  client.Clear();
  // A thousand bytes of 'g' hold no session description, so the import stops and the store's tree
  // must stay as it was.
  ASSERT_TRUE(WriteFile(Uploads() + "/garbage.kys", QByteArray(1000, 'g')));
  QJsonObject const report = UploadReport();
  EXPECT_EQ(report.value("archiveName").toString(),
            "This archive does not contain a session description file. Import stopped.");
  EXPECT_EQ(report.value("archiveState").toInt(), 0);
  EXPECT_EQ(TreeSnapshot(Sessions()), sessions);
  EXPECT_TRUE(QDir(Uploads()).isEmpty());
}

TEST_F(GatewayArchives, DownloadThatCannotBeMadeAnswersWithAnEmptyName)
{
  // Without the downloads folder the archive cannot be written; the answer still comes, with an
  // empty name, and the cause shows only in the error traces.
  ASSERT_TRUE(QDir(Downloads()).removeRecursively());
  StartGateway();
  EXPECT_EQ(Download(), "");
  EXPECT_TRUE(traces.errors().join('\n').contains("Cannot write the sessions archive"))
      << traces.errors().join('\n').toStdString();
}

// What the README shows: the demo session downloaded, deleted, and uploaded again, with the
// demo's own version.ini.
TEST(GatewayDemoArchive, DemoSessionGoesOutAndComesBack)
{
  DemoInstall demo;
  ASSERT_TRUE(demo.copied());
  QString const html = demo.partition() + "/html";
  // As the run script lays the partition out.
  ASSERT_TRUE(QDir().mkpath(html + "/uploads") && QDir().mkpath(html + "/downloads") &&
              QDir().mkpath(demo.partition() + "/resources/Sessions"));
  GatewayOptions options;
  options.programFolder = demo.install();
  // A port of 0 leaves the choice of a free port to the gateway, read back through
  // GetFrontEndListeningPort.
  options.frontEndPort = 0;
  CLASS_SIMULATOR_GATEWAY gateway(nullptr, options);
  gateway.GetSessionsManager()->SetUploadSettleTime(100);
  FrontEndClient client;
  ASSERT_TRUE(client.Connect(gateway.GetFrontEndListeningPort()));
  // Clears earlier messages, sends the command and returns the first message with the awaited id,
  // or an empty object when none came within 10000.
  auto request = [&](QByteArray const& command, QString const& id) {
    client.Clear();
    client.Send(command);
    EXPECT_TRUE(client.WaitForId(id, 10000)) << command.toStdString();
    return client.First(id);
  };

  request(R"({"id":"simu_sessions","name":"Demo","action":"create","device_id":"KS84","platform_id":"KYSWITCH",)"
          R"("version":"02.00.00","lastModified":"2026-12-12T10:00:00Z","slot_id_array":["SLOT_A","SLOT_B"],)"
          R"("options_id_array":["HDMI4","HDMI4"]})",
          "simu_sessions");
  QString const sessions = demo.partition() + "/resources/Sessions";
  QByteArray const information = ReadFile(sessions + "/Demo/SessionInformationsFile.json");
  ASSERT_FALSE(information.isEmpty());

  QString const name = request(R"({"id":"simu_sessions","name":"","action":"download"})", "simu_sessions_archive")
                           .value("archiveName")
                           .toString();
  ASSERT_FALSE(name.isEmpty());
  QJsonObject const emptied = request(R"({"id":"simu_sessions","name":"Demo","action":"delete"})", "simu_sessions");
  EXPECT_TRUE(emptied.value("sessions").toArray().isEmpty());

  client.Clear();
  // Copied rather than moved, so the downloaded archive also stays in the downloads folder.
  ASSERT_TRUE(QFile::copy(html + "/downloads/" + name, html + "/uploads/" + name));
  ASSERT_TRUE(client.WaitForId("simu_sessions_archive", 10000));
  EXPECT_EQ(client.First("simu_sessions_archive").value("archiveName").toString(),
            "The import of sessions has been successfully completed.");
  // The session's information file must come back with the same bytes it had before the download.
  EXPECT_EQ(ReadFile(sessions + "/Demo/SessionInformationsFile.json"), information);
}

} // namespace
