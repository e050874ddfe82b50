// Faults around the real program: hostile clients on its ports, a session folder that
// cannot be written when a stop saves into it (or whose values' folder is a link that must
// not be written through), web folders that a stop cannot save, an upgrade that cannot save
// its values, and a kill in the middle of a stop.

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace
{

constexpr int kSavedVolume = 25; // VOL in the fixture session Stored

class Faults : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
  }
  void TearDown() override
  {
    program.Kill();
    for (QString const& mountPoint : mounts)
      Run("umount", {"-l", mountPoint});
  }

  static bool Run(QString const& tool, QStringList const& arguments)
  {
    QProcess process;
    process.start(tool, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }
  bool Mount(QStringList const& arguments, QString const& mountPoint)
  {
    if (!Run("mount", arguments + QStringList{mountPoint}))
      return false;
    mounts << mountPoint;
    return true;
  }
  void Unmount(QString const& mountPoint)
  {
    EXPECT_TRUE(Run("umount", {mountPoint}));
    mounts.removeAll(mountPoint);
  }

  // Writes VOL over KYP and reads it back.
  static bool WriteVolume(int value)
  {
    TcpTestClient kyp;
    return kyp.Connect(kFixedKypPort) && (kyp.Send("VOL" + QByteArray::number(value) + "\n"), true) &&
           KypAsk(kyp, "VOL\n", "VOL") == QByteArray::number(value);
  }
  QByteArray File(QString const& session, QString const& name) const
  {
    return ReadFile(program.sessionFolder(session) + "/" + name);
  }
  QString ErrorLog() const
  {
    QFile file(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  ProgramUnderTest program;
  QStringList mounts;
};

// Clients that never end a line: each port drops what it cannot use, and the other
// clients keep their answers while the bytes pour in.
TEST_F(Faults, TwentyMegabytesWithoutALineEnd)
{
  ASSERT_TRUE(program.StartSession("Stored"));
  TcpTestClient steady;
  ASSERT_TRUE(steady.Connect(kFixedKypPort));
  ASSERT_EQ(KypAsk(steady, "VOL\n", "VOL"), QByteArray::number(kSavedVolume));
  Settle(200);

  QByteArray const chunk(64 * 1024, 'A');
  for (quint16 port : {kFixedKypPort, kFixedKplPort, kFixedPlumoxPort, kFixedFrontEndPort}) {
    QTcpSocket flood;
    qint64 const residentBefore = program.Figures().residentKb;
    flood.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(flood.waitForConnected(5000)) << port;
    qint64 sent = 0;
    int asked = 0;
    while (sent < 20 * 1024 * 1024 && flood.state() == QAbstractSocket::ConnectedState) {
      if (flood.bytesToWrite() < 4 * chunk.size())
        sent += flood.write(chunk);
      QTest::qWait(1);
      if (sent / (1024 * 1024) > asked) {
        ++asked;
        EXPECT_FALSE(KypAsk(steady, "VOL\n", "VOL").isNull()) << "port " << port << " after " << sent << " bytes";
      }
    }
    WaitUntil([&] { return flood.bytesToWrite() == 0 || flood.state() != QAbstractSocket::ConnectedState; }, 20000);
    EXPECT_FALSE(KypAsk(steady, "VOL\n", "VOL").isNull()) << "port " << port;
    qint64 const resident = program.Figures().residentKb;
    // Kept whole, the flood alone would add 20 MB; the allocator may keep some of what passed.
    EXPECT_LT(resident, residentBefore + 10 * 1024)
        << "port " << port << ": VmRSS " << residentBefore << " kB before, " << resident << " kB after";
    flood.abort();
  }
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.StopSession());
}

// Five slots on the KYP port: every further attempt is closed at once without a byte, the
// five keep working, and a slot freed is a slot taken again.
TEST_F(Faults, HundredConnectionsOnFiveSlots)
{
  ASSERT_TRUE(program.StartSession("Stored"));
  std::vector<std::unique_ptr<TcpTestClient>> holders;
  for (int i = 0; i < 5; ++i) {
    holders.push_back(std::make_unique<TcpTestClient>());
    ASSERT_TRUE(holders.back()->Connect(kFixedKypPort));
    ASSERT_FALSE(KypAsk(*holders.back(), "VOL\n", "VOL").isNull()) << i;
  }

  std::vector<std::unique_ptr<TcpTestClient>> extra;
  for (int i = 0; i < 100; ++i) {
    extra.push_back(std::make_unique<TcpTestClient>());
    extra.back()->Socket().connectToHost(QHostAddress::LocalHost, kFixedKypPort);
  }
  for (auto& client : extra)
    client->Send("VOL\n");
  for (size_t i = 0; i < extra.size(); ++i) {
    EXPECT_TRUE(extra[i]->WaitForDisconnection(10000)) << i;
    EXPECT_TRUE(extra[i]->Received().isEmpty()) << i;
  }

  // Every answer goes to every client, so each holder waits for the very line of its write.
  for (size_t i = 0; i < holders.size(); ++i) {
    QByteArray const line = "VOL" + QByteArray::number(10 + int(i));
    holders[i]->Send(line + "\n");
    EXPECT_TRUE(WaitUntil([&] { return holders[i]->Received().contains(line + "\r\n"); })) << i;
  }
  holders.front().reset();
  TcpTestClient late;
  ASSERT_TRUE(WaitUntil([&] {
    if (late.Socket().state() == QAbstractSocket::UnconnectedState)
      late.Socket().connectToHost(QHostAddress::LocalHost, kFixedKypPort);
    return late.Socket().state() == QAbstractSocket::ConnectedState && !KypAsk(late, "VOL\n", "VOL", 200).isNull();
  }));
  EXPECT_TRUE(program.StopSession());
}

// The ways a session folder refuses a stop's save. Root writes through permissions, so
// the folder is made unwritable by the file system itself, or the program refuses it: a
// values' folder that is a link (to a folder outside, laid while the session ran).
enum class Unwritable { ReadOnlyMount, FullDisk, ConfIsAFile, ConfIsALink };

class UnwritableSession : public Faults, public ::testing::WithParamInterface<Unwritable>
{
protected:
  // Makes the session folder unwritable; false (with a reason) when this host cannot.
  bool Block(QString* reason)
  {
    QString const folder = program.sessionFolder("Stored");
    switch (GetParam()) {
    case Unwritable::ReadOnlyMount:
      if (!Mount({"--bind", folder}, folder) || !Run("mount", {"-o", "remount,bind,ro", folder})) {
        *reason = "no bind mount here";
        return false;
      }
      return true;
    case Unwritable::FullDisk: {
      // A tiny file system of its own holding the session, filled to the last byte.
      QString const saved = folder + ".saved";
      if (!QDir().rename(folder, saved) || !QDir().mkpath(folder) ||
          !Mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs"}, folder)) {
        *reason = "no tmpfs mount here";
        return false;
      }
      EXPECT_TRUE(CopyTreeForTest(saved, folder));
      QFile filler(folder + "/filler");
      EXPECT_TRUE(filler.open(QIODevice::WriteOnly));
      QByteArray const block(512, 'x');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
      return true;
    }
    case Unwritable::ConfIsAFile:
      return QDir(folder + "/Conf").removeRecursively() && QFile(folder + "/Conf").open(QIODevice::WriteOnly);
    case Unwritable::ConfIsALink:
      return QDir().rename(folder + "/Conf", folder + "/Conf.saved") && QDir().mkpath(OutsideFolder()) &&
             QFile::link(OutsideFolder(), folder + "/Conf");
    }
    return false;
  }
  // Where the link of the last kind leads: it must stay empty.
  QString OutsideFolder() const { return QDir::cleanPath(program.partition() + "/../outside-conf"); }
  // What the front-end is told of the values that could not be saved.
  QString NotSavedMessage() const
  {
    QString const folder = program.sessionFolder("Stored");
    QString reason;
    switch (GetParam()) {
    case Unwritable::ReadOnlyMount:
      reason = "cannot create a new file beside " + folder + "/Conf/Conf.json: Read-only file system";
      break;
    case Unwritable::FullDisk:
      reason = "cannot write " + folder + "/Conf/Conf.json: No space left on device";
      break;
    case Unwritable::ConfIsAFile:
      reason = "cannot create the folder " + folder + "/Conf: Not a directory";
      break;
    case Unwritable::ConfIsALink:
      reason = "the folder " + folder + "/Conf is a link";
      break;
    }
    return "The values of session \"Stored\" could not be saved: " + reason + ".";
  }
  // Makes the folder writable again with the files it held before the stop.
  void Unblock()
  {
    QString const folder = program.sessionFolder("Stored");
    switch (GetParam()) {
    case Unwritable::ReadOnlyMount:
      Unmount(folder);
      break;
    case Unwritable::FullDisk:
      EXPECT_TRUE(QFile::remove(folder + "/filler"));
      break;
    case Unwritable::ConfIsAFile:
      EXPECT_TRUE(QFile::remove(folder + "/Conf"));
      EXPECT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/gateway/resources/Sessions/Stored/Conf",
                                  folder + "/Conf"));
      break;
    case Unwritable::ConfIsALink:
      EXPECT_TRUE(QFile::remove(folder + "/Conf"));
      EXPECT_TRUE(QDir().rename(folder + "/Conf.saved", folder + "/Conf"));
      break;
    }
  }
};

