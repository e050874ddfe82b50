/*
 * Checks rotation of the INFO and ERROR pair: after a number of accepted info and error lines,
 * tracing moves to new files named after the current pair with .log.001, .log.002 and so on, each
 * starting with a PROGRAM RESTART line. The helpers turn a short sequence string into info, error
 * and debug traces; the tests then wait for the trace thread to write and read the files back.
 * Cases cover the threshold line, two threads writing across a rotation, a rotation that fails and
 * a stop followed by a rotating start.
 */
#include "trace_log_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace
{

void trace(QChar kind, QString const& text)
{
  if (kind == 'I')
    KyTracesLevelInfo(text, TRACES_MESSAGE_M);
  else if (kind == 'E')
    KyTracesLevelError(text, TRACES_MESSAGE_M);
  else
    KyTracesLevelDebug(text);
}

// Traces a sequence such as "I1 E2 D3": kind letter then a tag that becomes the text.
void traceSequence(QString const& sequence)
{
  // Each item is traced with itself as text, so I1 writes the line I1.
  for (QString const& item : sequence.split(' ', Qt::SkipEmptyParts))
    trace(item[0], item);
}

} // namespace

TEST_F(TraceLogTest, ThresholdLineIsTheFirstOfTheNewPair)
{
  // Every fifth accepted line (info and error together) prunes and rotates before it is
  // written; debug lines never count.
  startTraces(5, CallBackEventTraceCounter);
  // I1, E2, I3 and I4 count 1 to 4; E5 is fifth and goes to the new pair, and I10, the tenth, to
  // the third pair. That gives 4+4+2 info lines and 2+3+1 error lines, header lines included.
  traceSequence("I1 E2 D- D- I3 I4 E5 I6 I7 E8 I9 I10");
  ASSERT_TRUE(waitForLines("INFO", 10));
  ASSERT_TRUE(waitForLines("ERROR", 6));

  QStringList const info = logFiles("INFO");
  QStringList const error = logFiles("ERROR");
  ASSERT_EQ(info.size(), 3);
  ASSERT_EQ(error.size(), 3);
  EXPECT_TRUE(info[1].endsWith(".log.001") && info[2].endsWith(".log.002"));
  // The first 15 characters hold the run number, the kind and the start of the stamp, so a rotated
  // file keeps the name of its run.
  EXPECT_EQ(QFileInfo(info[1]).fileName().left(15), QFileInfo(info[0]).fileName().left(15));
  EXPECT_EQ(messages(info[0]), (QStringList{"SimApp Varudududu PROGRAM START", "I1", "I3", "I4"}));
  EXPECT_EQ(messages(error[0]), (QStringList{"SimApp Varudududu PROGRAM START", "E2"}));
  EXPECT_EQ(messages(error[1]), (QStringList{"PROGRAM RESTART", "E5", "E8"}));
  EXPECT_EQ(messages(info[1]), (QStringList{"PROGRAM RESTART", "I6", "I7", "I9"}));
  EXPECT_EQ(messages(info[2]), (QStringList{"PROGRAM RESTART", "I10"}));
  EXPECT_EQ(messages(error[2]), (QStringList{"PROGRAM RESTART"}));
  EXPECT_TRUE(readLines(info[1])[0].startsWith("[")) << "restart line names the rotating thread";
  EXPECT_TRUE(readLines(info[1])[0].contains("][MAIN][M]"));
}

