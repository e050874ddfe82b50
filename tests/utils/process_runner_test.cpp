#include "support/test_files.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessRunner, ExitCodesAndOutputs)
{
  struct Case {
    char const* label;
    QString script;
    bool ok;
    int exitCode;
    QByteArray out;
    QByteArray err;
  };
  Case const cases[] = {
      {"success", "printf out; printf err >&2", true, 0, "out", "err"},
      {"failure", "printf partial; exit 3", false, 3, "partial", ""},
      {"exit 255", "exit 255", false, 255, "", ""},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    ProcessResult const result = ProcessRunner::Run("/bin/sh", {"-c", row.script}, QString(), 10000);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.ok(), row.ok);
    EXPECT_EQ(result.exitCode, row.exitCode);
    EXPECT_EQ(result.standardOutput, row.out);
    EXPECT_EQ(result.standardError, row.err);
  }
}

TEST(ProcessRunner, KilledBySignalIsAFailure)
{
  ProcessResult const result = ProcessRunner::Run("/bin/sh", {"-c", "kill -9 $$"}, QString(), 10000);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.crashed);
  EXPECT_FALSE(result.ok());
}

TEST(ProcessRunner, MissingProgramDoesNotStart)
{
  for (QString const program : {"/nonexistent/program", "no-such-program-anywhere", ""}) {
    SCOPED_TRACE(program.toStdString());
    ProcessResult const result = ProcessRunner::Run(program, {}, QString(), 5000);
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.ok());
  }
}

TEST(ProcessRunner, TimeOutKillsTheChild)
{
  QElapsedTimer timer;
  timer.start();
  ProcessResult const result = ProcessRunner::Run("/bin/sleep", {"30"}, QString(), 300);
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.ok());
}

TEST(ProcessRunner, WithoutTimeOutTheChildIsWaitedForToItsEnd)
{
  ProcessResult const result =
      ProcessRunner::Run("/bin/sh", {"-c", "sleep 0.3; exit 3"}, QString(), ProcessRunner::kNoTimeout);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(result.crashed);
  EXPECT_EQ(result.exitCode, 3);
  // Other non-positive limits still run nothing.
  EXPECT_FALSE(ProcessRunner::Run("/bin/true", {}, QString(), 0).started);
  EXPECT_FALSE(ProcessRunner::Run("/bin/true", {}, QString(), -2).started);
}

TEST(ProcessRunner, WorkingFolderIsSetOnTheChildOnly)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const before = QDir::currentPath();
  ProcessResult const result = ProcessRunner::Run("/bin/pwd", {"-P"}, folder.path(), 5000);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(QString::fromLocal8Bit(result.standardOutput).trimmed(), QFileInfo(folder.path()).canonicalFilePath());
  EXPECT_EQ(QDir::currentPath(), before);

  EXPECT_FALSE(ProcessRunner::Run("/bin/pwd", {}, folder.path() + "/missing", 5000).ok());
}

TEST(ProcessRunner, ArgumentsReachTheProgramVerbatim)
{
  QStringList const arguments{"two words", "it's", "\"quoted\"", "$HOME", "*", "a;b|c", "", "-n", "back\\slash"};
  ProcessResult const result =
      ProcessRunner::Run("/usr/bin/printf", QStringList{"[%s]\\n"} + arguments, QString(), 5000);
  ASSERT_TRUE(result.ok());
  QString expected;
  for (QString const& argument : arguments)
    expected += "[" + argument + "]\n";
  EXPECT_EQ(QString::fromUtf8(result.standardOutput), expected);
}

TEST(ProcessRunner, StandardInputIsFedAndClosed)
{
  QByteArray input(200000, 'x');
  input.append("end");
  ProcessResult const fed = ProcessRunner::Run("/bin/cat", {}, QString(), 10000, input);
  ASSERT_TRUE(fed.ok());
  EXPECT_EQ(fed.standardOutput, input);

  // Without input the child sees the end of its input at once instead of waiting.
  ProcessResult const empty = ProcessRunner::Run("/bin/cat", {}, QString(), 5000);
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.standardOutput.isEmpty());

  // A child that ends without reading more than a pipe holds: its owner carries on.
  ProcessResult const unread = ProcessRunner::Run("/bin/true", {}, QString(), 5000, input);
  EXPECT_TRUE(unread.ok());
}

TEST(ProcessRunner, RunsFromAnotherThread)
{
  ProcessResult result;
  QThread* thread = QThread::create([&result] {
    result = ProcessRunner::Run("/bin/sh", {"-c", "printf hi"}, QString(), 5000);
  });
  thread->start();
  ASSERT_TRUE(thread->wait(10000));
  delete thread;
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.standardOutput, "hi");
}

namespace
{
bool WriteScript(QString const& path, QByteArray const& content, bool executable)
{
  if (!WriteFile(path, content))
    return false;
  QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (executable)
    permissions |= QFileDevice::ExeOwner;
  return QFile::setPermissions(path, permissions);
}
} // namespace

