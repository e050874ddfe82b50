// A client that pours short Plumox commands into port 4521 of the real program, running a
// device whose Plumox codec only works its queue off when asked: the codec's queue stays
// bounded, memory stays flat and the KYP port keeps answering.

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/test_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <iostream>

namespace
{

constexpr qint64 kFloodBytes = 10 * 1024 * 1024;
constexpr int kCodecQueueBound = 1024; // the core's bound on the codec's waiting calls
// A KYP answer during the flood may take kWaitFactor times the longest of a few answers
// before it, and kFloodAnswerMs at least, but never kHangMs. The quiet answers take a few
// milliseconds in every build; the flood's took about as long in a Release build, and up to
// 500 times as long under ThreadSanitizer on a loaded machine.
constexpr qint64 kFloodAnswerMs = 5000;
constexpr qint64 kWaitFactor = 1000;
constexpr qint64 kHangMs = 60000;

QByteArray ShortCommands(int count)
{
  QByteArray block;
  for (int i = 0; i < count; ++i)
    block += "{Cmd|" + QByteArray::number(i).rightJustified(6, '0') + "}" + QByteArray(1, '\0');
  return block;
}

TEST(PlumoxFlood, TenMegabytesOfShortCommandsKeepMemoryFlatAndTheKypPortAnswering)
{
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare(QStringLiteral("core/partition")));
  {
    QFile settings(program.partition() + "/kyVARUDUDUDU/settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[General]\nslowPerformance=false\n");
  }
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.StartSession(QStringLiteral("Lab saved"))) << program.output().toStdString();

  TcpTestClient steady;
  ASSERT_TRUE(steady.Connect(kFixedKypPort));
  ASSERT_EQ(KypAsk(steady, "VOL\n", "VOL"), "33");
  // The longest KYP answer wait over a few asks before the flood, in this build and on this
  // machine now: the flood may stretch the answers (the main thread hands the commands on
  // between them), never stop them.
  qint64 quietWaitMs = 0;
  for (int i = 0; i < 10; ++i) {
    QElapsedTimer wait;
    wait.start();
    ASSERT_EQ(KypAsk(steady, "VOL\n", "VOL"), "33");
    quietWaitMs = qMax(quietWaitMs, wait.elapsed());
  }
  qint64 const allowedWaitMs = qMin(kHangMs, qMax(kFloodAnswerMs, kWaitFactor * quietWaitMs));
  TcpTestClient plumox; // reads everything the program sends to Plumox clients
  ASSERT_TRUE(plumox.Connect(kFixedPlumoxPort));
  Settle(300);
  qint64 const residentBefore = program.Figures().residentKb;
  // Memory is judged over the flood's last three quarters. By the first quarter's end the
  // codec's queue is full and every further command takes the path that drops it, and the
  // memory each build keeps for itself under such traffic has been taken: ThreadSanitizer's
  // own grows by 6 to 14 MB over the first megabyte alone, AddressSanitizer's by about 10 MB
  // over the first quarter (Release: under 1 MB over the whole flood). Whatever the program
  // kept of the commands would grow with the flood on.
  qint64 residentWarm = -1;

  QByteArray const block = ShortCommands(5041); // 13 bytes each, just under 64 KiB
  QTcpSocket flood;
  flood.connectToHost(QHostAddress::LocalHost, kFixedPlumoxPort);
  ASSERT_TRUE(flood.waitForConnected(5000));
  QObject::connect(&flood, &QTcpSocket::readyRead, [&flood] { flood.readAll(); });
  qint64 sent = 0;
  int asked = 0;
  qint64 residentMax = -1;
  QStringList floodWaitsMs; // one per megabyte sent
  while (sent < kFloodBytes && flood.state() == QAbstractSocket::ConnectedState) {
    if (flood.bytesToWrite() < 4 * block.size())
      sent += flood.write(block);
    QTest::qWait(1);
    if (sent / (1024 * 1024) > asked) {
      ++asked;
      QElapsedTimer wait;
      wait.start();
      bool const answered = !KypAsk(steady, "VOL\n", "VOL", static_cast<int>(allowedWaitMs)).isNull();
      floodWaitsMs << QString::number(wait.elapsed());
      ASSERT_TRUE(answered) << "no KYP answer within " << allowedWaitMs << " ms after " << sent
                            << " bytes (before the flood: at most " << quietWaitMs
                            << " ms; during it so far: " << floodWaitsMs.join(", ").toStdString() << " ms)";
      qint64 const resident = program.Figures().residentKb;
      if (residentWarm < 0 && sent >= kFloodBytes / 4)
        residentWarm = resident;
      else if (residentWarm >= 0)
        residentMax = qMax(residentMax, resident);
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return flood.bytesToWrite() == 0; }, 30000));
  EXPECT_EQ(flood.state(), QAbstractSocket::ConnectedState); // a flood is dropped, not the client
  // The program may still be handing the last chunks on; it is done once the KYP port,
  // served by the same main thread, answers.
  Settle(500);
  EXPECT_EQ(KypAsk(steady, "VOL\n", "VOL"), "33");
  qint64 const residentAfter = program.Figures().residentKb;
  residentMax = qMax(residentMax, residentAfter);
  std::cout << "Plumox flood of " << sent << " bytes: VmRSS " << residentBefore << " kB before, " << residentWarm
            << " kB after a quarter, " << residentMax << " kB at most from then on, " << residentAfter << " kB after\n"
            << "KYP answer waits: at most " << quietWaitMs << " ms before the flood, "
            << floodWaitsMs.join(", ").toStdString() << " ms during it, " << allowedWaitMs << " ms allowed\n";
  ASSERT_GE(residentWarm, 0);
  EXPECT_LT(residentMax, residentWarm + 20 * 1024);

  // One flood, told by one trace, lasts from the command that finds the codec's queue full
  // to the codec's next run, which works the queue off. The codec has not run yet: however
  // long the commands kept coming, so far they made one flood.
  QString const errorLog = program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log";
  auto const floodTraces = [&] {
    return ReadFile(errorLog).count("The Plumox command codec has too many commands waiting");
  };
  EXPECT_TRUE(WaitUntil([&] { return floodTraces() > 0; }, 5000));
  Settle(300);
  EXPECT_EQ(floodTraces(), 1) << ReadFile(errorLog).toStdString();

  // The codec works its queue off when POLL is written: what waited is answered, no more
  // than the bound.
  plumox.Take();
  steady.Send("POL1\n");
  QByteArray answered;
  ASSERT_TRUE(WaitUntil(
      [&] {
        QByteArray const now = plumox.Received();
        bool const stable = !now.isEmpty() && now == answered && now.contains("POL1");
        answered = now;
        return stable;
      },
      30000));
  Settle(300);
  int const replies = plumox.Received().count("PLX {Cmd|");
  EXPECT_GT(replies, 0);
  EXPECT_LE(replies, kCodecQueueBound);
  // Commands of the flood that the program had not yet read when the codec ran (the client's
  // last bytes may still wait in the socket) fill the emptied queue again: a second flood,
  // told once more. No more than that: the codec does not run again.
  EXPECT_LE(floodTraces(), 2) << ReadFile(errorLog).toStdString();

  EXPECT_EQ(KypAsk(steady, "VOL\n", "VOL"), "33");
  EXPECT_TRUE(program.StopSession());
}

} // namespace
