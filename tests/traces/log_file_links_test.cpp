// What someone lays at the name of a log file (the logs folder may be open to others, and
// the program often runs as root): a link is never written through, a pipe never written
// into, and the lines go on to the files of the program. A second hard link (a backup that
// hard-links the logs folder) keeps the earlier lines, and a new file starts under the name.
#include "trace_log_fixture.h"

#include "traces/trace_files.h"

#include "support/test_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum class Laid { LinkToAnOutsideFile, DanglingLink, HardLinkToAnOutsideFile, PipeWithAReader };

struct LaidCase {
  char const* label;
  Laid laid;
  // A new file is started under the name; otherwise the line is lost.
  bool startsAnew;
};

LaidCase const kLaidCases[] = {
    {"a link to a file outside", Laid::LinkToAnOutsideFile, false},
    {"a dangling link", Laid::DanglingLink, false},
    {"a hard link to a file outside", Laid::HardLinkToAnOutsideFile, true},
    {"a pipe that someone reads", Laid::PipeWithAReader, false},
};

QByteArray Name(QString const& path)
{
  return QFile::encodeName(path);
}

// Lays the thing at the name; the pipe's reading end is returned (-1 for the others).
int Lay(Laid laid, QString const& name, QString const& outside, QString const& missing)
{
  switch (laid) {
  case Laid::LinkToAnOutsideFile:
    EXPECT_TRUE(QFile::link(outside, name));
    return -1;
  case Laid::DanglingLink:
    EXPECT_TRUE(QFile::link(missing, name));
    return -1;
  case Laid::HardLinkToAnOutsideFile:
    EXPECT_EQ(::link(Name(outside).constData(), Name(name).constData()), 0);
    return -1;
  case Laid::PipeWithAReader:
    EXPECT_EQ(::mkfifo(Name(name).constData(), 0666), 0);
    return ::open(Name(name).constData(), O_RDONLY | O_NONBLOCK);
  }
  return -1;
}

// Bytes waiting in the pipe (none is what the test wants).
QByteArray Drain(int reader)
{
  QByteArray received;
  char buffer[4096];
  for (ssize_t count = 0; (count = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<int>(count));
  return received;
}

class LogFileLinks : public TraceLogTest
{
protected:
  QString outside() const { return m_install.root() + "/outside.txt"; }
  QString missing() const { return m_install.root() + "/missing.txt"; }

  // Waits (bounded) until the file's messages hold the text.
  static bool waitForMessage(QString const& path, QString const& text)
  {
    QDeadlineTimer const deadline(20000);
    while (!messages(path).contains(text)) {
      if (deadline.hasExpired())
        return false;
      QThread::msleep(5);
    }
    return true;
  }
};

} // namespace

// Each line opens its file again: a link or a pipe laid in place of the current information
// file (after the file was deleted) is refused and the line is lost; a hard link is left to
// its other name and the line starts a new file, after one line saying so. The outside file
// never changes, and the error file, which is the program's own, takes its lines as before.
TEST_F(LogFileLinks, ALineIsNeverWrittenThroughWhatWasLaidAtItsFileName)
{
  startTraces();
  QString const infoFile = QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget();
  QString const errorFile = QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget();
  ASSERT_TRUE(QFile::remove(infoFile));
  for (LaidCase const& c : kLaidCases) {
    SCOPED_TRACE(c.label);
    QString const tag = QString::number(static_cast<int>(c.laid));
    QFile::remove(outside());
    ASSERT_TRUE(WriteFile(outside(), "outside\n"));
    int const reader = Lay(c.laid, infoFile, outside(), missing());

    KyTracesLevelInfo("I" + tag, TRACES_MESSAGE_M);
    KyTracesLevelError("E" + tag, TRACES_MESSAGE_M);
    // One thread writes both files, in turn: the error line comes after the information line.
    EXPECT_TRUE(waitForMessage(errorFile, "E" + tag));

    EXPECT_EQ(ReadFile(outside()), "outside\n");
    if (c.startsAnew) {
      EXPECT_FALSE(QFileInfo(infoFile).isSymLink());
      EXPECT_EQ(messages(infoFile), QStringList({TraceFiles::StartedAnewText(), "I" + tag}));
    }
    EXPECT_FALSE(QFileInfo::exists(missing()));
    if (reader >= 0) {
      EXPECT_EQ(Drain(reader), QByteArray());
      ::close(reader);
    }
    ASSERT_TRUE(QFile::remove(infoFile));
  }
  // The name free again, the file is made afresh.
  KyTracesLevelInfo("I-again", TRACES_MESSAGE_M);
  EXPECT_TRUE(waitForMessage(infoFile, "I-again"));
  EXPECT_FALSE(QFileInfo(infoFile).isSymLink());
}

