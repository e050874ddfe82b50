#include "app/startup.h"

#include "app/unix_signal_watcher.h"
#include "gateway/simulator_gateway.h"
#include "protocols/meta_types.h"
#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/program_claim.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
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

// `what` names what the other program uses: "the installation <folder>", say.
QString SecondProgramMessage(qint64 holderPid, QString const& what)
{
  QString const holder =
      holderPid > 0 ? QStringLiteral("process %1").arg(holderPid) : QStringLiteral("process id unknown");
  return QStringLiteral("Another Varudududu (%1) already uses %2: this one stops.").arg(holder, what);
}

// Printed and traced once the traces run.
void Warn(QString const& line)
{
  Print(line);
  KY_TRACE_ERROR(line);
}

// True when both paths name one existing folder: then one lock file serves both claims,
// and the second claim would be refused by the first.
bool SameFolder(QString const& first, QString const& second)
{
  QString const canonical = QFileInfo(first).canonicalFilePath();
  return !canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath();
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
  return TracedIni::ReadKey(InstallPaths::VersionFile(folder), QStringLiteral("version"), QString(),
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
  // Claimed before anything is touched (logs included): a second program of the same
  // installation would remove the uploads' working folder under the running one's import
  // and turn the log links to its own files, and one started with the same TMPDIR would
  // empty the working folders under the running one's archives and backups; either would
  // then stay up without its ports.
  QString const installFolder = InstallPaths::InstallFolder();
  ProgramClaim installation(InstallPaths::InstallationLockFile());
  ProgramClaim::Outcome const installationClaim = installation.Take();
  if (installationClaim == ProgramClaim::Outcome::HeldElsewhere) {
    Print(SecondProgramMessage(installation.HolderPid(), QStringLiteral("the installation ") + installFolder));
    return 1;
  }
  bool const oneLockFile = SameFolder(installFolder, QDir::tempPath());
  ProgramClaim workingFolders(InstallPaths::WorkingFoldersLockFile());
  ProgramClaim::Outcome const claim = oneLockFile ? installationClaim : workingFolders.Take();
  if (claim == ProgramClaim::Outcome::HeldElsewhere) {
    Print(SecondProgramMessage(workingFolders.HolderPid(),
                               QStringLiteral("the working folders under ") + QDir::tempPath()));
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
  if (installationClaim == ProgramClaim::Outcome::Unavailable)
    Warn(QStringLiteral("The installation %1 cannot be claimed (%2); its uploads' working folder is left as it is.")
             .arg(installFolder, installation.ErrorText()));
  if (claim == ProgramClaim::Outcome::Unavailable)
    Warn(QStringLiteral("The working folders under %1 cannot be claimed (%2); they are left as they are.")
             .arg(QDir::tempPath(), oneLockFile ? installation.ErrorText() : workingFolders.ErrorText()));
  for (InstallPaths::ForeignFolder const& folder : InstallPaths::PrivateTempFoldersOfOtherUsers())
    Warn(QStringLiteral("The working folder %1 belongs to another user (uid %2); it is neither used nor emptied.")
             .arg(folder.path)
             .arg(folder.owner));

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
    if (claim == ProgramClaim::Outcome::Taken)
      InstallPaths::EmptyPrivateTempFolders();
    // Likewise the uploads' working folder beside the sessions is cleared only under the
    // installation's claim.
    GatewayOptions options;
    options.clearUploadLeftovers = installationClaim == ProgramClaim::Outcome::Taken;
    CLASS_SIMULATOR_GATEWAY gateway(nullptr, options);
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
