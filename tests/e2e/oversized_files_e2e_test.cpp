// Files far beyond their kind's size, brought by uploads or standing in the store (sparse,
// so that they take no room): the program reads none of them, refuses an upload that holds
// one, and answers its clients throughout, each request in a few seconds and without
// memory in proportion to such a file.

#include "program_under_test.h"

#include "sessions/archive_tools.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace
{

constexpr qint64 kHugeBytes = qint64(300) << 20;
// What the front-end and a protocol client may wait at the most, and the program's memory
// may grow by at the most, whatever such files there are.
constexpr qint64 kAnswerMs = 3000;
constexpr qint64 kMemoryGrowthKb = 100 * 1024;
// A request measured before such files were laid may take this many times as long after,
// however slow the build or busy the machine (at least kAnswerMs, at most kHangMs): reading
// or packing one of them takes longer still.
constexpr qint64 kSlowdownFactor = 3;
constexpr qint64 kHangMs = 30000;

class OversizedFiles : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(QDir().mkpath(uploads()) && QDir().mkpath(downloads()));
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    peakBeforeKb = program.Figures().peakKb;
  }
  void TearDown() override { program.Kill(); }

  QString uploads() const { return program.partition() + "/html/uploads"; }
  QString downloads() const { return program.partition() + "/html/downloads"; }
  QString sessions() const { return program.partition() + "/resources/Sessions"; }
  QString scratch() const { return program.partition() + "/../scratch"; }
  QString ErrorLog() const
  {
    return QString::fromUtf8(ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log"));
  }

  // `head`, then a hole up to kHugeBytes.
  static bool WriteSparse(QString const& path, QByteArray const& head)
  {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(head) == head.size() && file.resize(kHugeBytes);
  }
  // The fixture's information file of Stored, naming `name`.
  static QByteArray InformationOf(QString const& name)
  {
    return QByteArray(R"({"creationDate": "2024-01-01T00:00:00Z", "device_id": "SW_MINI", )"
                      R"("lastModified": "2024-02-01T00:00:00Z", "name": ")") +
           name.toUtf8() +
           R"(", "options_id_array": ["OPT_HDMI", "OPT_SDI"], "platform_id": "Switcher", )"
           R"("slot_id_array": ["SLOT_IN", "SLOT_OUT"], "version": "2.0"})";
  }
  // A session "Big" in `folder`/Sessions beside an archive.ini, its huge file at `huge`
  // (relative to Sessions), packed sparse as tar does with --sparse, and encrypted.
  QString MakeArchive(QString const& row, QString const& huge)
  {
    QString const folder = scratch() + "/" + row;
    QString const top = folder + "/Sessions";
    QByteArray const description = "project=vadadedozir\nversion=02.05.00\n";
    EXPECT_TRUE(WriteFile(top + "/Big/SessionInformationsFile.json", InformationOf("Big")));
    EXPECT_TRUE(WriteFile(top + "/archive.ini", description));
    EXPECT_TRUE(WriteSparse(top + "/" + huge, huge == "archive.ini" ? description : QByteArray("{")));
    QString const archive = scratch() + "/" + row + ".kys";
    EXPECT_TRUE(MakeArchiveWithTools(folder, archive, {"Sessions"}, {"--sparse"}));
    EXPECT_LT(QFileInfo(archive).size(), 4096);
    return archive;
  }

  // Sends the front-end command (none when empty) and asks Stored's VOL every 50 ms until
  // a message of `id` comes; the longest wait for an answer and the time until that message.
  struct Timing {
    qint64 longestKypWaitMs = -1;
    qint64 answeredMs = -1;
  };
  Timing Measure(QByteArray const& command, QString const& id, std::function<void()> const& lay = nullptr)
  {
    Timing timing;
    TcpTestClient kyp;
    if (!kyp.Connect(kFixedKypPort))
      return timing;
    program.frontEnd().Clear();
    QElapsedTimer total;
    total.start();
    if (lay)
      lay();
    if (!command.isEmpty())
      program.frontEnd().Send(command);
    timing.longestKypWaitMs = 0;
    while (!program.frontEnd().Ids().contains(id) && total.elapsed() < 60000) {
      QElapsedTimer one;
      one.start();
      bool const answered = !KypAsk(kyp, "VOL\n", "VOL", 60000).isNull();
      timing.longestKypWaitMs = qMax(timing.longestKypWaitMs, one.elapsed());
      if (!answered)
        return timing;
      Settle(50);
    }
    if (program.frontEnd().Ids().contains(id))
      timing.answeredMs = total.elapsed();
    return timing;
  }
  void ExpectQuick(Timing const& timing, qint64 answerMs = kAnswerMs, qint64 kypWaitMs = kAnswerMs)
  {
    std::printf("[ FIGURES  ] answered after %lld ms (allowed %lld), longest KYP wait %lld ms (allowed %lld)\n",
                static_cast<long long>(timing.answeredMs), static_cast<long long>(answerMs),
                static_cast<long long>(timing.longestKypWaitMs), static_cast<long long>(kypWaitMs));
    EXPECT_GE(timing.answeredMs, 0) << "no answer";
    EXPECT_LT(timing.answeredMs, answerMs);
    EXPECT_GE(timing.longestKypWaitMs, 0) << "no KYP answer";
    EXPECT_LT(timing.longestKypWaitMs, kypWaitMs);
  }
  // The same request timed before any such file was laid: its bounds are stretched with it.
  void ExpectAsQuickAsBefore(Timing const& timing, Timing const& before)
  {
    auto const allowed = [](qint64 beforeMs) { return qMin(kHangMs, qMax(kAnswerMs, kSlowdownFactor * beforeMs)); };
    std::printf("[ FIGURES  ] before: answered after %lld ms, longest KYP wait %lld ms\n",
                static_cast<long long>(before.answeredMs), static_cast<long long>(before.longestKypWaitMs));
    ExpectQuick(timing, allowed(before.answeredMs), allowed(before.longestKypWaitMs));
  }
  void ExpectNoMemoryGrowth()
  {
    qint64 const peakKb = program.Figures().peakKb;
    std::printf("[ FIGURES  ] VmHWM %lld KiB, at start %lld KiB\n", static_cast<long long>(peakKb),
                static_cast<long long>(peakBeforeKb));
    EXPECT_LT(peakKb - peakBeforeKb, kMemoryGrowthKb);
  }
  QStringList SessionNames()
  {
    QStringList names;
    for (QJsonValue const& session : program.frontEnd().First("simu_sessions").value("sessions").toArray())
      names << session.toObject().value("name").toString();
    return names;
  }
  QString DownloadAndTime(Timing& timing)
  {
    timing = Measure(R"({"id":"simu_sessions","name":"","action":"download"})", "simu_sessions_archive");
    return program.frontEnd().First("simu_sessions_archive").value("archiveName").toString();
  }

  ProgramUnderTest program;
  qint64 peakBeforeKb = -1;
};

