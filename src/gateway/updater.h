#pragma once

// The update-package manager: finds the one ".kyu" package in the partition's
// "html/updater" folder, decrypts and unpacks it into "Updater_Work", reads its version,
// and on a later request runs the updater program it brings. Every outcome is one
// UPDATER_STATE, which the gateway reports to the front-end.
//
// The only check of a package's origin is that it decrypts with the published key: the
// members are checked so that none lands or points outside "Updater_Work", nothing more.
// Whatever updater program stands in that folder is what an apply runs.

#include "gateway/updater_state.h"
#include "utils/archive_key.h"
#include "utils/process_runner.h"
#include "utils/tar_listing.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct UpdaterSettings {
  ArchiveKey key;
  // The unpacking, like "sync" and the updater program, is waited for to its end: a step
  // cut short leaves a half-written installation, worse than the wait. What a package may
  // hold is bounded by its members and bytes instead.
  int unpackTimeoutMs = ProcessRunner::kNoTimeout;
  // What a package may unpack to.
  TarListing::Bounds listingBounds;
};

class WorkFolderSnapshot;

class CLASS_UPDATER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_UPDATER(QObject* parent = nullptr);

  void SetPartitionPath(QString const& i_partitionPath);
  void SetSettings(UpdaterSettings const& settings) { m_settings = settings; }
  UPDATER_STATE GetCurrentUpdaterState() const { return m_currentUpdaterState; }
  QString const& GetKyUpdaterFilePath() const { return m_kyUpdaterFilePath; }

  // Decrypts, unpacks and checks the one package; state 2 when it is ready to apply.
  void UpdaterNewRequest(QString& o_version);
  // Runs whatever updater program stands in the work folder, whatever the state.
  void UpdaterApplyRequest();
  // Reads "version" of the "version.ini" beside i_path; state 9 when that file is missing.
  void GetUpdaterPackageVersion(QString const& i_path, QString& o_version);

  void UnCryptUpdaterFile(QStringList const& i_files, QString& o_archivePath);
  // Empties the folder of its visible entries and keeps it (hidden ones stay). Links are
  // removed themselves, never followed.
  bool ClearDir(QString const& i_dir);
  void UnCompressUpdaterFile(QString const& i_archivePath);
  bool FoundTheUpdaterProgram() const;
  void LaunchTheUpdaterProgramWithArguments(QString const& i_arguments);

private:
  // Runs "sync"; false (state 7, traced) when it fails.
  bool Synchronize();
  // Every member inside the work folder: no absolute or ".." name, and, once unpacked,
  // only folders, plain files and links that resolve inside the folder.
  // The package is decompressed into i_plainPath (outside the work folder) and listed there.
  bool MemberNamesStayInside(QString const& i_archivePath, QString const& i_plainPath);
  // True when the member lands inside the folder whose canonical path is i_root, also
  // through links that already stand there.
  bool LandsInside(QString const& i_memberName, QString const& i_root) const;
  // The private folder the package is decompressed in, emptied; empty when it cannot be made.
  QString MakeUnpackingDir();
  // Decompresses, checks and unpacks the archive; false (state set, traced) when it fails
  // or is refused. The decompressed package goes with its private folder either way.
  bool UnpackWithinTheWorkFolder(QString const& i_archivePath, WorkFolderSnapshot const& i_before);
  // What the package made, judged alone.
  bool UnpackedTreeStaysInside(WorkFolderSnapshot const& i_before);
  // "Error code: '<code> - Error message: '<output><ending>"
  static QString CommandFailureText(int code, QByteArray const& output, QString const& ending);

  UpdaterSettings m_settings;
  QString m_updaterDirPath;
  QString m_updaterWorkDirPath;
  QString m_partitionPath;
  QString m_updaterProgramName;
  QString m_updaterProgramPath;
  QString m_kyUpdaterFilePath;
  // Where the package is decompressed: beside the work folder, on the partition.
  QString m_updaterUnpackingDirPath;
  UPDATER_STATE m_currentUpdaterState = UPDATER_STATE_NO_REQUEST;
};
