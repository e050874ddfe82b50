#pragma once

// The update-package manager: finds the one ".kyu" package in the partition's
// "html/updater" folder, unpacks it into "Updater_Work" and runs the updater program it
// brings. This build does not unpack packages yet: a new request ends as a failed unpacking
// and an apply request finds no updater program, each with an error trace.

#include "gateway/updater_state.h"

#include <QObject>
#include <QString>

class CLASS_UPDATER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_UPDATER(QObject* parent = nullptr);

  void SetPartitionPath(QString const& i_partitionPath);
  UPDATER_STATE GetCurrentUpdaterState() const { return m_currentUpdaterState; }
  QString const& GetKyUpdaterFilePath() const { return m_kyUpdaterFilePath; }

  void UpdaterNewRequest(QString& o_version);
  void UpdaterApplyRequest();
  // Reads "version" of the "version.ini" beside i_path; state 9 when that file is missing.
  void GetUpdaterPackageVersion(QString const& i_path, QString& o_version);

private:
  QString m_updaterDirPath;
  QString m_updaterWorkDirPath;
  QString m_partitionPath;
  QString m_updaterProgramName;
  QString m_updaterProgramPath;
  QString m_kyUpdaterFilePath;
  UPDATER_STATE m_currentUpdaterState = UPDATER_STATE_NO_REQUEST;
};