TEST_F(TraceLogTest, TwoThreadsAcrossTheRotationLoseAndSplitNoLine)
{
  constexpr int kLinesPerThread = 6000;
  // 12000 accepted lines pass the threshold of 10300 once, so each kind ends with one rotated
  // file.
  startTraces(10300, CallBackEventTraceCounter);
  auto writer = [](QString const& tag) {
    return [tag] {
      for (int i = 0; i < kLinesPerThread; ++i)
        trace(i % 3 == 0 ? 'E' : 'I', QString("%1-%2").arg(tag).arg(i));
    };
  };
  QThread* const first = QThread::create(writer("A"));
  QThread* const second = QThread::create(writer("B"));
  first->setObjectName("THREAD_A");
  second->setObjectName("THREAD_B");
  first->start();
  second->start();
  ASSERT_TRUE(first->wait(60000) && second->wait(60000));
  delete first;
  delete second;

  // Every third line, from i = 0, is an error: (6000 + 2) / 3 = 2000 per thread; the +2 in the
  // waits counts the start and restart lines.
  int const errorsPerThread = (kLinesPerThread + 2) / 3;
  ASSERT_TRUE(waitForLines("ERROR", 2 * errorsPerThread + 2));
  ASSERT_TRUE(waitForLines("INFO", 2 * (kLinesPerThread - errorsPerThread) + 2));

  // Group 1 is the thread name, THREAD_A written as A; groups 2 and 3 are the tag and index, so an
  // unbroken line carries the same letter twice.
  QRegularExpression const lineForm("^\\[\\d{13}\\]\\[(A|B)\\]\\[M\\]([AB])-(\\d+)$");
  QHash<QString, int> seen;
  for (QString const kind : {"INFO", "ERROR"}) {
    QStringList const files = logFiles(kind);
    ASSERT_EQ(files.size(), 2) << kind.toStdString();
    EXPECT_TRUE(files[1].endsWith(".log.001"));
    QHash<QString, int> lastIndex{{"A", -1}, {"B", -1}};
    for (QString const& file : files) {
      QStringList const lines = readLines(file);
      EXPECT_TRUE(lines[0].endsWith(file == files[0] ? "PROGRAM START" : "PROGRAM RESTART"));
      for (QString const& line : lines.mid(1)) {
        QRegularExpressionMatch const match = lineForm.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2));
        int const index = match.captured(3).toInt();
        // Lines of one thread keep their order across the two files.
        EXPECT_GT(index, lastIndex[match.captured(2)]);
        lastIndex[match.captured(2)] = index;
        // Every tagged line is tallied, so a lost or doubled line shows in the checks below.
        ++seen[match.captured(2) + "-" + match.captured(3)];
      }
    }
  }
  ASSERT_EQ(seen.size(), 2 * kLinesPerThread);
  for (auto it = seen.cbegin(); it != seen.cend(); ++it)
    ASSERT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST_F(TraceLogTest, FailedRotationKeepsTheCurrentPairAndRetriesLater)
{
  // With a threshold of 2 the second accepted line, I2, attempts a rotation.
  startTraces(2, CallBackEventTraceCounter);
  QString const errorFile = QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget();
  QString const infoFile = QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget();
  // A folder where the first rotated error file should go makes the rotation fail.
  ASSERT_TRUE(QDir().mkpath(errorFile + ".001"));
  traceSequence("I1 I2 E3");
  ASSERT_TRUE(waitForLines("INFO", 3));
  // The failed rotation leaves the first pair in use: I2 and then E3 are written there and the
  // CURRENT link keeps its target.
  EXPECT_EQ(messages(infoFile), (QStringList{"SimApp Varudududu PROGRAM START", "I1", "I2"}));
  EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget(), infoFile);

  ASSERT_TRUE(QDir(errorFile + ".001").removeRecursively());
  // With the folder gone, I4, the fourth accepted line, rotates and becomes the first line after
  // the restart line of the new info file.
  traceSequence("I4");
  ASSERT_TRUE(waitForLines("INFO", 5));
  // Error lines: the start line and E3 in the first file, the restart line in the second.
  ASSERT_TRUE(waitForLines("ERROR", 3));
  EXPECT_EQ(messages(errorFile), (QStringList{"SimApp Varudududu PROGRAM START", "E3"}));
  EXPECT_EQ(messages(infoFile + ".001"), (QStringList{"PROGRAM RESTART", "I4"}));
  EXPECT_EQ(messages(errorFile + ".001"), (QStringList{"PROGRAM RESTART"}));
  EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget(), errorFile + ".001");
}

TEST_F(TraceLogTest, StopDropsLinesAndARotationEnablesAgain)
{
  startTraces();
  // While stopped, traces are dropped; KyTracesStart(true) then opens a new pair, so the after
  // lines follow its restart lines.
  KyTracesStop();
  traceSequence("I-dropped E-dropped");
  KyTracesStart(true);
  traceSequence("I-after E-after");
  ASSERT_TRUE(waitForLines("INFO", 3));
  ASSERT_TRUE(waitForLines("ERROR", 3));
  QStringList const info = logFiles("INFO");
  EXPECT_EQ(messages(info[0]), (QStringList{"SimApp Varudududu PROGRAM START"}));
  EXPECT_EQ(messages(info[1]), (QStringList{"PROGRAM RESTART", "I-after"}));
  EXPECT_EQ(messages(logFiles("ERROR")[1]), (QStringList{"PROGRAM RESTART", "E-after"}));
}
