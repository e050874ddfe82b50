// Core of the trace library: module-level state shared by every thread, initialisation,
// enabling, rotation and the accepting of info and error lines.
#include "traces/traces.h"

#include "traces/trace_files.h"
#include "traces/trace_format.h"
#include "traces/trace_worker.h"

#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace
{

// Flags and counters read on every trace call, from any thread.
std::atomic<bool> TraceInitStatus{false};
std::atomic<bool> TraceEnableStatus{false};
std::atomic<quint32> TraceCounter{0};
std::atomic<quint32> TraceCounterThreshold{1};
std::atomic<void (*)(unsigned int)> TraceCounterReachFct{nullptr};
std::atomic<void (*)()> ErrorCallBackFct{nullptr};

// Paths and rotation numbers. Only initialisation and rotation touch them, and both run
// under this lock from start to end, so two rotations never interleave.
QMutex filesLock;
QString LogAppliDirPath;
QString FileErrorPath;
QString FileInfoPath;
quint32 FileErrorSuffix = 0;
quint32 FileInfoSuffix = 0;

// The writer pointer is replaced only under the write lock (initialisation, release);
// every accepted line hands itself over under the read lock, so a line never reaches a
// writer that is being released. Lock order: filesLock before workerLock.
QReadWriteLock workerLock;
CLASS_WORKER* ModuleTraceWorker = nullptr;
QPointer<QThread> workerThread;

std::atomic<bool> hasObserver{false};
QMutex observerLock;
KyTracesObserver observer;

void NotifyObserver(bool isError, QString const& text)
{
  if (!hasObserver.load(std::memory_order_acquire))
    return;
  QMutexLocker locker(&observerLock);
  if (observer)
    observer(isError, text);
}

// Caller holds filesLock. A writer whose thread still runs is deleted there after the
// lines already queued to it; otherwise nothing else can touch it and it goes now.
void ReleaseWorker()
{
  QWriteLocker locker(&workerLock);
  if (!ModuleTraceWorker)
    return;
  QThread* const thread = workerThread.data();
  if (thread && thread != QThread::currentThread() && thread->isRunning())
    ModuleTraceWorker->deleteLater();
  else
    delete ModuleTraceWorker;
  ModuleTraceWorker = nullptr;
  workerThread.clear();
}

// The line that starts a log file made afresh under its name (see TraceFiles::OpenForAppend).
QString StartedAnewLine()
{
  return TraceFormat::BuildLine(TraceFiles::StartedAnewText(), TRACES_MESSAGE_M);
}

void Rotate()
{
  QMutexLocker locker(&filesLock);
  if (!TraceInitStatus.load())
    return;
  quint32 const errorSuffix = FileErrorSuffix + 1;
  quint32 const infoSuffix = FileInfoSuffix + 1;
  QString const errorPath = FileErrorPath + QLatin1Char('.') + TraceFormat::PaddedNumber(errorSuffix, 3);
  QString const infoPath = FileInfoPath + QLatin1Char('.') + TraceFormat::PaddedNumber(infoSuffix, 3);
  QString const restartLine = TraceFormat::BuildLine(QStringLiteral("PROGRAM RESTART"), TRACES_MESSAGE_M);
  // Lines keep flowing to the current pair meanwhile, so none is lost. When the new pair
  // cannot be started the current one stays in use and the same names are tried again at
  // the next rotation.
  if (TraceFiles::WriteFirstLines(errorPath, infoPath, restartLine, StartedAnewLine(), false)) {
    FileErrorSuffix = errorSuffix;
    FileInfoSuffix = infoSuffix;
    TraceFiles::RelinkCurrent(LogAppliDirPath, errorPath, infoPath);
    QReadLocker workerLocker(&workerLock);
    if (ModuleTraceWorker)
      ModuleTraceWorker->SwitchToNewFile(infoPath, errorPath);
  }
  TraceEnableStatus.store(true);
}

void Accept(bool isError, QString const& text, _TRACES_MESSAGE_TYPE type)
{
  NotifyObserver(isError, text);
  if (!TraceEnableStatus.load(std::memory_order_acquire))
    return;
  if (isError)
    if (auto const callBack = ErrorCallBackFct.load())
      callBack();
  QString const line = TraceFormat::BuildLine(text, type);
  // One atomic step: each multiple of the threshold is seen by exactly one caller, which
  // runs the call-back (the rotation) before its own line is handed over.
  quint32 const count = TraceCounter.fetch_add(1) + 1;
  quint32 const threshold = TraceCounterThreshold.load();
  if (threshold != 0 && count % threshold == 0)
    if (auto const callBack = TraceCounterReachFct.load())
      callBack(count);
  QReadLocker locker(&workerLock);
  if (!ModuleTraceWorker)
    return;
  if (isError)
    ModuleTraceWorker->WriteTraceError(line);
  else
    ModuleTraceWorker->WriteTraceInfo(line);
}

} // namespace

