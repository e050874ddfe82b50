#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Outcome of one child program run.
struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  bool crashed = false;   // ended by a signal (a time-out kill included)
  bool cancelled = false; // ended early because its owner asked (killed: crashed too)
  bool stopped = false;   // ended early because the output consumer asked (killed: crashed too)
  int exitCode = -1;
  QByteArray standardOutput;
  QByteArray standardError;

  // Started, ended in time on its own, exit code 0.
  bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs child programs without a shell: the arguments reach the program verbatim, and the
// working folder is set on the child only (the process-wide current folder never changes).
// Usable from any thread: each run owns its child and waits for it without an event loop.
class ProcessRunner
{
public:
  ProcessRunner() = delete;

  // The time limit of a child that is waited for to its end, however long it takes.
  static constexpr int kNoTimeout = -1;

  // Takes each piece of the child's standard output as it arrives; false ends the child.
  using OutputConsumer = std::function<bool(char const* data, qint64 size)>;

  // Runs `program` with `arguments` in `workingFolder` (empty: the current folder), feeds
  // `standardInput` and closes the child's input, and waits at most `timeoutMs` for the
  // whole run; a child still running then is killed. kNoTimeout waits for its end; any
  // other non-positive limit runs nothing.
  // When `cancel` is given and becomes true during the wait, the child is killed at once
  // (checked every few tens of milliseconds), so its owner need not wait for the limit.
  // A `fileSizeLimit` of zero or more caps every file the child writes at that many bytes: a
  // write beyond it fails (EFBIG) and the child sees an ordinary write error instead of being
  // killed, so a program that unpacks outside bytes cannot write more than its owner allows.
  // A negative one (the default) leaves the child's files uncapped.
  static ProcessResult Run(QString const& program, QStringList const& arguments, QString const& workingFolder,
                           int timeoutMs, QByteArray const& standardInput = QByteArray(),
                           std::atomic<bool> const* cancel = nullptr, qint64 fileSizeLimit = -1);

  // Runs like Run but keeps none of the standard output: each piece goes to `consumer` as
  // it arrives, so a child that writes without end takes no memory of ours, and the child
  // is killed as soon as the consumer has seen enough. Only the first kKeptErrorBytes of
  // its standard error are kept.
  static ProcessResult Stream(QString const& program, QStringList const& arguments, QString const& workingFolder,
                              int timeoutMs, OutputConsumer const& consumer);
  static constexpr int kKeptErrorBytes = 64 * 1024;

  // Runs a script as a shell would run it by name: a file that starts with an interpreter
  // line ("#!") is run itself, so that line chooses the interpreter (it then needs its
  // execute bit, or it does not start); any other file is read by /bin/sh. The arguments
  // are handed over as a list, never parsed, and the current folder is inherited. A path
  // that names no regular file (a FIFO, a device, nothing) runs nothing: not started.
  static ProcessResult RunScript(QString const& script, QStringList const& arguments, int timeoutMs);

private:
  static ProcessResult RunWith(QString const& program, QStringList const& arguments, QString const& workingFolder,
                               int timeoutMs, QByteArray const& standardInput, std::atomic<bool> const* cancel,
                               qint64 fileSizeLimit, OutputConsumer const* consumer);
};
