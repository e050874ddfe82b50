// The log download and the update-package requests through the gateway, driven by a real
// WebSocket client, with packages made by the tar and openssl tools.

#include "gateway/gateway_test_support.h"
#include "gateway/update_package_builder.h"
#include "support/test_files.h"
#include "traces/traces_export.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

namespace
{

// Extends the gateway fixture with a trace export for the log download, the partition folders that
// the download and updater requests use, and a helper that runs external tools.
class GatewayDownloads : public GatewayFixture
{
protected:
  void SetUp() override
  {
    GatewayFixture::SetUp();
    // Points the trace export at the program's Logs folder, where the log download test writes its
    // rotated files; this comes after the base SetUp because that step fills the partition from
    // the fixture.
    TRACES_InitExport(install.install() + "/Logs", nullptr);
  }
  void TearDown() override
  {
    // The gateway is reset before the global export object is deleted and nulled, so the next test
    // starts with no export object.
    GatewayFixture::TearDown();
    delete TracesExportObj;
    TracesExportObj = nullptr;
  }

  // These folders live under the partition, not the install: downloads receives the log package,
  // updater holds update.kyu, and Updater_Work is where the apply step leaves ran.txt.
  QString downloads() const { return install.partition() + "/html/downloads"; }
  QString updaterDir() const { return install.partition() + "/html/updater"; }
  QString work() const { return install.partition() + "/Updater_Work"; }

