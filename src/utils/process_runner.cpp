#include "utils/process_runner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace
{

// A QProcess whose child caps the size of the files it writes. setupChildProcess runs in
// the child between fork and exec, so only async-signal-safe calls belong there.
class SizeLimitedProcess : public QProcess
{
public:
  explicit SizeLimitedProcess(qint64 fileSizeLimit) : m_fileSizeLimit(fileSizeLimit) {}

protected:
  void setupChildProcess() override
  {
    if (m_fileSizeLimit <= 0)
      return;
    rlimit const limit{static_cast<rlim_t>(m_fileSizeLimit), static_cast<rlim_t>(m_fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    // An ignored SIGXFSZ stays ignored across exec: the write fails with EFBIG, which the
    // program reports as its own error, rather than the signal ending it with a core.
    signal(SIGXFSZ, SIG_IGN);
  }

private:
  qint64 const m_fileSizeLimit;
};

} // namespace

ProcessResult ProcessRunner::Run(QString const& program, QStringList const& arguments, QString const& workingFolder,
                                 int timeoutMs, QByteArray const& standardInput, std::atomic<bool> const* cancel,
                                 qint64 fileSizeLimit)
{
  ProcessResult result;
  if (timeoutMs <= 0 || program.isEmpty())
    return result;

  QDeadlineTimer const deadline(timeoutMs);
  SizeLimitedProcess process(fileSizeLimit);
  if (!workingFolder.isEmpty())
    process.setWorkingDirectory(workingFolder);
  process.setProgram(program);
  process.setArguments(arguments);
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
    return result; // QProcess has already cleaned up the failed start
  result.started = true;

  if (!standardInput.isEmpty())
    process.write(standardInput);
  // A program that reads its input (zip -z, cat) must see its end instead of waiting.
  process.closeWriteChannel();

  // Without a cancel flag one wait covers the run; with one, short slices let the flag be seen.
  int const slice = cancel ? 50 : -1;
  while (process.state() != QProcess::NotRunning) {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      break;
    }
    qint64 const remaining = qMax<qint64>(deadline.remainingTime(), 0);
    if (remaining == 0)
      break;
    int const wait = slice < 0 ? static_cast<int>(remaining) : static_cast<int>(qMin<qint64>(slice, remaining));
    process.waitForFinished(wait);
  }
  if (process.state() != QProcess::NotRunning) {
    result.timedOut = !result.cancelled;
    process.kill();
    process.waitForFinished(5000);
  }
  result.crashed = process.exitStatus() == QProcess::CrashExit || result.timedOut || result.cancelled;
  if (!result.crashed)
    result.exitCode = process.exitCode();
  result.standardOutput = process.readAllStandardOutput();
  result.standardError = process.readAllStandardError();
  return result;
}

ProcessResult ProcessRunner::RunScript(QString const& script, QStringList const& arguments, int timeoutMs)
{
  QString const path = QFileInfo(script).absoluteFilePath();
  QFile file(path);
  bool const interpreterLine = file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
  if (interpreterLine)
    return Run(path, arguments, QString(), timeoutMs);
  return Run(QStringLiteral("/bin/sh"), QStringList{path} + arguments, QString(), timeoutMs);
}