// As a shell runs a script by name: its interpreter line chooses the interpreter, a file
// without one is read by /bin/sh, and the arguments arrive as they were given.
TEST(ProcessRunner, ScriptsRunWithTheInterpreterOfTheirFirstLine)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QStringList const arguments{"two words", "$HOME", "a;b"};
  struct Case {
    char const* label;
    QByteArray content;
    bool executable;
    QByteArray output;
  };
  Case const cases[] = {
      {"bash: [[ ]] and arrays",
       "#!/bin/bash\nitems=(\"$@\")\nif [[ ${#items[@]} -eq 3 && $1 == two* ]]; then printf '%s|' \"${items[@]}\"; "
       "fi\n",
       true, "two words|$HOME|a;b|"},
      {"python", "#!/usr/bin/env python3\nimport sys\nprint('|'.join(sys.argv[1:]), end='')\n", true,
       "two words|$HOME|a;b"},
      {"no interpreter line, no execute bit", "printf '%s|' \"$@\"\n", false, "two words|$HOME|a;b|"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    QString const script = folder.path() + "/script " + row.label;
    ASSERT_TRUE(WriteScript(script, row.content, row.executable));
    ProcessResult const result = ProcessRunner::RunScript(script, arguments, 10000);
    EXPECT_TRUE(result.ok()) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, row.output);
  }

  // An interpreter line without the execute bit: the file cannot be run, as in a shell.
  QString const locked = folder.path() + "/locked";
  ASSERT_TRUE(WriteScript(locked, "#!/bin/sh\nexit 0\n", false));
  EXPECT_FALSE(ProcessRunner::RunScript(locked, {}, 5000).started);
}

// A script is read (for its first line) and run only when it is a regular file: a FIFO at
// its name held the caller for ever, and /bin/sh would have waited on it in turn.
TEST(ProcessRunner, AScriptThatIsNoRegularFileRunsNothing)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const fifo = folder.path() + "/script.sh";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(fifo, folder.path() + "/linked.sh"));
  for (QString const& script : {fifo, folder.path() + "/linked.sh", QString("/dev/zero"), folder.path()}) {
    SCOPED_TRACE(script.toStdString());
    auto run = std::async(std::launch::async, [&] { return ProcessRunner::RunScript(script, {}, 5000); });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the script's first line is waited for";
      int const writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
    }
    EXPECT_FALSE(run.get().started);
  }
}

TEST(ProcessRunner, ScriptsInheritTheCurrentFolder)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const script = folder.path() + "/where.sh";
  ASSERT_TRUE(WriteScript(script, "pwd -P\n", false));
  ProcessResult const result = ProcessRunner::RunScript(script, {}, 5000);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(QString::fromLocal8Bit(result.standardOutput).trimmed(), QDir::current().canonicalPath());
}

// A child with a file-size limit cannot grow a file past it: its write fails with an error it
// reports itself (no signal, no core), the parent keeps writing as before, and without a
// limit the same child writes the whole file.
TEST(ProcessRunner, FileSizeLimitFailsTheChildsWriteWithoutKillingIt)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QStringList const writeSixtyFourKiB{"if=/dev/zero", "of=out", "bs=4096", "count=16"};
  struct Case {
    char const* label;
    qint64 limit;
    bool ok;
    qint64 size;
  };
  Case const cases[] = {
      {"below the file", 10000, false, 10000},
      {"exactly the file", 65536, true, 65536},
      {"nothing may be written", 0, false, 0},
      {"no limit", -1, true, 65536},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    QFile::remove(folder.filePath("out"));
    ProcessResult const result =
        ProcessRunner::Run("dd", writeSixtyFourKiB, folder.path(), 10000, QByteArray(), nullptr, row.limit);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.ok(), row.ok) << result.standardError.toStdString();
    EXPECT_EQ(QFileInfo(folder.filePath("out")).size(), row.size);
  }

  // The limit belonged to the child alone.
  QFile big(folder.filePath("parent"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  EXPECT_EQ(big.write(QByteArray(100000, 'x')), 100000);
}

namespace
{
QByteArray LinkText(QString const& path)
{
  char target[256];
  ssize_t const size = readlink(QFile::encodeName(path).constData(), target, sizeof target);
  return size > 0 ? QByteArray(target, static_cast<int>(size)) : QByteArray();
}

// Processes holding a descriptor of the pipe that fd belongs to, this one left out.
QList<pid_t> PipeHolders(int fd)
{
  QByteArray const pipe = LinkText(QString("/proc/self/fd/%1").arg(fd));
  QList<pid_t> holders;
  for (QString const& pid : QDir("/proc").entryList(QDir::Dirs)) {
    bool numeric = false;
    pid_t const id = pid.toInt(&numeric);
    if (!numeric || id == getpid())
      continue;
    QDir const fds("/proc/" + pid + "/fd");
    for (QString const& entry : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      if (LinkText(fds.filePath(entry)) == pipe) {
        holders << id;
        break;
      }
    }
  }
  return holders;
}
} // namespace

// The owner of a run killed at any moment: no child of it may be left waiting for a word
// from it, holding every descriptor of the owner (its listening ports, say) for good. A
// marker pipe that the owner holds (close-on-exec) tells: the read end sees its end once no
// process that has not yet run its program is left.
TEST(ProcessRunner, AKilledOwnerLeavesNoChildBehind)
{
  int marker[2];
  ASSERT_EQ(pipe2(marker, O_CLOEXEC), 0);
  quint32 seed = 11;
  QStringList stuck;
  for (int round = 0; round < 60 && stuck.isEmpty(); ++round) {
    pid_t const owner = fork();
    if (owner == 0) {
      // Runs children back to back from a thread, as the backup worker does.
      for (;;)
        ProcessRunner::Run("/bin/true", {}, QString(), 5000);
    }
    ASSERT_GT(owner, 0);
    seed = seed * 1664525u + 1013904223u;
    QThread::usleep(2000 + (seed >> 16) % 8000);
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    // Children that are starting pass their exec within moments.
    QElapsedTimer timer;
    timer.start();
    QList<pid_t> holders = PipeHolders(marker[1]);
    while (!holders.isEmpty() && timer.elapsed() < 2000) {
      QThread::msleep(20);
      holders = PipeHolders(marker[1]);
    }
    for (pid_t holder : holders) {
      stuck << QString::number(holder);
      kill(holder, SIGKILL);
    }
  }
  close(marker[0]);
  close(marker[1]);
  EXPECT_TRUE(stuck.isEmpty()) << stuck.join(' ').toStdString();
}
