/*
 * Sets up the session store and resolves session names to folders. The constructor wires the
 * uploads timer, InitSessionsManager installs how values are saved, and SetPartitionPath derives
 * the sessions and uploads paths. Every operation naming a session passes SessionFolderOf
 * (partition set, safe name); StoredSessionFolderOf adds the link refusal, and
 * CurrentSessionFolder applies both to m_launched. ConfigureNewSession and
 * ConfigureLaunchedSession fill m_launched, ClearData empties it.
 */
#include "sessions/sessions_manager.h"

#include "sessions/export_variables.h"
#include "sessions/session_folders.h"

#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/safe_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using InstallPaths::kDownloadsBelowPartition;
using InstallPaths::kSessionsBelowPartition;
using InstallPaths::kUploadsBelowPartition;

CLASS_SIMULATOR_SESSIONS_MANAGER::CLASS_SIMULATOR_SESSIONS_MANAGER(QObject* parent)
    : QObject(parent), m_programFolder(QCoreApplication::applicationDirPath())
{
  // Single-shot: each start gives one call of ImportSettledUploads; it does not repeat by itself.
  m_uploadsTimer.setSingleShot(true);
  connect(&m_uploadsTimer, &QTimer::timeout, this, &CLASS_SIMULATOR_SESSIONS_MANAGER::ImportSettledUploads);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::InitSessionsManager(QString const& folder, CLASS_MODEL_VARIABLES_MANAGER* model)
{
  // The other overload with an empty exporter also deletes any earlier store-made exporter, so no
  // values are saved afterwards.
  if (model == nullptr) {
    InitSessionsManager(folder, ValuesExporter());
    return;
  }
  auto* exporter = new CLASS_EXPORT_VARIABLES(folder, model, this);
  InitSessionsManager(folder, [exporter](QString const& confFilePath, QString& error) {
    return exporter->ExportExternalVariables(confFilePath, &error);
  });
  // Assigned only after the call, since that call deletes whatever m_variablesExporter held;
  // assigning first would delete the exporter the lambda just captured.
  m_variablesExporter = exporter;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::InitSessionsManager(QString const& folder, ValuesExporter exporter)
{
  // The installation folder only matters to the exporter, which was built with it.
  Q_UNUSED(folder);
  // A second set-up replaces the exporter of the first.
  delete m_variablesExporter;
  // Cleared so that a later set-up does not delete it again.
  m_variablesExporter = nullptr;
  m_exportValues = std::move(exporter);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::SetPartitionPath(QString const& partition)
{
  m_partitionPath = partition;
  m_sessionsPath = partition + kSessionsBelowPartition;
  QString const uploads = partition + kUploadsBelowPartition;
  // A folder that does not exist now is simply not watched.
  if (QFileInfo(uploads).isDir())
    m_uploadsWatcher.addPath(uploads);
  // UniqueConnection keeps repeated SetPartitionPath calls from connecting the slot more than
  // once.
  connect(&m_uploadsWatcher, &QFileSystemWatcher::directoryChanged, this,
          &CLASS_SIMULATOR_SESSIONS_MANAGER::SLOT_FolderHasBeenModified, Qt::UniqueConnection);
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::GetUploadsPath() const
{
  // Without a partition the path is empty rather than the bare relative suffix.
  return m_partitionPath.isEmpty() ? QString() : m_partitionPath + kUploadsBelowPartition;
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::GetDownloadsPath() const
{
  return m_partitionPath.isEmpty() ? QString() : m_partitionPath + kDownloadsBelowPartition;
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::SessionFolderOf(QString const& name, QString& folder) const
{
  // Without a partition m_sessionsPath is empty and the folder would become "/" plus the name, at
  // the file-system root.
  if (m_partitionPath.isEmpty()) {
    KY_TRACE_ERROR("The sessions folder is not known yet; session \"" + name + "\" left alone");
    return false;
  }
  if (!SafeNames::IsSafeSessionName(name)) {
    KY_TRACE_ERROR("Refused session name \"" + name + "\"");
    return false;
  }
  folder = m_sessionsPath + "/" + name;
  return true;
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::StoredSessionFolderOf(QString const& name, QString& folder,
                                                             QString* linked) const
{
  return SessionFolderOf(name, folder) && !SessionFolders::RefusedAsLink(folder, linked);
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::CurrentSessionFolder(QString& folder, QString* linked) const
{
  return StoredSessionFolderOf(m_launched.name, folder, linked);
}

QStringList CLASS_SIMULATOR_SESSIONS_MANAGER::FindAllSessionsSubDirectories() const
{
  return SessionFolders::Names(m_sessionsPath);
}

QList<SessionInformation> CLASS_SIMULATOR_SESSIONS_MANAGER::GetAllSessionsAvailable()
{
  QList<SessionInformation> sessions;
  // Listed names are joined directly; a folder whose information file cannot be read still adds an
  // empty record, so there is one entry per folder.
  for (QString const& name : FindAllSessionsSubDirectories()) {
    SessionInformation record;
    GetSessionInformationsFileData(m_sessionsPath + "/" + name, record);
    sessions.append(record);
  }
  return sessions;
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::ConfigureNewSession(QString const& name, QString const& deviceId,
                                                           QString const& platformId, QString const& version,
                                                           QString const& date, QStringList const& slotIds,
                                                           QStringList const& optionIds)
{
  QString folder;
  if (!SessionFolderOf(name, folder))
    return false;
  // Taking an existing name would rewrite that session's information file next.
  if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
    KY_TRACE_ERROR("A session named \"" + name + "\" exists already");
    return false;
  }
  // A date that IsNewSession cannot read would make the session new at every start.
  QString const created = ReadableSessionDate(date);
  // Both dates get the same value, which is what makes IsNewSession report the session as new. The
  // record is replaced before the folder is made, so a failed mkdir returns false with this record
  // already launched.
  m_launched = SessionInformation{name, deviceId, platformId, version, created, created, slotIds, optionIds};
  // mkdir creates only the last level: the sessions folder must exist already.
  if (!QDir().mkdir(folder)) {
    KY_TRACE_ERROR("Cannot copy " + folder);
    return false;
  }
  return true;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ConfigureLaunchedSession(QString const& name)
{
  QString folder;
  SessionInformation record;
  // A refused name or a link leaves the record empty, so no session is launched.
  if (StoredSessionFolderOf(name, folder)) {
    GetSessionInformationsFileData(folder, record);
    // The file's own name becomes the launched folder; a hand-edited or uploaded file must
    // not lead the session's saves elsewhere.
    if (!record.name.isEmpty() && !SafeNames::IsSafeSessionName(record.name)) {
      KY_TRACE_ERROR("Refused session name \"" + record.name + "\" read in " + folder);
      record = SessionInformation();
    }
  }
  // Always replaces the launched record, so a failed launch also ends the previous one.
  m_launched = record;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ClearData()
{
  // An empty name makes SessionIsRunning false.
  m_launched = SessionInformation();
}