// The upload names the file, its size and the bound, and nothing of it reaches the store;
// the store then still lists, downloads and starts.
TEST_F(OversizedFiles, AnUploadHoldingOneIsRefusedUnpackedAndUnread)
{
  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  Timing const listBefore = Measure(R"({"id":"simu_sessions","name":"","action":"state"})", "simu_sessions");
  ASSERT_GE(listBefore.answeredMs, 0) << "no sessions list";
  Timing downloadBefore;
  ASSERT_FALSE(DownloadAndTime(downloadBefore).isEmpty()) << "no download";
  struct Row {
    char const* name;
    char const* huge;
    qint64 bound;
  };
  Row const rows[] = {
      {"information file", "Big/SessionInformationsFile.json", qint64(1) << 20},
      {"archive description", "archive.ini", qint64(1) << 20},
      {"triggers", "Big/Triggers/Triggers.json", qint64(16) << 20},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString const archive = MakeArchive(row.name, row.huge);
    // The upload is taken once two looks a second apart found the file unchanged.
    Timing const timing = Measure(QByteArray(), "simu_sessions_archive",
                                  [&] { EXPECT_TRUE(QFile::copy(archive, uploads() + "/big.kys")); });
    ExpectQuick(timing, 2000 + kAnswerMs);
    EXPECT_EQ(program.frontEnd().First("simu_sessions_archive").value("archiveName").toString().toStdString(),
              QString("This archive is refused: the file \"Sessions/%1\" holds %2 bytes, more than the %3 that are "
                      "read of it. Import stopped.")
                  .arg(row.huge)
                  .arg(kHugeBytes)
                  .arg(row.bound)
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(sessions() + "/Big"));
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }

  Timing timing = Measure(R"({"id":"simu_sessions","name":"","action":"state"})", "simu_sessions");
  ExpectAsQuickAsBefore(timing, listBefore);
  EXPECT_TRUE(SessionNames().contains("Stored"));
  EXPECT_FALSE(SessionNames().contains("Big"));
  QString const archiveName = DownloadAndTime(timing);
  ExpectAsQuickAsBefore(timing, downloadBefore);
  EXPECT_TRUE(QFileInfo(downloads() + "/" + archiveName).isFile()) << archiveName.toStdString();
  ExpectNoMemoryGrowth();
  EXPECT_TRUE(program.StopSession());
}