TEST_P(UnwritableSession, AStopThatCannotSaveKeepsTheOldFilesAndTheProgram)
{
  ASSERT_TRUE(program.StartSession("Stored"));
  ASSERT_TRUE(WriteVolume(77));
  QByteArray const information = File("Stored", "SessionInformationsFile.json");
  QString reason;
  if (!Block(&reason))
    GTEST_SKIP() << reason.toStdString();
  QByteArray const conf = File("Stored", "Conf/Conf.json");

  // The stop goes on as ever, and the user is told at once that the values are lost, and why.
  QStringList const stop = program.Exchange(R"({"id":"simu_stop"})", 5);
  ASSERT_EQ(stop.join(", ").toStdString(), "simu_state 2, simu_error, simu_stop, simu_state 3, simu_sessions");
  QJsonObject const error = program.frontEnd().At(1);
  EXPECT_EQ(error.value("code").toInt(-1), 3);
  EXPECT_EQ(error.value("message").toString(), NotSavedMessage());
  EXPECT_TRUE(ErrorLog().contains("Export data failed"));
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_EQ(File("Stored", "Conf/Conf.json"), conf);
  if (GetParam() == Unwritable::ConfIsALink) {
    EXPECT_TRUE(QDir(OutsideFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(ErrorLog().contains("The folder " + program.sessionFolder("Stored") +
                                    "/Conf is a link: nothing is read or written through it"));
  }
  // Only the values' folder is in the way in the last cases: the information file may take
  // the stop's date, but it stays whole.
  if (GetParam() != Unwritable::ConfIsAFile && GetParam() != Unwritable::ConfIsALink) {
    EXPECT_EQ(File("Stored", "SessionInformationsFile.json"), information);
  }
  EXPECT_FALSE(QJsonDocument::fromJson(File("Stored", "SessionInformationsFile.json")).isNull());
  EXPECT_FALSE(ErrorLog().isEmpty());

  // Writable again: the old values come back, and the next stop saves.
  Unblock();
  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  EXPECT_EQ(ReadDemoVolume(), kSavedVolume);
  ASSERT_TRUE(WriteVolume(78));
  EXPECT_TRUE(program.StopSession());
  ASSERT_TRUE(program.StartSession("Stored"));
  EXPECT_EQ(ReadDemoVolume(), 78);
  EXPECT_TRUE(program.StopSession());
}

std::string UnwritableName(::testing::TestParamInfo<Unwritable> const& param)
{
  switch (param.param) {
  case Unwritable::ReadOnlyMount:
    return "ReadOnlyMount";
  case Unwritable::FullDisk:
    return "FullDisk";
  case Unwritable::ConfIsAFile:
    return "ConfIsAFile";
  case Unwritable::ConfIsALink:
    return "ConfIsALink";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableSession,
                         ::testing::Values(Unwritable::ReadOnlyMount, Unwritable::FullDisk, Unwritable::ConfIsAFile,
                                           Unwritable::ConfIsALink),
                         UnwritableName);

// The ways the stop's copy of the partition's web folders into the session fails while the
// values are saved: a plain file where the session keeps its frame library (as an uploaded
// session may hold one), and a session on a nearly full disk that takes the values but not
// a 5 MiB still.
enum class WebFoldersBlocked { FrameLibraryIsAFile, NearlyFullDisk };

class WebFoldersNotSaved : public Faults, public ::testing::WithParamInterface<WebFoldersBlocked>
{
protected:
  QString Html() const { return program.partition() + "/html"; }
  QString Session() const { return program.sessionFolder("Stored"); }
  QByteArray Still() const
  {
    return GetParam() == WebFoldersBlocked::NearlyFullDisk ? QByteArray(5 * 1024 * 1024, 's') : QByteArray("still");
  }
  bool Block(QString* reason)
  {
    QString const folder = Session();
    switch (GetParam()) {
    case WebFoldersBlocked::FrameLibraryIsAFile:
      return WriteFile(folder + "/KY_FRAME_LIB", "not a folder");
    case WebFoldersBlocked::NearlyFullDisk: {
      QString const saved = folder + ".saved";
      if (!QDir().rename(folder, saved) || !QDir().mkpath(folder) ||
          !Mount({"-t", "tmpfs", "-o", "size=1m", "tmpfs"}, folder)) {
        *reason = "no tmpfs mount here";
        return false;
      }
      return CopyTreeForTest(saved, folder);
    }
    }
    return false;
  }
  QString Reason() const
  {
    switch (GetParam()) {
    case WebFoldersBlocked::FrameLibraryIsAFile:
      return "cannot create the folder " + Session() + "/KY_FRAME_LIB: Not a directory";
    case WebFoldersBlocked::NearlyFullDisk:
      return "cannot write " + Session() + "/KY_FRAME_LIB/still.raw: No space left on device";
    }
    return QString();
  }
  void Unblock()
  {
    switch (GetParam()) {
    case WebFoldersBlocked::FrameLibraryIsAFile:
      EXPECT_TRUE(QFile::remove(Session() + "/KY_FRAME_LIB"));
      break;
    case WebFoldersBlocked::NearlyFullDisk:
      EXPECT_TRUE(Run("mount", {"-o", "remount,size=16m", Session()}));
      break;
    }
  }
};

TEST_P(WebFoldersNotSaved, TheStopTellsTheFrontEndAndTheLogAndSavesTheRest)
{
  ASSERT_TRUE(WriteFile(Html() + "/FRAMELIB_THUMBNAIL/thumb.png", "thumb"));
  ASSERT_TRUE(WriteFile(Html() + "/KY_FRAME_LIB/still.raw", Still()));
  QString reason;
  if (!Block(&reason))
    GTEST_SKIP() << reason.toStdString();
  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  ASSERT_TRUE(WriteVolume(77));

  // The stop goes on as ever, and the user is told at once that the stills are lost, and why.
  QStringList const stop = program.Exchange(R"({"id":"simu_stop"})", 5);
  ASSERT_EQ(stop.join(", ").toStdString(), "simu_state 2, simu_error, simu_stop, simu_state 3, simu_sessions");
  QJsonObject const error = program.frontEnd().At(1);
  EXPECT_EQ(error.value("code").toInt(-1), 3);
  EXPECT_EQ(error.value("message").toString().toStdString(),
            ("The web folders of session \"Stored\" could not be saved: " + Reason() + ".").toStdString());
  EXPECT_TRUE(ErrorLog().contains("The web folder " + Html() + "/KY_FRAME_LIB was not saved into " + Session() +
                                  "/KY_FRAME_LIB: " + Reason()))
      << ErrorLog().toStdString();
  EXPECT_FALSE(ErrorLog().contains("Export data failed"));
  EXPECT_EQ(File("Stored", "FRAMELIB_THUMBNAIL/thumb.png"), "thumb");
  EXPECT_TRUE(program.StillAnswers());

  // The values were saved; once the way is clear, the next stop saves the still too.
  Unblock();
  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  EXPECT_EQ(ReadDemoVolume(), 77);
  EXPECT_TRUE(program.StopSession()) << Timeline(program.frontEnd()).join(", ").toStdString();
  EXPECT_EQ(File("Stored", "KY_FRAME_LIB/still.raw"), Still());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebFoldersNotSaved,
                         ::testing::Values(WebFoldersBlocked::FrameLibraryIsAFile, WebFoldersBlocked::NearlyFullDisk),
                         [](::testing::TestParamInfo<WebFoldersBlocked> const& param) {
                           return param.param == WebFoldersBlocked::FrameLibraryIsAFile ? "FrameLibraryIsAFile"
                                                                                        : "NearlyFullDisk";
                         });

// An upgrade whose copy cannot take the upgraded values (a folder stands at the name of
// its values' file): the user is told which session's values are lost and why, and the
// upgrade answers as ever.
TEST(UpgradeFaults, AnUpgradeThatCannotSaveTheValuesTellsTheFrontEnd)
{
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  // Version 2.1 of the fixture's device, with the platform files of 2.0.
  QString const install = program.partition() + "/kyVARUDUDUDU";
  ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/upgrade/kyVARUDUDUDU", install));
  for (char const* folder : {"Lua", "Triggers", "Variables"})
    ASSERT_TRUE(
        CopyTreeForTest(install + "/Platforms/Switcher_2/" + folder, install + "/Platforms/Switcher_2_1/" + folder));
  QString const conf = program.sessionFolder("Stored") + "/Conf/Conf.json";
  ASSERT_TRUE(QFile::remove(conf) && QDir().mkpath(conf + "/in-the-way"));
  ASSERT_TRUE(program.Start()) << program.output().toStdString();

  QStringList const upgrade =
      program.Exchange(R"({"id":"simu_upgrader","name":"Stored","upgraderFrom":"2.0","upgraderTo":"2.1"})", 4);
  ASSERT_EQ(upgrade.join(", ").toStdString(), "simu_upgrader, simu_error, simu_upgrader, simu_sessions");
  QString const copy = program.frontEnd().At(2).value("name").toString();
  ASSERT_TRUE(copy.startsWith("Stored_")) << copy.toStdString();
  EXPECT_EQ(program.frontEnd().At(2).value("status"), QJsonValue(true));
  QString const reason =
      "cannot put the new file in place of " + program.sessionFolder(copy) + "/Conf/Conf.json: Is a directory";
  QJsonObject const error = program.frontEnd().At(1);
  EXPECT_EQ(error.value("code").toInt(-1), 3);
  EXPECT_EQ(error.value("message").toString().toStdString(),
            ("The values of session \"" + copy + "\" could not be saved: " + reason + ".").toStdString());
  QString const log = QString::fromUtf8(ReadFile(install + "/Logs/Varudududu/CURRENT_ERROR.log"));
  EXPECT_TRUE(log.contains("The values of session \"" + copy + "\" were not saved: " + reason)) << log.toStdString();
  EXPECT_TRUE(program.StillAnswers());
  program.Kill();
}

// Killed at several moments of a stop and started again: every session still lists and
// starts, with either the values of that stop or the ones saved before.
TEST_F(Faults, KilledDuringAStopAndStartedAgain)
{
  int saved = kSavedVolume;
  int const delaysMs[] = {0, 1, 3, 8, 20};
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(program.StartSession("Stored")) << "round " << round;
    int const written = 40 + round;
    ASSERT_TRUE(WriteVolume(written));
    program.frontEnd().Send(QByteArray(R"({"id":"simu_stop"})"));
    program.frontEnd().Socket().flush();
    if (delaysMs[round] > 0)
      QTest::qWait(delaysMs[round]);
    ::kill(static_cast<pid_t>(program.Pid()), SIGKILL);
    program.Kill();

    ASSERT_TRUE(program.Start()) << "round " << round << ": " << program.output().toStdString();
    EXPECT_EQ(program.SessionsNumber(), 3) << "round " << round;
    EXPECT_FALSE(QJsonDocument::fromJson(File("Stored", "SessionInformationsFile.json")).isNull()) << round;
    EXPECT_FALSE(QJsonDocument::fromJson(File("Stored", "Conf/Conf.json")).isNull()) << round;
    ASSERT_TRUE(program.StartSession("Stored")) << "round " << round;
    int const volume = ReadDemoVolume();
    EXPECT_TRUE(volume == written || volume == saved) << "round " << round << ": " << volume;
    ASSERT_TRUE(program.StopSession());
    saved = volume;
  }
}

} // namespace
