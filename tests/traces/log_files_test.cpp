/*
 * Checks how a trace run names its INFO and ERROR log files, picks its run number and keeps the
 * CURRENT links, using the TraceLogTest fixture to start, release and restart the library in a
 * fresh installation. The next run number is the largest one found among existing log names in the
 * application folder plus one, unless a provider function supplies the last run number. Other
 * cases check the stderr text when the log root is unusable, and the start-up path through
 * TRACES_Init, which logs under the application name and prunes another application's folder.
 */
#include "trace_log_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{

// Date and time stamp of a log file name, year-month-day_hour-minute-second, as the regular
// expressions below expect it.
QString const kStamp = "\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d";

// Creates an empty file, failing the current test if it can't be opened for writing; used to plant
// existing log names.
void touch(QString const& path)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Run number provider for the restart test: reporting 41 as the last run makes the next run 42.
unsigned int runNumberFortyOne()
{
  return 41;
}

} // namespace

TEST_F(TraceLogTest, FirstRunStartsRunZeroWithTheStartLineInBothFiles)
{
  startTraces();
  for (QString const kind : {"INFO", "ERROR"}) {
    SCOPED_TRACE(kind.toStdString());
    QStringList const files = logFiles(kind);
    ASSERT_EQ(files.size(), 1);
    // A first run in an empty folder is numbered 00000000, padded to eight digits.
    QRegularExpression const name("^00000000_" + kind + "_" + kStamp + "\\.log$");
    EXPECT_TRUE(name.match(QFileInfo(files[0]).fileName()).hasMatch()) << files[0].toStdString();
    QStringList const lines = readLines(files[0]);
    ASSERT_EQ(lines.size(), 1);
    // The single line holds a 13 digit millisecond stamp, the thread name MAIN set by the fixture,
    // the M marker and the start text naming SimApp and Varudududu.
    QRegularExpression const first("^\\[\\d{13}\\]\\[MAIN\\]\\[M\\]SimApp Varudududu PROGRAM START$");
    EXPECT_TRUE(first.match(lines[0]).hasMatch()) << lines[0].toStdString();
  }
}

// One row of the run number table: names planted in the application folder before start-up and the
// run number the new INFO and ERROR files must carry.
struct RunNumberCase {
  char const* name;
  QStringList existingFiles;
  QStringList existingFolders;
  QString expectedRun;
};

// Lets gtest print a failing row by its name instead of its bytes.
void PrintTo(RunNumberCase const& row, std::ostream* out)
{
  *out << row.name;
}

class RunNumberTest : public TraceLogTest, public ::testing::WithParamInterface<RunNumberCase>
{
};

TEST_P(RunNumberTest, NextRunFollowsTheLargestLogName)
{
  RunNumberCase const& row = GetParam();
  // The application folder must exist before the planted names can be created in it.
  ASSERT_TRUE(QDir().mkpath(appFolder()));
  for (QString const& name : row.existingFiles)
    touch(appFolder() + "/" + name);
  for (QString const& name : row.existingFolders)
    ASSERT_TRUE(QDir().mkpath(appFolder() + "/" + name));
  startTraces();
  QStringList const infoFiles = logFiles("INFO");
  // Only the file with the expected run number is counted, since planted INFO names also match
  // logFiles.
  QStringList const runFiles =
      infoFiles.filter(QRegularExpression("/" + row.expectedRun + "_INFO_" + kStamp + "\\.log$"));
  EXPECT_EQ(runFiles.size(), 1) << infoFiles.join(" ").toStdString();
  EXPECT_EQ(logFiles("ERROR").filter(QRegularExpression("/" + row.expectedRun + "_ERROR_")).size(), 1);
}

// Traced rows: run 7 in a rotated name gives 8; the largest of 2, 11 and 5 gives 12; names whose
// first piece is no number, or with no underscore, give 0; a lower-case kind with .LOG still
// counts, giving 4; the empty pieces of __00000005__ are passed over, giving 6; hidden files,
// folders and a .txt extension give 0; and 123456789 gives 123456790 in nine digits rather than
// being cut to eight.
INSTANTIATE_TEST_SUITE_P(
    LogNames, RunNumberTest,
    ::testing::Values(
        RunNumberCase{"RotatedFileOfRunSeven", {"00000007_INFO_2026-01-01_10-00-00.log.003"}, {}, "00000008"},
        RunNumberCase{"LargestOfSeveralRuns",
                      {"00000002_INFO_a.log", "00000011_ERROR_b.log", "00000005_INFO_c.log"},
                      {},
                      "00000012"},
        RunNumberCase{"NamesWithoutARunNumber",
                      {"notes_x.log", "CURRENT_ERROR.log", "CURRENT_INFO.log", "12.log", "x_00000004.log"},
                      {},
                      "00000000"},
        RunNumberCase{"PatternIgnoresCase", {"00000003_error_x.LOG"}, {}, "00000004"},
        RunNumberCase{"EmptyPiecesAreSkipped", {"__00000005__x.log"}, {}, "00000006"},
        RunNumberCase{
            "HiddenFilesAndFoldersDoNotCount", {".00000050_INFO_x.log"}, {"00000060_INFO_dir.log"}, "00000000"},
        RunNumberCase{"OtherExtensionsDoNotCount", {"00000009_INFO_x.txt"}, {}, "00000000"},
        RunNumberCase{"NineDigitRunIsWrittenInFull", {"123456789_INFO_x.log"}, {}, "123456790"}),
    [](::testing::TestParamInfo<RunNumberCase> const& row) { return std::string(row.param.name); });

