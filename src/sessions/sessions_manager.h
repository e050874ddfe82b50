#pragma once

#include "sessions/session_information.h"
#include "utils/archive_key.h"
#include "utils/tar_listing.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

class CLASS_EXPORT_VARIABLES;
class CLASS_MODEL_VARIABLES_MANAGER;

// The saved sessions: one folder per session beneath <partition>/resources/Sessions, each
// described by its SessionInformationsFile.json, and the record of the session that is
// launched (or being created or upgraded). A session counts as launched while that
// record's name is not empty.
//
// Every name that reaches the file system is checked first (see SessionFolderOf): a
// refused name changes nothing and is traced. A link standing at a session's folder is no
// session: it is not listed, and an operation naming it finds no session there (see
// StoredSessionFolderOf); nothing of a session is written through a folder that is a link.
// Runs in the main thread only.
class CLASS_SIMULATOR_SESSIONS_MANAGER : public QObject
{
  Q_OBJECT

public:
  // What ExportSession saves after the last-modified date. Other values save the date only.
  enum ExportAction {
    EXPORT_VARIABLES = 1,      // Conf/Conf.json (session upgrade)
    EXPORT_PLUMOX_FOLDERS = 2, // the web folders
    EXPORT_ALL = 3,            // both (simulation stop)
  };

  // Writes the launched session's saved variable values into the given Conf.json path and
  // tells whether it could, and why not into `error`. The owner installs it once the
  // variable model exists.
  using ValuesExporter = std::function<bool(QString const& confFilePath, QString& error)>;

  explicit CLASS_SIMULATOR_SESSIONS_MANAGER(QObject* parent = nullptr);

  // `folder` is the installation folder. The store's own exporter saves the values of the
  // model (not owned); a null model saves nothing.
  void InitSessionsManager(QString const& folder, CLASS_MODEL_VARIABLES_MANAGER* model);
  // The same with another way of saving the values; an empty one saves nothing.
  void InitSessionsManager(QString const& folder, ValuesExporter exporter);
  void SetPartitionPath(QString const& partition);
  // Removes the uploads' working folder that an upload ending an earlier run left behind;
  // only for the program that holds the installation, since another may be importing there.
  void RemoveUploadLeftovers() const;

  // --- Sessions in the store -------------------------------------------------------------
  // Sub-folder names of the sessions folder, sorted by name ignoring case; links left out.
  QStringList FindAllSessionsSubDirectories() const;
  // One record per sub-folder; a folder without a readable information file gives an
  // empty record.
  QList<SessionInformation> GetAllSessionsAvailable();
  // Makes a new session the launched one and creates its folder; a date that cannot be read
  // becomes the current time. Refused (false, record untouched) for an unsafe name or one
  // that exists already.
  bool ConfigureNewSession(QString const& name, QString const& deviceId, QString const& platformId,
                           QString const& version, QString const& date, QStringList const& slotIds,
                           QStringList const& optionIds);
  // Makes a stored session the launched one from its information file (the file's "name"
  // wins over the argument). A missing file or an unsafe name leaves no session launched.
  void ConfigureLaunchedSession(QString const& name);
  // Copies a session under a new name; refused when the new name exists or is the same.
  // Nothing is copied from or onto a folder that is a link, nor into a link met inside.
  bool DuplicateSession(QString const& sourceName, QString const& newName);
  // True when the folder was removed or did not exist; false when refused or not removed.
  // A link standing at the session's name is removed itself, never what it leads to.
  bool DeleteSession(QString const& name);
  // `valuesNotSaved` and `foldersNotSaved`, when given, receive why the variable values or
  // the web folders could not be saved (empty when they were, or when nothing was to be
  // saved).
  void ExportSession(ExportAction action, QString* valuesNotSaved = nullptr, QString* foldersNotSaved = nullptr);
  void ExportExternalVariables(QString* valuesNotSaved = nullptr);
  // Web folders between the partition's "html" folder and the launched session's folder.
  // A web folder missing on the side copied from is skipped, which is no failure.
  void ImportPlumoxFolders();
  void ExportPlumoxFolders(QString* foldersNotSaved = nullptr);
  void ClearData();
  bool SessionIsRunning() const { return !m_launched.name.isEmpty(); }

  // --- The information file ------------------------------------------------------------
  bool CreatesSessionInformationsFileJsonFromInputParameters(QString const& folder, SessionInformation const& record);
  void CreateSessionInformationsFile();
  bool GetSessionInformationsFileData(QString const& folder, SessionInformation& record);
  bool ChangeSessionNameIntoInformationsFile(QString const& folder, QString const& newName);
  bool UpdateLastModifiedDataIntoInformationsFile(bool alsoCreationDate);
  bool RemoveKeyIntoInformationsFile(QString const& key);
  // True while the launched session's last-modified and creation dates are the same instant.
  // When either date cannot be read, true unless the session has saved values
  // (Conf/Conf.json in its folder).
  bool IsNewSession() const;
  // `date` when IsNewSession can read it, otherwise the current time in the form with
  // milliseconds ("yyyy-MM-ddThh:mm:ss.zzzZ", never a whole second).
  static QString ReadableSessionDate(QString const& date);

