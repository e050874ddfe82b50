// Files the program reads from its folders, laid there as FIFOs: opened for reading, a FIFO
// waits for a writer, and the program's one event loop (the front-end port, the sessions
// list, every start) waited with it. Each is refused now with a trace naming it, and the
// program answers as it does for a file it cannot read.

#include "program_under_test.h"

#include "support/test_files.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

QStringList const kStarted{"simu_state 0", "simu_start", "simu_state 1"};
QStringList const kRefused{"simu_state 0", "simu_error", "simu_state 3"};

QByteArray StartCommand(QString const& session)
{
  return QJsonDocument(QJsonObject{{"id", "simu_start"}, {"session", session}}).toJson(QJsonDocument::Compact);
}

struct Row {
  char const* label;
  QString fifo;        // below the partition
  bool newSession;     // laid in a new session "Fresh" once the program runs
  QString session;     // started once the FIFO is laid; empty: none
  QStringList answers; // to the start
  QString traced;      // in the error log
};

// A row's time, its program's start included. A program whose event loop waits on a FIFO
// answers nothing more: the first question it leaves unanswered takes what is left of this
// time, the questions after it find none left, and the row fails within it.
constexpr int kRowBoundMs = 30000;

int TimeLeft(QDeadlineTimer const& deadline)
{
  return static_cast<int>(deadline.remainingTime());
}

// One program of its own for each row: a row that freezes its program leaves the others alone.
void CheckRow(Row const& row)
{
  QDeadlineTimer const rowTime(kRowBoundMs);
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  QString const fifo = program.partition() + "/" + row.fifo;
  auto const layFifo = [&] {
    QFile::remove(fifo);
    return QDir().mkpath(QFileInfo(fifo).path()) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
  };
  if (!row.newSession) {
    ASSERT_TRUE(layFifo());
  }
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  if (row.newSession) {
    ASSERT_TRUE(program.CreateSession("Fresh"));
    ASSERT_TRUE(layFifo());
  }

  if (!row.session.isEmpty()) {
    EXPECT_EQ(program.Exchange(StartCommand(row.session), 3, qMin(10000, TimeLeft(rowTime))), row.answers);
  }
  EXPECT_GE(program.SessionsNumber(TimeLeft(rowTime)), 3) << "the sessions list answers";
  EXPECT_TRUE(program.StillAnswers(TimeLeft(rowTime)));
  QString const errorLog = program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log";
  EXPECT_TRUE(WaitUntil([&] { return QString::fromUtf8(ReadFile(errorLog)).contains(row.traced); },
                        qMin(5000, TimeLeft(rowTime))))
      << ReadFile(errorLog).toStdString();
  EXPECT_FALSE(rowTime.hasExpired()) << "the row took more than " << kRowBoundMs << " ms: the program froze";
  QFileInfo const laid(fifo);
  EXPECT_TRUE(laid.exists() && !laid.isFile() && !laid.isSymLink()) << "the FIFO is left where it was";
  program.Kill();
}

TEST(SpecialFiles, AFifoInTheProgramsFoldersHoldsNothing)
{
  Row const rows[] = {
      {"a session's information file: the sessions list",
       "resources/Sessions/Odd/SessionInformationsFile.json",
       false,
       "",
       {},
       "Odd/SessionInformationsFile.json is not a regular file: it is not read"},
      {"a device descriptor: the catalogue at start-up",
       "kyVARUDUDUDU/Devices/Switcher_Mini/DeviceDescriptor.json",
       false,
       "",
       {},
       "DeviceDescriptor.json is not a regular file: it is not read"},
      {"a description file of the platform", "kyVARUDUDUDU/Platforms/Switcher_2/Variables/GENERIC_ENUM.json", false,
       "Stored", kRefused, "GENERIC_ENUM.json' is not a regular file: it is not read"},
      {"the platform's Triggers.json", "kyVARUDUDUDU/Platforms/Switcher_2/Triggers/Triggers.json", false, "Stored",
       kRefused, "Triggers.json' is not a regular file: it is not read"},
      {"the link script", "kyVARUDUDUDU/vaDadedozir_startup.sh", false, "Stored", kStarted,
       "vaDadedozir_startup.sh could not be started"},
      {"a new session's inputs descriptor, read by its creation script",
       "resources/Sessions/Fresh/SessionInputsDescriptor.json", true, "Fresh", kStarted,
       "Fresh/SessionInputsDescriptor.json is not a regular file: it is not read"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    CheckRow(row);
  }
}

} // namespace