TEST_F(TraceLogTest, RestartTakesTheNextRunAndMovesTheLinks)
{
  startTraces();
  // Starting again scans the folder, finds run 0 and opens run 1; logFiles sorts by name, so
  // files[1] is the newer run.
  KyTracesRelease();
  startTraces();
  for (QString const kind : {"INFO", "ERROR"}) {
    SCOPED_TRACE(kind.toStdString());
    QStringList const files = logFiles(kind);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(QFileInfo(files[1]).fileName().startsWith("00000001_" + kind + "_"));
    // Each CURRENT link now points at the run 1 file of its kind.
    EXPECT_EQ(QFileInfo(appFolder() + "/CURRENT_" + kind + ".log").symLinkTarget(), files[1]);
  }
  // A provider of the last run number overrides the scan.
  KyTracesRelease();
  startTraces(10300, nullptr, runNumberFortyOne);
  // 41 from the provider plus one gives run 42, whatever the scan would find.
  EXPECT_TRUE(QFileInfo(logFiles("INFO").last()).fileName().startsWith("00000042_INFO_"));
}

TEST_F(TraceLogTest, CurrentLinksFollowTheNewestPair)
{
  // A stale regular file in place of a link is replaced.
  ASSERT_TRUE(QDir().mkpath(appFolder()));
  touch(appFolder() + "/CURRENT_INFO.log");
  startTraces();
  // Each KyTracesStart(true) rotates to a new pair, so two calls give the base file plus .log.001
  // and .log.002.
  KyTracesStart(true);
  KyTracesStart(true);
  for (QString const kind : {"INFO", "ERROR"}) {
    SCOPED_TRACE(kind.toStdString());
    QStringList const files = logFiles(kind);
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[2].endsWith(".log.002"));
    QFileInfo const link(appFolder() + "/CURRENT_" + kind + ".log");
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), files[2]);
    // The newest file holds only the restart line, since nothing else was traced after the
    // rotations.
    EXPECT_EQ(messages(files[2]), QStringList{"PROGRAM RESTART"});
  }
  // No temporary link is left behind.
  EXPECT_EQ(QDir(appFolder()).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")).size(), 0);
}

// One unusable log root setup: prepare breaks the freshly created root, then the stderr text and
// the root's entries afterwards are checked.
struct BrokenRootCase {
  char const* name;
  void (*prepare)(QString const& logRoot);
  QString expectedMessage; // %1: the log root
  QStringList expectedEntries;
};

TEST_F(TraceLogTest, UnusableLogRootIsReportedAndNothingIsWritten)
{
  BrokenRootCase const rows[] = {
      {"missing Logs folder",
       [](QString const& root) { QDir(root).removeRecursively(); },
       "Can't write logs, %1 do not exist\n",
       {}},
      {"application folder blocked by a file",
       [](QString const& root) {
         // A regular file where the application folder should go keeps the folder from being
         // created.
         QFile file(root + "/Varudududu");
         file.open(QIODevice::WriteOnly);
       },
       "Can't create directory %1/Varudududu for trace\n",
       {"Varudududu"}},
  };
  for (BrokenRootCase const& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty log root, so the first row's removal doesn't carry into the
    // second.
    QDir(logRoot()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(logRoot()));
    row.prepare(logRoot());
    testing::internal::CaptureStderr();
    // The error is printed during initialisation, hence the capture around TRACES_Init only.
    TRACES_Init(*QCoreApplication::instance(), &m_traceThread);
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, QString(row.expectedMessage).arg(logRoot()).toStdString());
    // Traces and a rotating start after the failed initialisation must not create any file or
    // folder.
    KyTracesLevelInfo("dropped", TRACES_MESSAGE_M);
    KyTracesLevelError("dropped", TRACES_MESSAGE_M);
    KyTracesStart(true);
    // For the missing root the listing is empty because the root stays absent; for the blocked one
    // only the blocking file remains.
    EXPECT_EQ(QDir(logRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), row.expectedEntries);
  }
}

TEST_F(TraceLogTest, StartUpLogsUnderTheApplicationNameAndPrunes)
{
  // 101 error files in another application's folder, numbered 00000000 to 00000100, exceed the
  // limit of 100 by one.
  QString const other = logRoot() + "/OtherApp";
  ASSERT_TRUE(QDir().mkpath(other));
  for (int i = 0; i < 101; ++i)
    touch(QString("%1/%2_ERROR_x.log").arg(other).arg(i, 8, 10, QChar('0')));

  // Unlike startTraces, this goes through TRACES_Init with the running application; the test
  // expects the folder and the start line to use its application name.
  TRACES_Init(*QCoreApplication::instance(), &m_traceThread);
  m_traceThread.start();
  KyTracesLevelInfo("running", TRACES_MESSAGE_M);

  QString const folder = logRoot() + "/" + QCoreApplication::applicationName();
  QFileInfo const link(folder + "/CURRENT_INFO.log");
  ASSERT_TRUE(link.isSymLink());
  EXPECT_TRUE(QFileInfo(link.symLinkTarget()).fileName().startsWith("00000000_INFO_"));
  QStringList lines;
  // The trace thread writes in the background, so the file is polled every 5 ms, up to 1000 times,
  // until both lines are there.
  for (int tries = 0; tries < 1000 && lines.size() < 2; ++tries, QThread::msleep(5))
    lines = messages(link.symLinkTarget());
  EXPECT_EQ(lines, (QStringList{"Varudududu Varudududu PROGRAM START", "running"}));
  // Start-up removed exactly one file from the other folder, leaving 100.
  EXPECT_EQ(QDir(other).entryList(QDir::Files).size(), 100);
}