// A new pair of files starts with a fresh file under each name: a pair whose name holds a
// link or a pipe is not started (the current pair stays in use, as when it cannot be made),
// and the next rotation starts it once the name is free. A hard link laid at the name is
// left to its other name: the pair starts anew, its first line first and then the notice.
TEST_F(LogFileLinks, ARotationNeverStartsAFileThroughWhatWasLaidAtItsName)
{
  startTraces(2, CallBackEventTraceCounter);
  QString const infoFile = QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget();
  QString const errorFile = QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget();
  int line = 0;
  for (LaidCase const& c : kLaidCases) {
    if (c.startsAnew)
      continue;
    SCOPED_TRACE(c.label);
    QFile::remove(outside());
    ASSERT_TRUE(WriteFile(outside(), "outside\n"));
    int const reader = Lay(c.laid, errorFile + ".001", outside(), missing());

    // Two lines reach the threshold: the rotation is tried, and the next line shows where
    // the writer went.
    KyTracesLevelInfo("I" + QString::number(++line), TRACES_MESSAGE_M);
    KyTracesLevelInfo("I" + QString::number(++line), TRACES_MESSAGE_M);
    QString const shown = "I" + QString::number(++line);
    KyTracesLevelInfo(shown, TRACES_MESSAGE_M);
    EXPECT_TRUE(waitForMessage(infoFile, shown));

    EXPECT_EQ(ReadFile(outside()), "outside\n");
    EXPECT_FALSE(QFileInfo::exists(missing()));
    EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget(), errorFile);
    EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget(), infoFile);
    if (reader >= 0) {
      EXPECT_EQ(Drain(reader), QByteArray());
      ::close(reader);
    }
    ASSERT_TRUE(QFile::remove(errorFile + ".001"));
  }
  // Once the name is free, the next rotation starts the new pair: nine lines so far, the
  // tenth reaches the threshold.
  KyTracesLevelInfo("I-last1", TRACES_MESSAGE_M);
  KyTracesLevelInfo("I-last2", TRACES_MESSAGE_M);
  EXPECT_TRUE(waitForMessage(errorFile + ".001", "PROGRAM RESTART"));
  EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget(), errorFile + ".001");
  EXPECT_FALSE(QFileInfo(errorFile + ".001").isSymLink());

  // A hard link at the next pair's name: the twelfth line starts that pair anyway.
  QFile::remove(outside());
  ASSERT_TRUE(WriteFile(outside(), "outside\n"));
  Lay(Laid::HardLinkToAnOutsideFile, errorFile + ".002", outside(), missing());
  KyTracesLevelInfo("I-last3", TRACES_MESSAGE_M);
  KyTracesLevelInfo("I-last4", TRACES_MESSAGE_M);
  EXPECT_TRUE(waitForMessage(infoFile + ".002", "I-last4"));
  EXPECT_EQ(ReadFile(outside()), "outside\n");
  EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget(), errorFile + ".002");
  EXPECT_FALSE(QFileInfo(errorFile + ".002").isSymLink());
  QStringList const started = messages(errorFile + ".002");
  ASSERT_EQ(started.size(), 2);
  EXPECT_TRUE(started[0].endsWith("PROGRAM RESTART"));
  EXPECT_EQ(started[1], TraceFiles::StartedAnewText());
  // The information file of the pair had no other link: no notice there.
  EXPECT_TRUE(messages(infoFile + ".002").first().endsWith("PROGRAM RESTART"));
  EXPECT_FALSE(messages(infoFile + ".002").contains(TraceFiles::StartedAnewText()));
}

// What a backup that hard-links the logs folder while the program runs does: the backup's
// link keeps exactly the lines written so far, and the later lines go on, after one line
// saying so, in a new file under the log's name.
TEST_F(LogFileLinks, ALogWithASecondHardLinkGoesOnInANewFileAndTheOtherLinkKeepsItsLines)
{
  startTraces();
  QString const infoFile = QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget();
  KyTracesLevelInfo("before", TRACES_MESSAGE_M);
  ASSERT_TRUE(waitForMessage(infoFile, "before"));
  QString const backup = m_install.root() + "/backup.log";
  ASSERT_EQ(::link(Name(infoFile).constData(), Name(backup).constData()), 0);
  QByteArray const earlier = ReadFile(backup);

  KyTracesLevelInfo("after1", TRACES_MESSAGE_M);
  KyTracesLevelInfo("after2", TRACES_MESSAGE_M);
  ASSERT_TRUE(waitForMessage(infoFile, "after2"));

  EXPECT_EQ(ReadFile(backup), earlier);
  EXPECT_EQ(messages(infoFile), QStringList({TraceFiles::StartedAnewText(), "after1", "after2"}));
  struct stat status {
  };
  ASSERT_EQ(::lstat(Name(infoFile).constData(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_nlink, 1u);
  // The notice is a line of the log's own format, written by the trace thread.
  EXPECT_TRUE(readLines(infoFile).first().contains(QRegularExpression("^\\[\\d{13}\\]\\[TRACES\\]\\[M\\]The earlier")))
      << readLines(infoFile).first().toStdString();
}
