#include "app/startup.h"

#include "app/unix_signal_watcher.h"
#include "gateway/simulator_gateway.h"
#include "protocols/meta_types.h"
#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/working_folders_lock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkInterface>
#include <QThread>

QThread* TraceWorkerThread = nullptr;

namespace
{

QString const kNoNetworkLine1 =
    QStringLiteral("There is a problem with the virtual network adapter, contact your network administrator.");
QString const kNoNetworkLine2 = QStringLiteral("Simulator is launched but you can not communicate with him.");

// Console output goes through Qt's debug stream, as the rest of the program's messages.
void Print(QString const& line)
{
  qDebug().noquote() << line;
}

void PrintBanner()
{
  static char const* const art[] = {
      R"( __     __                  _           _           _       )",
      R"( \ \   / /_ _ _ __ _   _  __| |_   _  __| |_   _  __| |_   _ )",
      R"(  \ \ / / _` | '__| | | |/ _` | | | |/ _` | | | |/ _` | | | |)",
      R"(   \ V / (_| | |  | |_| | (_| | |_| | (_| | |_| | (_| | |_| |)",
      R"(    \_/ \__,_|_|   \__,_|\__,_|\__,_|\__,_|\__,_|\__,_|\__,_|)",
      R"(                  headless device simulator                  )",
  };
  for (int i = 0; i < 3; ++i)
    Print(QString());
  for (char const* line : art)
    Print(QString::fromLatin1(line));
  for (int i = 0; i < 3; ++i)
    Print(QString());
}

void StartTraceThread(QCoreApplication& app)
{
  TraceWorkerThread = new QThread();
  TraceWorkerThread->setObjectName(QStringLiteral("THREAD_TRACES"));
  TRACES_Init(app, TraceWorkerThread);
  TraceWorkerThread->start(QThread::InheritPriority);
}

// Lets the trace thread write what is queued for it, then ends it, so that the last
// lines of a run reach the log files before the process exits.
void StopTraceThread()
{
  if (!TraceWorkerThread || !TraceWorkerThread->isRunning())
    return;
  QObject flushMarker;
  flushMarker.moveToThread(TraceWorkerThread);
  QMetaObject::invokeMethod(
      &flushMarker, [] {}, Qt::BlockingQueuedConnection);
  TraceWorkerThread->quit();
  TraceWorkerThread->wait();
}

QString SecondProgramMessage(qint64 holderPid)
{
  QString const holder =
      holderPid > 0 ? QStringLiteral("process %1").arg(holderPid) : QStringLiteral("process id unknown");
  return QStringLiteral("Another Varudududu (%1) already uses the working folders under %2: this one stops.")
      .arg(holder, QDir::tempPath());
}

} // namespace

namespace Startup
{

QList<QHostAddress> HostAddresses()
{
  QList<QHostAddress> addresses;
  for (QNetworkInterface const& networkInterface : QNetworkInterface::allInterfaces())
    for (QNetworkAddressEntry const& entry : networkInterface.addressEntries())
      addresses.append(entry.ip());
  return addresses;
}

QString VersionText(QString const& folder)
{
  return InstallPaths::ReadIniKey(InstallPaths::VersionFile(folder), QStringLiteral("version"), QString(),
                                  QStringLiteral("XX.XX.XX"))
      .toString();
}

QStringList BrowserAddresses(QList<QHostAddress> const& addresses)
{
  QStringList result;
  for (QHostAddress const& address : addresses)
    if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost))
      result.append(address.toString());
  return result;
}

int Run(QCoreApplication& app, AddressSource const& addresses)
{
  // Claimed before anything is touched (logs included): a second program started with the
  // same TMPDIR would empty the working folders under the running one's archives and
  // backups, then stay up without its ports.
  WorkingFoldersLock workingFolders;
  WorkingFoldersLock::Outcome const claim = workingFolders.Take();
  if (claim == WorkingFoldersLock::Outcome::HeldElsewhere) {
    Print(SecondProgramMessage(workingFolders.HolderPid()));
    return 1;
  }

  RegisterSimulatorMetaTypes();
  QThread::currentThread()->setObjectName(QStringLiteral("THREAD_MAIN"));
  StartTraceThread(app);

  PrintBanner();
  QString const versionLine = QStringLiteral("Simulator version: v") + VersionText(app.applicationDirPath());
  Print(versionLine);
  Print(QString());
  KY_TRACE_INFO(versionLine);
  if (claim == WorkingFoldersLock::Outcome::Unavailable) {
    QString const line =
        QStringLiteral("The working folders under %1 cannot be claimed (%2); they are left as they are.")
            .arg(QDir::tempPath(), workingFolders.ErrorText());
    Print(line);
    KY_TRACE_ERROR(line);
  }

  QStringList const browserAddresses = BrowserAddresses(addresses());
  for (QString const& address : browserAddresses) {
    Print(QStringLiteral("You can connect your web browser at: ") + address);
    Print(QStringLiteral("We recommend Google Chrome for the best viewing experience."));
  }
  if (browserAddresses.isEmpty()) {
    Print(kNoNetworkLine1);
    Print(kNoNetworkLine2);
    // Reported under the name of the entry point, which is what the log's reader knows.
    KyTracesLevelError(KyTracesFormatLocation(__FILE__, "vadadedozir_main", __LINE__,
                                              kNoNetworkLine1 + QLatin1Char(' ') + kNoNetworkLine2),
                       TRACES_MESSAGE_M);
    StopTraceThread();
    return 1;
  }
  Print(QString());

  int exitCode = 0;
  {
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::TerminationRequested, &app, [&app](int signalNumber) {
      KY_TRACE_INFO(QStringLiteral("Signal %1 received, the simulator stops").arg(signalNumber));
      app.quit();
    });
    // With the claim held no other program uses the private working folders: whatever they
    // hold was left by an earlier run that was killed half way through an archive or a
    // backup. (An extracted DAX configuration is only loaded by the run that extracted it.)
    // Without it, they may be another program's, and stay as they are.
    if (claim == WorkingFoldersLock::Outcome::Taken)
      InstallPaths::EmptyPrivateTempFolders();
    CLASS_SIMULATOR_GATEWAY gateway;
    exitCode = QCoreApplication::exec();
  }
  StopTraceThread();
  return exitCode;
}

} // namespace Startup

int vadadedozir_main(QCoreApplication& app)
{
  return Startup::Run(app, &Startup::HostAddresses);
}
