// The simulation life cycle: construction, start, launch, stop, clearing, and the
// slow-computer setting.

#include "core/core_manager.h"

#include "protocols/kyp_server.h"
#include "protocols/meta_types.h"
#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "utils/ini_file.h"
#include "utils/install_paths.h"
#include "utils/safe_names.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace
{
QString const kSlowPerformanceKey = QStringLiteral("slowPerformance");
QString const kLaunchDisrupted = QStringLiteral("Launch of the simulation disrupted!");
QString const kDeviceInitFailed = QStringLiteral("Initialisation of device variable failed");
} // namespace

// Members are built in declaration order. m_plumoxOutbox, declared before the server, takes only
// its address, and m_externalVariablesLoader comes after m_dataController, so the variables
// manager it is given already exists. The Plumox server gets no parent because Qt cannot move a
// QObject that has a parent to another thread.
CLASS_SIMULATOR_CORE_MANAGER::CLASS_SIMULATOR_CORE_MANAGER(QObject* parent, QString const& programFolder)
    : QObject(parent), m_plumoxOutbox(&m_plumoxCommandServer),
      m_plumoxCommandServer(kPlumoxPort, PROT2CHAR_TERM_NUL, false, nullptr),
      m_policyRequestServer(kPolicyPort, PROT2CHAR_TERM_NUL, false, this),
      m_externalVariablesLoader(m_dataController.GetVariablesManager()),
      m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder)
{
  // This runs before the connections below so the argument types that their queued calls carry are
  // already registered.
  RegisterSimulatorMetaTypes();
  using Self = CLASS_SIMULATOR_CORE_MANAGER;
  using Loader = CLASS_EXTERNAL_VARIABLES_LOADER;
  using Controller = CLASS_DATA_CONTROLLER;
  using Plumox = CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER;
  using Index = std::vector<unsigned int>;
  // UniqueConnection keeps a repeated connect of the same pair from doubling each delivery.
  auto const unique = Qt::UniqueConnection;
  connect(&m_externalVariablesLoader, &Loader::signal_InsertNameCommandResponseConnection, this,
          &Self::slot_InsertNameCommandResponseConnectionIntoProtocol, unique);
  connect(&m_externalVariablesLoader, &Loader::signal_RequestLuaVariableInstanceCreation, &m_dataController,
          &Controller::slot_RequestLuaVariableInstanceCreation, unique);
  connect(&m_dataController,
          QOverload<QString const&, Index const&, QVariant const&>::of(&Controller::signal_SendDataToProtocols), this,
          QOverload<QString const&, Index const&, QVariant const&>::of(&Self::slot_SendDataToProtocols), unique);
  connect(&m_dataController, QOverload<QString const&>::of(&Controller::signal_SendDataToProtocols), this,
          QOverload<QString const&>::of(&Self::slot_SendDataToProtocols), unique);
  connect(&m_dataController, &Controller::signal_SendDataToSpecifiedProtocol, this,
          &Self::slot_SendDataToSpecifiedProtocol, unique);

  // The Plumox command server lives in its own thread: everything between us is queued.
  m_plumoxCommandServer.moveToThread(&m_plumoxThread);
  auto const queued = Qt::QueuedConnection;
  connect(&m_plumoxCommandServer, &Plumox::SIGNAL_CallLuaFile, this, &Self::SLOT_LaunchLuaRequest, queued);
  connect(&m_plumoxCommandServer, &Plumox::SIGNAL_CommunicationStatusChanged, this,
          &Self::slot_CommunicationStatusChanged, queued);
  connect(&m_plumoxCommandServer, &Plumox::SIGNAL_CommandManager, this, &Self::slot_CommandManager, queued);
  connect(this, &Self::SIGNAL_ClosePlumoxCommandServer, &m_plumoxCommandServer, &Plumox::SLOT_CloseServer, queued);
  connect(this, &Self::SIGNAL_SetKypDataToPlumoxCommandServer, &m_plumoxCommandServer, &Plumox::SLOT_SetKypData,
          queued);
  // InheritPriority gives the thread the priority of the thread that starts it.
  m_plumoxThread.start(QThread::InheritPriority);

  // This runs last, once m_programFolder is set, so settings.ini is looked for in the chosen
  // folder. The current m_slowComputer (false) is the default when the key is absent.
  InitSimulatorMustWorkForSlowPerformanceComputerWithSettingsFile();
}