void KyTracesInit(QString const& applicationName, QString const& label, QDir const& logRoot, QThread* thread,
                  void (*errorCallBack)(), void (*counterCallBack)(unsigned int), unsigned int threshold,
                  unsigned int (*runNumberProvider)())
{
  QMutexLocker locker(&filesLock);
  ErrorCallBackFct.store(errorCallBack);
  TraceCounterReachFct.store(counterCallBack);
  // A threshold of 0 turns rotation off.
  TraceCounterThreshold.store(threshold);
  TraceInitStatus.store(false);
  TraceCounter.store(0);
  FileInfoSuffix = 0;
  FileErrorSuffix = 0;
  ReleaseWorker();

  QString const root = logRoot.absolutePath();
  if (root.isEmpty())
    return;
  if (!logRoot.exists()) {
    std::fprintf(stderr, "Can't write logs, %s do not exist\n", root.toUtf8().constData());
    return;
  }
  QDir const folder(root + QLatin1Char('/') + applicationName);
  LogAppliDirPath = folder.absolutePath();
  if (!folder.exists() && !QDir().mkpath(LogAppliDirPath)) {
    std::fprintf(stderr, "Can't create directory %s for trace\n", LogAppliDirPath.toUtf8().constData());
    return;
  }

  quint32 const run = runNumberProvider ? runNumberProvider() + 1 : TraceFiles::NextRunNumber(LogAppliDirPath);
  QString const run8 = TraceFormat::PaddedNumber(run, 8);
  FileErrorPath = LogAppliDirPath + QLatin1Char('/') + TraceFormat::GetTraceFileName(run8 + QStringLiteral("_ERROR_"));
  FileInfoPath = LogAppliDirPath + QLatin1Char('/') + TraceFormat::GetTraceFileName(run8 + QStringLiteral("_INFO_"));
  QString const firstLine = TraceFormat::BuildLine(
      applicationName + QLatin1Char(' ') + label + QStringLiteral(" PROGRAM START"), TRACES_MESSAGE_M);
  if (!TraceFiles::WriteFirstLines(FileErrorPath, FileInfoPath, firstLine, StartedAnewLine(), true))
    return;
  TraceFiles::RelinkCurrent(LogAppliDirPath, FileErrorPath, FileInfoPath);

  auto* const worker = new CLASS_WORKER(LogAppliDirPath, FileInfoPath, FileErrorPath);
  if (thread)
    worker->moveToThread(thread);
  {
    QWriteLocker workerLocker(&workerLock);
    ModuleTraceWorker = worker;
    workerThread = worker->thread();
  }
  TraceInitStatus.store(true);
}

void KyTracesStart(bool rotate)
{
  if (!TraceInitStatus.load())
    return;
  if (rotate)
    Rotate();
  else
    TraceEnableStatus.store(true);
}

void KyTracesStop()
{
  TraceEnableStatus.store(false);
}

void KyTracesRelease()
{
  QMutexLocker locker(&filesLock);
  TraceEnableStatus.store(false);
  TraceInitStatus.store(false);
  ReleaseWorker();
}

void KyTracesLevelInfo(QString const& text, _TRACES_MESSAGE_TYPE type)
{
  Accept(false, text, type);
}

void KyTracesLevelError(QString const& text, _TRACES_MESSAGE_TYPE type)
{
  Accept(true, text, type);
}

void KyTracesLevelDebug(QString const&) {}

QString KyTracesFormatLocation(char const* file, char const* function, int line, QString const& message)
{
  return QStringLiteral("%1 %2() Line %3 %4")
      .arg(QString::fromUtf8(file), QString::fromUtf8(function), QString::number(line), message);
}

void KyTracesSetObserver(KyTracesObserver newObserver)
{
  QMutexLocker locker(&observerLock);
  observer = std::move(newObserver);
  hasObserver.store(static_cast<bool>(observer), std::memory_order_release);
}