  // Records a failure with the tool's standard error when the run does not succeed, but still
  // returns the standard output so the test goes on.
  static QByteArray Run(QString const& program, QStringList const& arguments)
  {
    ProcessResult const result = ProcessRunner::Run(program, arguments, QString(), 10000);
    EXPECT_TRUE(result.ok()) << program.toStdString() << ": " << result.standardError.toStdString();
    return result.standardOutput;
  }
  QStringList UpdaterTimeline() const { return ::UpdaterTimeline(client); }
};

TEST_F(GatewayDownloads, LogDownloadPlacesOneEncryptedPackageWithTheRotatedLogs)
{
  // Two rotation files of one log, the plain file and its ".001" successor; in the package both
  // lose ".log", so the test expects "..._10-00-00" and "..._10-00-00.001".
  QString const logs = install.install() + "/Logs/Varudududu";
  ASSERT_TRUE(WriteFile(logs + "/00000000_INFO_2026-01-01_10-00-00.log", "first\n"));
  ASSERT_TRUE(WriteFile(logs + "/00000000_INFO_2026-01-01_10-00-00.log.001", "second\n"));
  ASSERT_TRUE(WriteFile(downloads() + "/earlier.kyc", "old"));
  StartGateway();

  ASSERT_EQ(Exchange(R"({"id":"simu_downloadLogs"})", 1), QStringList{"simu_downloadLogs"});
  EXPECT_EQ(client.At(0).value("status"), QJsonValue(true));
  QString const fileName = client.At(0).value("fileName").toString();
  EXPECT_EQ(QDir(downloads()).entryList(QDir::Files), QStringList{fileName});

  QString const zip = install.root() + "/logs.zip";
  // Decrypts the package with openssl in AES-256-CBC, using the builder's key and IV, so that
  // unzip can read the result.
  Run("openssl", {"enc", "-d", "-aes-256-cbc", "-K", UpdatePackageBuilder::kKeyHex, "-iv", UpdatePackageBuilder::kIvHex,
                  "-in", downloads() + "/" + fileName, "-out", zip});
  // "-Z1" lists one member name per line, and empty pieces are dropped.
  QStringList const members = QString::fromUtf8(Run("unzip", {"-Z1", zip})).split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(members.contains("VADadedozir_Logs/Varudududu/00000000_INFO_2026-01-01_10-00-00"));
  EXPECT_TRUE(members.contains("VADadedozir_Logs/Varudududu/00000000_INFO_2026-01-01_10-00-00.001"));
  QDomDocument description;
  ASSERT_TRUE(description.setContent(Run("unzip", {"-p", zip, "package.xml"})));
  // The program's version.ini says 2.0.1.
  EXPECT_EQ(description.documentElement().firstChildElement("DeviceItem").attribute("Version"),
            QString::number(0x02000001));

  // Without the downloads folder the export fails and says so.
  QDir(downloads()).removeRecursively();
  // The same request, sent again after the folder is deleted, must still answer once.
  ASSERT_EQ(Exchange(R"({"id":"simu_downloadLogs"})", 1), QStringList{"simu_downloadLogs"});
  EXPECT_EQ(client.At(0).value("status"), QJsonValue(false));
}

TEST_F(GatewayDownloads, UpdatePackageIsAnnouncedCheckedAndApplied)
{
  // The work and updater folders, and update.kyu itself, are in place before the gateway starts,
  // so the first request already finds the package.
  QDir().mkpath(work());
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.0\n");
  builder.AddProgram(0);
  QDir().mkpath(updaterDir());
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/update.kyu"));
  StartGateway();

  // Before any request, the state request answers with a single message.
  Exchange(R"({"id":"simu_updater_state_request"})", 1);
  EXPECT_EQ(UpdaterTimeline(), QStringList{"updater_state 0"});
  // A request yields three messages: state 1, the version read from the package's version.ini,
  // then state 2.
  Exchange(R"({"id":"simu_updater_request"})", 3);
  EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_state 1", "updater_version 3.1.0", "updater_state 2"}));
  // After a request, the state request repeats the version before the state, so two messages are
  // awaited.
  Exchange(R"({"id":"simu_updater_state_request"})", 2);
  EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_version 3.1.0", "updater_state 2"}));
  // Apply answers with one state, and the program added by AddProgram(0) has to have left ran.txt
  // in the work folder.
  Exchange(R"({"id":"simu_updater_apply"})", 1);
  EXPECT_EQ(UpdaterTimeline(), QStringList{"updater_state 15"});
  EXPECT_TRUE(QFileInfo::exists(work() + "/ran.txt"));
  Exchange(R"({"id":"simu_updater_state_request"})", 1);
  EXPECT_EQ(UpdaterTimeline(), QStringList{"updater_state 15"});
}

// Packages whose version.ini files have the same size and the same time, as tar unpacks
// them: every request, and every state request after it, reports the package's own version.
TEST_F(GatewayDownloads, EachPackageReportsItsOwnVersion)
{
  QDir().mkpath(work());
  QDir().mkpath(updaterDir());
  StartGateway();
  // The third round returns to 3.1.4 after 3.1.5, so reporting the version of the previous package
  // fails there.
  for (QString const version : {"3.1.4", "3.1.5", "3.1.4"}) {
    SCOPED_TRACE(version.toStdString());
    UpdatePackageBuilder builder;
    builder.AddFile("version.ini", "version=" + version.toUtf8() + "\n");
    builder.AddProgram(0);
    // A fixed time and version strings of equal length give each version.ini the same size and
    // time; only the content tells the packages apart.
    builder.SetModificationTime(1700000000);
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/update.kyu"));
    Exchange(R"({"id":"simu_updater_request"})", 3);
    EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_state 1", "updater_version " + version, "updater_state 2"}));
    Exchange(R"({"id":"simu_updater_state_request"})", 2);
    EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_version " + version, "updater_state 2"}));
  }
}

TEST_F(GatewayDownloads, FailingUpdaterAndRefusedPackagesAreReported)
{
  QDir().mkpath(work());
  QDir().mkpath(updaterDir());
  StartGateway();
  {
    SCOPED_TRACE("failing updater");
    UpdatePackageBuilder builder;
    builder.AddFile("version.ini", "version=3.1.0\n");
    // AddProgram(1) instead of 0; the apply then reports state 13 rather than 15.
    builder.AddProgram(1);
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/update.kyu"));
    Exchange(R"({"id":"simu_updater_request"})", 3);
    EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_state 1", "updater_version 3.1.0", "updater_state 2"}));
    Exchange(R"({"id":"simu_updater_apply"})", 1);
    EXPECT_EQ(UpdaterTimeline(), QStringList{"updater_state 13"});
  }
  {
    SCOPED_TRACE("link out of the work folder");
    UpdatePackageBuilder builder;
    builder.AddFile("version.ini", "version=3.1.0\n");
    builder.AddProgram(0);
    // A link pointing to /etc: the request stops at state 6 with no version message, and the later
    // apply reports 14 without ran.txt appearing.
    builder.AddLink("etc", "/etc");
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/update.kyu"));
    Exchange(R"({"id":"simu_updater_request"})", 2);
    EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_state 1", "updater_state 6"}));
    Exchange(R"({"id":"simu_updater_apply"})", 1);
    EXPECT_EQ(UpdaterTimeline(), QStringList{"updater_state 14"});
    EXPECT_FALSE(QFileInfo::exists(work() + "/ran.txt"));
  }
  {
    SCOPED_TRACE("no updater folder");
    // With the updater folder gone, the request reports state 5 after state 1.
    QDir(updaterDir()).removeRecursively();
    Exchange(R"({"id":"simu_updater_request"})", 2);
    EXPECT_EQ(UpdaterTimeline(), QStringList({"updater_state 1", "updater_state 5"}));
  }
}

} // namespace