  // --- The launched session and the paths ----------------------------------------------
  QString const& GetSessionName() const { return m_launched.name; }
  void SetSessionName(QString const& name) { m_launched.name = name; }
  QString const& GetSessionsPath() const { return m_sessionsPath; }
  QString const& GetPartitionPath() const { return m_partitionPath; }
  QString GetCurrentSessionPath() const { return m_sessionsPath + "/" + m_launched.name; }
  QString const& GetDeviceId() const { return m_launched.deviceId; }
  QString const& GetDevicePlatform() const { return m_launched.platformId; }
  QString const& GetDevicePlatformVersion() const { return m_launched.version; }
  QStringList const& GetCardsSlotIdList() const { return m_launched.slotIds; }
  QStringList const& GetSlotOptionCardsList() const { return m_launched.optionIds; }
  SessionInformation const& GetSimulationLaunchedInformation() const { return m_launched; }
  // The most sessions the store may hold after an archive upload.
  unsigned int GetMaximumNumberOfSessions() const { return m_maximumNumberOfSessions; }

  // --- Session archives (session_archives.cpp) -------------------------------------------
  // The folder of version.ini; the executable's folder until set.
  void SetProgramFolder(QString const& folder) { m_programFolder = folder; }
  // Whether a simulation runs now (the launched record may outlive it); until set, a
  // simulation runs while a session is launched.
  void SetSimulationRunningCheck(std::function<bool()> check) { m_simulationRunning = std::move(check); }
  // The archives' key and IV; the published pair unless a test hands another.
  void SetArchiveKey(ArchiveKey const& key) { m_archiveKey = key; }
  // Packs and encrypts every session into the partition's "html/downloads" folder and
  // returns the archive's file name; empty (traced) when any step failed.
  QString FormattingArchiveToDownload() const;
  // Imports the archive "html/uploads/<fileName>", deletes it and returns the message for
  // the user.
  QString DecompressArchiveToUpload(QString const& fileName);
  // An uploaded file is imported once its size and date have not changed for this long, so
  // that a file still being written is not taken (and deleted) half way.
  void SetUploadSettleTime(int milliseconds) { m_uploadSettleMs = milliseconds; }
  // Below the archive bounds of TarListing only (the fuzzing of uploads uses small ones).
  void SetUploadLimits(qint64 members, qint64 bytes, qint64 nameBytes = TarListing::kMaximumNameBytes)
  {
    m_uploadMaximumMembers = qMin(members, TarListing::kMaximumMembers);
    m_uploadMaximumBytes = qMin(bytes, TarListing::kMaximumUnpackedBytes);
    m_uploadMaximumNameBytes = qMin(nameBytes, TarListing::kMaximumNameBytes);
  }
  QString GetUploadsPath() const;
  QString GetDownloadsPath() const;

signals:
  void SIGNAL_UploadHasBeenFinished(QString const& uploadState);

public slots:
  // Only schedules a look at the uploads folder (see SetUploadSettleTime).
  void SLOT_FolderHasBeenModified(QString const& folder);

private:
  // sessions folder + "/" + name, or false with a trace when the partition is not set or
  // the name is not a safe session name.
  bool SessionFolderOf(QString const& name, QString& folder) const;
  // As SessionFolderOf, and false with a trace when a link stands at the folder's name, as
  // for a missing folder; `linked`, when given, then receives why.
  bool StoredSessionFolderOf(QString const& name, QString& folder, QString* linked = nullptr) const;
  // The launched session's folder, checked like any stored one.
  bool CurrentSessionFolder(QString& folder, QString* linked = nullptr) const;
  // `notCopied` (when given) receives each web folder that was not copied whole, and why,
  // joined by "; "; each is traced.
  void CopyPlumoxFolders(bool intoSession, QString* notCopied = nullptr);
  // Imports the uploaded files that kept their size and date since the previous look.
  void ImportSettledUploads();
  // Takes the uploaded file out of the uploads folder and imports it; the uploaded file is
  // deleted when it cannot be taken.
  QString ImportUpload(QString const& uploadedPath);
  // The archive taken out of the uploads folder into the work folder: decrypted, measured,
  // unpacked and checked; `shown` names the upload in traces.
  QString ImportArchive(QString const& archivePath, QString const& shown, QString const& work);
  // The checks of the unpacked "Sessions" folder, then the merge.
  QString CheckUnpackedSessions(QString const& extracted, QString const& shown, QStringList const& existing);
  // `existing`: the session folders the store held before the import.
  QString MergeUnpackedSessions(QString const& unpackedSessions, QStringList const& existing);

  unsigned int m_maximumNumberOfSessions = 30;
  QString m_sessionsPath;
  QString m_partitionPath;
  SessionInformation m_launched;
  ValuesExporter m_exportValues;
  CLASS_EXPORT_VARIABLES* m_variablesExporter = nullptr; // child of the store
  QFileSystemWatcher m_uploadsWatcher;
  QString m_programFolder;
  ArchiveKey m_archiveKey;
  // Size and date of each uploaded file at the previous look.
  struct UploadSeen {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(UploadSeen const& other) const { return size == other.size && modified == other.modified; }
  };
  QHash<QString, UploadSeen> m_uploadsSeen;
  QTimer m_uploadsTimer;
  int m_uploadSettleMs = 1000;
  qint64 m_uploadMaximumMembers = TarListing::kMaximumMembers;
  qint64 m_uploadMaximumBytes = TarListing::kMaximumUnpackedBytes;
  qint64 m_uploadMaximumNameBytes = TarListing::kMaximumNameBytes;
  std::function<bool()> m_simulationRunning;
};