CLASS_SIMULATOR_CORE_MANAGER::~CLASS_SIMULATOR_CORE_MANAGER()
{
  // Stopping comes first, while the servers, links and data controller still exist; it does
  // nothing when no simulation runs.
  StopSimulation();
  // Closed and handed back to this thread from its own thread, so that it is destroyed
  // here like any other member once its thread has ended.
  QThread* const mainThread = thread();
  m_plumoxOutbox.Seal();
  // A blocking call into a thread whose event loop is not running would never return, hence the
  // check.
  if (m_plumoxThread.isRunning())
    QMetaObject::invokeMethod(
        &m_plumoxCommandServer,
        [this, mainThread] {
          m_plumoxCommandServer.SLOT_CloseServer();
          m_plumoxCommandServer.moveToThread(mainThread);
        },
        Qt::BlockingQueuedConnection);
  // quit() ends the thread's event loop and wait() holds the destructor until the thread has
  // really stopped, so members destroyed afterwards get no more events from it.
  m_plumoxThread.quit();
  m_plumoxThread.wait();
  m_plumoxCodec.reset();
}

bool CLASS_SIMULATOR_CORE_MANAGER::InitSimulation(QString const& partitionFolder, QString const& sessionFolder,
                                                  QString const& platformFolder, QString const& platformName,
                                                  QString const& platformVersion, bool isNewSession,
                                                  QString const& sessionName)
{
  // These are stored before anything can fail, so that AbandonStart and StopSimulation remove the
  // links with the same names.
  m_sessionName = sessionName;
  m_platformName = platformName;
  m_platformVersion = platformVersion;

  T_RESOLVED_FILES resolved;
  // At this point nothing has been linked or opened yet, so AbandonStart only clears the data.
  if (!DetermineAllFilesPath(resolved, sessionFolder, platformFolder, isNewSession, RegularFile::Links::Refuse)) {
    qDebug().noquote() << kLaunchDisrupted;
    KY_TRACE_ERROR(kLaunchDisrupted);
    AbandonStart(false, false);
    return false;
  }
  if (!MainTraitment(resolved, isNewSession)) {
    AbandonStart(false, false);
    return false;
  }
  // A platform without Plumox only traces its absence and the start goes on; linksCreated tells
  // the cleanup whether there are links to remove.
  bool const linksCreated = CreateSymbolicLinksForPlumox(platformName, platformVersion, sessionName);
  if (!linksCreated) {
    qDebug().noquote() << "No Plumox found for this platform !";
    KY_TRACE_ERROR("No Plumox found for this platform (" + platformName + " - " + platformVersion + ") !");
  }
  // When the servers fail, AbandonStart undoes them in reverse order: servers, then links, then
  // the loaded data.
  if (!LaunchServers(platformFolder + "/" + "Lua")) {
    AbandonStart(linksCreated, true);
    return false;
  }
  m_dataController.CreateImportExportClassObject(platformName, partitionFolder);
  // m_running is set last, so a start that failed half way is never treated as running and
  // StopSimulation does not run on it twice.
  m_running = true;
  return true;
}

void CLASS_SIMULATOR_CORE_MANAGER::AbandonStart(bool linksCreated, bool serversTried)
{
  if (serversTried)
    CloseAllServers(false); // the failed start is the report; the closing gives no verdict
  if (linksCreated)
    RemoveSymbolicLinksForPlumox(m_platformName, m_platformVersion, m_sessionName);
  ClearSimulatorData();
}

void CLASS_SIMULATOR_CORE_MANAGER::LaunchSimulation(bool isNewSession)
{
  // A new session runs the device's Lua initialisation, while a resumed one skips it and goes
  // straight to the end-of-initialisation step.
  if (isNewSession)
    m_dataController.LaunchDeviceLuaInitialization();
  else
    m_dataController.SLOT_InitFinished();
}

bool CLASS_SIMULATOR_CORE_MANAGER::StopSimulation()
{
  // This returns true even when nothing ran. m_running is cleared before the teardown, so a second
  // call, such as the one from the destructor, does nothing.
  if (!m_running)
    return true;
  m_running = false;
  CloseAllServers(true);
  RemoveSymbolicLinksForPlumox(m_platformName, m_platformVersion, m_sessionName);
  ClearSimulatorData();
  return true;
}