// Hand-laid in the store (or brought by an older version's upload): every sessions list,
// start and stop refuses them unread with a trace naming the file and its size, and the
// download leaves them out, so that its archive comes back in whole.
TEST_F(OversizedFiles, StoredOnesAreNeverReadNorPacked)
{
  QString const bigInformation = sessions() + "/BigInformation/SessionInformationsFile.json";
  ASSERT_TRUE(WriteSparse(bigInformation, InformationOf("BigInformation")));
  QString const bigTriggers = sessions() + "/BigTriggers/Triggers/Triggers.json";
  ASSERT_TRUE(WriteFile(sessions() + "/BigTriggers/SessionInformationsFile.json", InformationOf("BigTriggers")));
  ASSERT_TRUE(WriteSparse(bigTriggers, "{"));
  ASSERT_TRUE(QDir().mkpath(sessions() + "/BigTriggers/Conf") &&
              QFile::copy(sessions() + "/Stored/Conf/Conf.json", sessions() + "/BigTriggers/Conf/Conf.json"));
  QFile archiveDescription(sessions() + "/archive.ini");
  ASSERT_TRUE(WriteSparse(archiveDescription.fileName(), "project=vadadedozir\nversion=02.05.00\n"));

  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  for (int i = 0; i < 3; ++i) {
    Timing const timing = Measure(R"({"id":"simu_sessions","name":"","action":"state"})", "simu_sessions");
    ExpectQuick(timing);
    EXPECT_TRUE(SessionNames().contains("BigTriggers")) << SessionNames().join(", ").toStdString();
  }
  EXPECT_TRUE(ErrorLog().contains(
      QString("The file %1 holds %2 bytes, more than 1048576: it is not read").arg(bigInformation).arg(kHugeBytes)));

  Timing timing;
  QString const archiveName = DownloadAndTime(timing);
  ExpectQuick(timing);
  ASSERT_FALSE(archiveName.isEmpty());
  QString const packed = scratch() + "/download.tar.gz";
  ASSERT_TRUE(QDir().mkpath(scratch()) && DecryptWithTools(downloads() + "/" + archiveName, packed));
  QStringList const members = TarMembers(packed);
  EXPECT_TRUE(members.contains("Sessions/Stored/Conf/Conf.json")) << members.join(", ").toStdString();
  EXPECT_TRUE(members.contains("Sessions/BigTriggers/SessionInformationsFile.json"));
  EXPECT_FALSE(members.contains("Sessions/BigTriggers/Triggers/Triggers.json"));
  EXPECT_FALSE(members.contains("Sessions/BigInformation/SessionInformationsFile.json"));
  // A new description replaced the huge one.
  EXPECT_LT(QFileInfo(sessions() + "/archive.ini").size(), 1024);
  EXPECT_TRUE(ErrorLog().contains(QString("The file %1 holds %2 bytes, more than the 16777216 that are read of it: it "
                                          "is left out of the sessions archive")
                                      .arg(bigTriggers)
                                      .arg(kHugeBytes)));

  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(program.StopSession());
  EXPECT_LT(elapsed.elapsed(), kAnswerMs);
  for (char const* name : {"BigTriggers", "BigInformation"}) {
    SCOPED_TRACE(name);
    elapsed.restart();
    program.frontEnd().Clear();
    program.frontEnd().Send(QJsonObject{{"id", "simu_start"}, {"session", name}});
    // Refused or started: either way at once.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return program.frontEnd().Ids().contains("simu_sessions") ||
                 program.frontEnd().Ids().count("simu_state") >= 2;
        },
        10000))
        << Timeline(program.frontEnd()).join(", ").toStdString();
    EXPECT_LT(elapsed.elapsed(), kAnswerMs);
    if (Timeline(program.frontEnd()).contains("simu_state 1")) {
      EXPECT_TRUE(program.StopSession());
    }
  }
  EXPECT_TRUE(ErrorLog().contains(
      QString("The file '%1' holds %2 bytes, more than 16777216: it is not read").arg(bigTriggers).arg(kHugeBytes)))
      << ErrorLog().right(3000).toStdString();
  ExpectNoMemoryGrowth();
  EXPECT_TRUE(program.StillAnswers());
}

} // namespace
