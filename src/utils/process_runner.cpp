#include "utils/process_runner.h"

#include "utils/regular_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char** environ;

// The child is started with fork and exec of our own rather than QProcess: Qt's start makes
// the new child wait for a word from its parent before it may run anything, so a program
// killed at that moment left a child that never ran its program and held every descriptor
// of the program (its listening ports included) for good. Here the child goes straight to
// exec, and descriptors all carry close-on-exec.

namespace
{

// Between fork and exec only async-signal-safe calls: everything is prepared beforehand.
struct ChildSetup {
  char const* path;
  char* const* argv;
  char const* workingFolder; // null: the parent's
  qint64 fileSizeLimit;
  int input, output, error, status;
};

[[noreturn]] void RunChild(ChildSetup const& setup)
{
  int failure = 0;
  if (dup2(setup.input, STDIN_FILENO) < 0 || dup2(setup.output, STDOUT_FILENO) < 0 ||
      dup2(setup.error, STDERR_FILENO) < 0 || (setup.workingFolder && chdir(setup.workingFolder) != 0)) {
    failure = errno;
  } else {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (setup.fileSizeLimit >= 0) {
      rlimit const limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      // An ignored SIGXFSZ stays ignored across exec: a write past the limit fails with
      // EFBIG, which the program reports as its own error, instead of ending it.
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(setup.path, setup.argv, environ);
    failure = errno;
  }
  // The parent learns why the program did not start; the pipe closes on a successful exec.
  ssize_t const written = write(setup.status, &failure, sizeof failure);
  (void)written;
  _exit(127);
}

// A child may end without reading its input: writing to it must fail with EPIPE rather
// than end the program with SIGPIPE (QProcess made the same choice for the whole program).
void IgnoreBrokenPipes()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  });
}

bool MakePipe(int fds[2])
{
  return pipe2(fds, O_CLOEXEC) == 0;
}

void CloseAll(std::vector<int>& fds)
{
  for (int& fd : fds) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
}

// Where what a child writes goes: kept whole, kept up to a bound, or handed on piece by
// piece (`stop` is set once the consumer wants no more).
struct Sink {
  QByteArray& kept;
  int keptLimit = -1; // negative: no bound
  ProcessRunner::OutputConsumer const* consumer = nullptr;
  bool* stop = nullptr;

  void Take(char const* data, ssize_t count)
  {
    if (consumer) {
      if (!*stop && !(*consumer)(data, count))
        *stop = true;
      return;
    }
    int const room = keptLimit < 0 ? static_cast<int>(count) : qMax(0, keptLimit - kept.size());
    kept.append(data, qMin(room, static_cast<int>(count)));
  }
};

