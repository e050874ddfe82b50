// What someone lays at the name of a log file (the logs folder may be open to others, and
// the program often runs as root): a link is never written through, a pipe never written
// into, and the lines go on to the files of the program.
#include "trace_log_fixture.h"

#include "support/test_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum class Laid { LinkToAnOutsideFile, DanglingLink, HardLinkToAnOutsideFile, PipeWithAReader };

struct LaidCase {
  char const* label;
  Laid laid;
};

LaidCase const kLaidCases[] = {
    {"a link to a file outside", Laid::LinkToAnOutsideFile},
    {"a dangling link", Laid::DanglingLink},
    {"a hard link to a file outside", Laid::HardLinkToAnOutsideFile},
    {"a pipe that someone reads", Laid::PipeWithAReader},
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

// Each line opens its file again: one laid in place of the current information file (after
// the file was deleted) is refused; the line is lost, the outside file never changes, and
// the error file, which is the program's own, takes its lines as before.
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

// A new pair of files starts with a fresh file under each name: a pair whose name holds what
// was laid there is not started (the current pair stays in use, as when it cannot be made),
// and the next rotation starts it once the name is free.
TEST_F(LogFileLinks, ARotationNeverStartsAFileThroughWhatWasLaidAtItsName)
{
  startTraces(2, CallBackEventTraceCounter);
  QString const infoFile = QFileInfo(appFolder() + "/CURRENT_INFO.log").symLinkTarget();
  QString const errorFile = QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget();
  int line = 0;
  for (LaidCase const& c : kLaidCases) {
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
  // Once the name is free, the next rotation starts the new pair: twelve lines so far, the
  // fourteenth reaches the threshold.
  KyTracesLevelInfo("I-last1", TRACES_MESSAGE_M);
  KyTracesLevelInfo("I-last2", TRACES_MESSAGE_M);
  EXPECT_TRUE(waitForMessage(errorFile + ".001", "PROGRAM RESTART"));
  EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_ERROR.log").symLinkTarget(), errorFile + ".001");
  EXPECT_FALSE(QFileInfo(errorFile + ".001").isSymLink());
}
