/*
 * Checks the form of each trace line (thread name, M or V marker, millisecond stamp and escaped
 * text), that observers get texts while tracing is off, that a deleted file is recreated, and two
 * formatting helpers that need no running writer, TraceFormat::ClientText and
 * KyTracesFormatLocation.
 */
#include "support/trace_capture.h"
#include "trace_log_fixture.h"
#include "traces/trace_format.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <thread>

TEST_F(TraceLogTest, LinesNameTheCallingThread)
{
  struct Row {
    QString objectName;
    QString expected;
  };
  // THREAD_ is taken out wherever it occurs in the object name, and an empty name is written as
  // UNKNOWN.
  Row const rows[] = {
      {"THREAD_MAIN", "MAIN"},      {"THREAD_TRACES", "TRACES"}, {"A_THREAD_B", "A_B"},
      {"THREAD_X_THREAD_Y", "X_Y"}, {"Plain", "Plain"},          {"", "UNKNOWN"},
  };
  startTraces();
  for (Row const& row : rows) {
    QThread* const thread = QThread::create([] { KyTracesLevelInfo("from a thread", TRACES_MESSAGE_M); });
    thread->setObjectName(row.objectName);
    thread->start();
    // Each thread is joined before the next starts, so lines appear in row order.
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
  }
  // A thread that Qt did not start has no name either.
  std::thread([] { KyTracesLevelInfo("from a thread", TRACES_MESSAGE_M); }).join();
  // The start line, six Qt threads and one std::thread.
  ASSERT_TRUE(waitForLines("INFO", 1 + 6 + 1));

  QStringList const lines = readLines(logFiles("INFO")[0]).mid(1);
  QRegularExpression const form("^\\[\\d{13}\\]\\[([^\\]]*)\\]\\[M\\]from a thread$");
  QStringList names;
  for (QString const& line : lines) {
    QRegularExpressionMatch const match = form.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    names.append(match.captured(1));
  }
  EXPECT_EQ(names, (QStringList{"MAIN", "TRACES", "A_B", "X_Y", "Plain", "UNKNOWN", "UNKNOWN"}));
}

TEST_F(TraceLogTest, MarkerAndTimeFollowTheCall)
{
  startTraces();
  qint64 const before = QDateTime::currentMSecsSinceEpoch();
  KyTracesLevelInfo("plain", TRACES_MESSAGE_M);
  KyTracesLevelInfo("verbose", TRACES_MESSAGE_V);
  qint64 const after = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(waitForLines("INFO", 3));
  QStringList const lines = readLines(logFiles("INFO")[0]);
  EXPECT_TRUE(lines[1].endsWith("][MAIN][M]plain"));
  EXPECT_TRUE(lines[2].endsWith("][MAIN][V]verbose"));
  // Characters 1 to 13 follow the opening bracket; the stamp must lie between the times taken
  // around the calls, not when the trace thread writes.
  qint64 const stamp = lines[2].mid(1, 13).toLongLong();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(TraceLogTest, ControlCharactersAreEscapedSoOneTraceIsOneLine)
{
  struct Row {
    QString text;
    QString written;
  };
  // Control characters become \n, \r, \t or \x with two upper-case hex digits; backslash, % and
  // UTF-8 letters are kept as they are.
  Row const rows[] = {
      {"first\nsecond", "first\\nsecond"},
      {"ends with a newline\n", "ends with a newline\\n"},
      {"carriage\rreturn and\ttab", "carriage\\rreturn and\\ttab"},
      {QString("nul") + QChar(0) + "byte", "nul\\x00byte"},
      {"bell\x07 escape\x1b delete\x7f", "bell\\x07 escape\\x1B delete\\x7F"},
      {"back\\slash, 100% and \xc3\xa9t\xc3\xa9", "back\\slash, 100% and \xc3\xa9t\xc3\xa9"},
  };
  startTraces();
  for (Row const& row : rows)
    KyTracesLevelError(row.text, TRACES_MESSAGE_M);
  ASSERT_TRUE(waitForLines("ERROR", 1 + std::size(rows)));
  QStringList const written = messages(logFiles("ERROR")[0]).mid(1);
  // Equal counts show that no trace was split into extra lines.
  ASSERT_EQ(written.size(), static_cast<int>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(written[i], rows[i].written) << "row " << i;
}

TEST_F(TraceLogTest, ObserverSeesTextsEvenWhileTracingIsOff)
{
  TraceCapture capture;
  startTraces();
  KyTracesStop();
  // The error macro adds a location while the info text reaches the observer unchanged; debug
  // traces never reach it.
  KY_TRACE_ERROR("error while off");
  KY_TRACE_INFO("info while off");
  KyTracesLevelDebug("debug is not offered");
  EXPECT_TRUE(capture.hasError("error while off"));
  EXPECT_TRUE(capture.errors()[0].contains("() Line "));
  EXPECT_EQ(capture.infos(), QStringList{"info while off"});
  EXPECT_EQ(capture.errors().size(), 1);
  // KyTracesStart(false) enables without rotating, so the line goes to the first info file.
  KyTracesStart(false);
  KyTracesLevelInfo("on again", TRACES_MESSAGE_M);
  ASSERT_TRUE(waitForLines("INFO", 2));
  EXPECT_EQ(messages(logFiles("INFO")[0]).last(), "on again");
}

TEST_F(TraceLogTest, WriterRecreatesADeletedFile)
{
  startTraces();
  QString const info = logFiles("INFO")[0];
  ASSERT_TRUE(QFile::remove(info));
  KyTracesLevelInfo("after deletion", TRACES_MESSAGE_M);
  ASSERT_TRUE(waitForLines("INFO", 1));
  // The recreated file holds only the new line, without a start line.
  EXPECT_EQ(messages(info), QStringList{"after deletion"});
}

TEST(TraceClientText, CutAfter200CharactersWithTheFullSizeInBytes)
{
  QString const e = QString::fromUtf8("\xC3\xA9");            // two bytes in UTF-8
  QString const clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // a surrogate pair, four bytes
  struct Row {
    char const* name;
    QString text;
    QString expected;
  };
  // Cuts after 200 UTF-16 units and appends the size of the whole text in UTF-8 bytes: 300 é are
  // 600 bytes. A surrogate pair across position 200 is dropped whole, leaving 199 a, and 199 + 4 +
  // 1 = 204 bytes. Escaping comes after the cut, so 300 newlines give 200 escaped pairs and 300
  // bytes.
  Row const rows[] = {
      {"short", "VOL", "VOL"},
      {"exactly the length", QString(200, 'a'), QString(200, 'a')},
      {"one more", QString(201, 'a'), QString(200, 'a') + "... (201 bytes)"},
      {"size in bytes", e.repeated(300), e.repeated(200) + "... (600 bytes)"},
      {"never half a character", QString(199, 'a') + clef + "b", QString(199, 'a') + "... (204 bytes)"},
      {"control characters escaped", "a\nb", "a\\nb"},
      {"escaped after the cut", QString(300, '\n'), QString("\\n").repeated(200) + "... (300 bytes)"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TraceFormat::ClientText(row.text), row.expected);
  }
}

TEST(TraceLocation, PrefixNamesFileFunctionAndLine)
{
  // Placeholders in the text are kept as they are.
  EXPECT_EQ(KyTracesFormatLocation("src/x/y.cpp", "Load", 42, "bad %1 value %2"),
            "src/x/y.cpp Load() Line 42 bad %1 value %2");
}