// Reads what is there; false once the other end is closed (or on an error).
bool ReadAvailable(int fd, Sink into)
{
  char buffer[65536];
  for (;;) {
    ssize_t const count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.Take(buffer, count);
      if (into.stop && *into.stop)
        return true;
      continue;
    }
    if (count < 0 && errno == EINTR)
      continue;
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A started child and our ends of its pipes (-1 once closed).
struct StartedChild {
  pid_t pid = -1;
  int input = -1, output = -1, error = -1;
};

// Forks and execs the program with its pipes. False when it could not start (no pipes,
// no fork, or an exec that failed: the child then reported why and was reaped).
bool StartChild(QString const& path, QString const& program, QStringList const& arguments, QString const& workingFolder,
                qint64 fileSizeLimit, StartedChild& child)
{
  QByteArray const pathBytes = QFile::encodeName(path);
  QByteArray const folderBytes = QFile::encodeName(workingFolder);
  std::vector<QByteArray> words{QFile::encodeName(program)};
  for (QString const& argument : arguments)
    words.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1}, status[2] = {-1, -1};
  bool const piped = MakePipe(input) && MakePipe(output) && MakePipe(error) && MakePipe(status);
  std::vector<int> fds{input[0], input[1], output[0], output[1], error[0], error[1], status[0], status[1]};
  if (!piped) {
    CloseAll(fds);
    return false;
  }
  ChildSetup const setup{pathBytes.constData(),
                         argv.data(),
                         workingFolder.isEmpty() ? nullptr : folderBytes.constData(),
                         fileSizeLimit,
                         input[0],
                         output[1],
                         error[1],
                         status[1]};
  pid_t const pid = fork();
  if (pid == 0)
    RunChild(setup);
  std::vector<int> childEnds{input[0], output[1], error[1], status[1]};
  CloseAll(childEnds);
  fds = {input[1], output[0], error[0], status[0]};
  if (pid < 0) {
    CloseAll(fds);
    return false;
  }

  // Nothing comes through the status pipe when exec succeeded: it closes with the exec.
  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(status[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(status[0]);
  if (got > 0) {
    std::vector<int> ours{input[1], output[0], error[0]};
    CloseAll(ours);
    waitpid(pid, nullptr, 0);
    return false;
  }
  for (int fd : {input[1], output[0], error[0]})
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  child = StartedChild{pid, input[1], output[0], error[0]};
  return true;
}

// Feeds the child its input, takes what it writes, and waits for its end, the deadline, the
// cancel flag or the consumer's stop, whichever comes first; a child still running then is
// killed. Closes the child's pipes.
void WaitForChild(StartedChild& child, QDeadlineTimer const& deadline, QByteArray const& standardInput,
                  std::atomic<bool> const* cancel, ProcessRunner::OutputConsumer const* consumer, ProcessResult& result)
{
  // The child sees the end of its input once it has been fed (at once when there is none).
  int written = 0;
  auto closeInput = [&child] {
    if (child.input >= 0)
      close(child.input);
    child.input = -1;
  };
  if (standardInput.isEmpty())
    closeInput();
  bool outputOpen = true, errorOpen = true;
  Sink const outputSink{result.standardOutput, -1, consumer, &result.stopped};
  Sink const errorSink{result.standardError, consumer ? ProcessRunner::kKeptErrorBytes : -1};
  int waitStatus = 0;
  bool ended = false;
  while (!ended) {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      break;
    }
    if (result.stopped)
      break;
    qint64 const remaining = deadline.remainingTime();
    if (remaining == 0) {
      result.timedOut = true;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    if (outputOpen)
      watched[count++] = {child.output, POLLIN, 0};
    if (errorOpen)
      watched[count++] = {child.error, POLLIN, 0};
    if (child.input >= 0)
      watched[count++] = {child.input, POLLOUT, 0};
    // Short slices: the cancel flag is seen, and a child whose output stays open in a
    // child of its own is still seen to end.
    int const slice = static_cast<int>(qMin<qint64>(remaining < 0 ? 20 : remaining, count > 0 ? 20 : 2));
    poll(watched, count, slice);
    if (outputOpen)
      outputOpen = ReadAvailable(child.output, outputSink);
    if (errorOpen)
      errorOpen = ReadAvailable(child.error, errorSink);
    if (result.stopped)
      break;
    if (child.input >= 0) {
      ssize_t const sent = write(child.input, standardInput.constData() + written, standardInput.size() - written);
      if (sent > 0)
        written += static_cast<int>(sent);
      if (written >= standardInput.size() || (sent < 0 && errno != EAGAIN && errno != EINTR))
        closeInput();
    }
    ended = waitpid(child.pid, &waitStatus, WNOHANG) == child.pid;
  }
  if (!ended) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &waitStatus, 0);
  } else {
    // What the child wrote just before it ended.
    if (outputOpen)
      ReadAvailable(child.output, outputSink);
    if (errorOpen)
      ReadAvailable(child.error, errorSink);
  }
  std::vector<int> fds{child.input, child.output, child.error};
  CloseAll(fds);
  result.crashed = !ended || WIFSIGNALED(waitStatus);
  if (!result.crashed && WIFEXITED(waitStatus))
    result.exitCode = WEXITSTATUS(waitStatus);
}

} // namespace

ProcessResult ProcessRunner::Run(QString const& program, QStringList const& arguments, QString const& workingFolder,
                                 int timeoutMs, QByteArray const& standardInput, std::atomic<bool> const* cancel,
                                 qint64 fileSizeLimit)
{
  return RunWith(program, arguments, workingFolder, timeoutMs, standardInput, cancel, fileSizeLimit, nullptr);
}

ProcessResult ProcessRunner::Stream(QString const& program, QStringList const& arguments, QString const& workingFolder,
                                    int timeoutMs, OutputConsumer const& consumer)
{
  return RunWith(program, arguments, workingFolder, timeoutMs, QByteArray(), nullptr, -1, &consumer);
}

ProcessResult ProcessRunner::RunWith(QString const& program, QStringList const& arguments, QString const& workingFolder,
                                     int timeoutMs, QByteArray const& standardInput, std::atomic<bool> const* cancel,
                                     qint64 fileSizeLimit, OutputConsumer const* consumer)
{
  ProcessResult result;
  if ((timeoutMs <= 0 && timeoutMs != kNoTimeout) || program.isEmpty())
    return result;
  QDeadlineTimer const deadline(timeoutMs == kNoTimeout ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                        : QDeadlineTimer(timeoutMs));
  // A bare name is looked up in PATH, as a shell (and QProcess) would.
  QString const path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
  if (path.isEmpty())
    return result;
  IgnoreBrokenPipes();
  StartedChild child;
  if (!StartChild(path, program, arguments, workingFolder, fileSizeLimit, child))
    return result;
  result.started = true;
  WaitForChild(child, deadline, standardInput, cancel, consumer, result);
  return result;
}

ProcessResult ProcessRunner::RunScript(QString const& script, QStringList const& arguments, int timeoutMs)
{
  QString const path = QFileInfo(script).absoluteFilePath();
  QFile file;
  // /bin/sh would wait on a FIFO as long as the time limit allows, and our own look at its
  // first line for ever: what is not a regular file is no script, and nothing runs.
  if (!RegularFile::Open(path, RegularFile::Links::Follow, file).ok())
    return ProcessResult();
  bool const interpreterLine = file.read(2) == "#!";
  if (interpreterLine)
    return Run(path, arguments, QString(), timeoutMs);
  return Run(QStringLiteral("/bin/sh"), QStringList{path} + arguments, QString(), timeoutMs);
}