bool CLASS_SIMULATOR_CORE_MANAGER::InitDeviceVariables(QString const& deviceFolder, QString const& platformFolder,
                                                       bool isNewSession)
{
  T_RESOLVED_FILES resolved;
  // Files are always resolved as for a new session, with links followed, because device folders of
  // the installation may be linked into place; isNewSession only reaches MainTraitment.
  if (!DetermineAllFilesPath(resolved, deviceFolder, platformFolder, true, RegularFile::Links::Follow)) {
    KY_TRACE_ERROR(kLaunchDisrupted);
    KY_TRACE_ERROR(kDeviceInitFailed);
    return false;
  }
  if (!MainTraitment(resolved, isNewSession)) {
    KY_TRACE_ERROR(kDeviceInitFailed);
    return false;
  }
  return true;
}

void CLASS_SIMULATOR_CORE_MANAGER::ClearSimulatorData()
{
  // Released through a local list: a server's destruction must not find the list half emptied.
  QList<std::shared_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER>> released;
  released.swap(m_kypServers);
  released.clear();
  m_plumoxCodec.reset();
  m_protocolMap.clear();
  m_dataController.ClearData();
  // m_serversStatus is emptied so the next start's reports begin without stale ports.
  // m_sessionName is left as it is; the next InitSimulation overwrites it.
  m_serversStatus.clear();
  m_platformName.clear();
  m_platformVersion.clear();
}

void CLASS_SIMULATOR_CORE_MANAGER::InitSimulatorMustWorkForSlowPerformanceComputerWithSettingsFile()
{
  // QVariant::toBool on the stored text gives false only for empty text, "0" or "false" in any
  // case. For example, slowPerformance=1 reads as true.
  m_slowComputer =
      TracedIni::ReadKey(InstallPaths::SettingsFile(m_programFolder), kSlowPerformanceKey, QString(), m_slowComputer)
          .toBool();
}

void CLASS_SIMULATOR_CORE_MANAGER::ModifySimulatorMustWorkForSlowPerformanceComputerWithSettingsFile(bool value)
{
  QString const path = InstallPaths::SettingsFile(m_programFolder);
  QFileInfo const settings(path);
  // The write is dropped silently only when there is neither a file nor a link at the path; a link
  // that leads nowhere goes on and is refused with a trace below.
  if (!settings.exists() && !settings.isSymLink())
    return;
  // The installation may link settings.ini into place (it is read through the link): the
  // file the link leads to is written, by replacing that file's own name, so the link stays
  // and the change is read again at the next start. A link that leads nowhere makes no file.
  QString const target = SafeNames::ResolvedPath(path);
  QString refusal;
  if (target.isEmpty())
    refusal = "its link cannot be followed (a loop of links or an unreadable link)";
  else if (!QFileInfo::exists(target))
    refusal = "it is a link to " + target + ", which does not exist";
  else if (!QFileInfo(target).isFile())
    refusal = "it is not a regular file";
  if (!refusal.isEmpty()) {
    KY_TRACE_ERROR("The setting " + kSlowPerformanceKey + " could not be written into " + path + ": " + refusal);
    return;
  }
  // A file whose keys are not read (beyond the INI bound) is left as it is: a rewrite would
  // keep the one key alone.
  QString failure;
  // Only this one key is set in the callback, and any error text is returned in failure for the
  // trace.
  if (!IniFile::Write(
          target, [value](QSettings& written) { written.setValue(kSlowPerformanceKey, value); }, &failure,
          IniFile::UnreadFile::Kept))
    KY_TRACE_ERROR("The setting " + kSlowPerformanceKey + " could not be written into " + path + ": " + failure);
}

void CLASS_SIMULATOR_CORE_MANAGER::SetSimulatorMustWorkForSlowPerformanceComputer(bool value)
{
  // The order is memory, then the file, then the variables container's object. A failed write is
  // only traced, so the running simulation still switches.
  m_slowComputer = value;
  ModifySimulatorMustWorkForSlowPerformanceComputerWithSettingsFile(value);
  m_dataController.GetVariablesContainer()->GetDieseClass()->SetSimulatorMustWorkForSlowPerformanceComputer(value);
}
