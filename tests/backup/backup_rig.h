#pragma once

// The Tarnivox fixture device on the real data controller with its backup objects made,
// a partition with the device's web folders, a private TMPDIR, and the probe script that
// sends the backup requests the way a device script does.

#include "support/device_rig.h"
#include "support/environment_value.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/process_runner.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

class BackupRig : public ::testing::Test
{
protected:
  BackupRig();
  void SetUp() override;

  // Makes the backup objects of that platform (the fixture is a Tarnivox device).
  void CreateBackupObjects(QString const& platform = QStringLiteral("Tarnivox_Test"));
  // One request of the probe script; returns what the script got back, "|"-joined.
  QString Probe(QString const& group, QString const& argument = QString());

  QString Root() const { return m_root.path(); }
  QString Assets(QString const& path = QString()) const { return Root() + "/html/assets/" + path; }
  QString Downloads() const { return Assets("FileBackups/Downloads/"); }
  QString Uploads() const { return Assets("FileBackups/Uploads/"); }

  // Puts a stand-in "sync" first on PATH for the rest of the test: each run of it notes what
  // the working folder ("Export" or "Import") holds, one line a run, read by SyncRecords.
  void RecordSyncs(QString const& workingFolder);
  QStringList SyncRecords() const;

  QVariant Value(QString const& name, unsigned int linear = 0);
  // A write through the model's command path, as a client's would be.
  void Write(QString const& name, QStringList const& index, QVariant const& value);

  // Runs a program in a folder; the test fails when it does not end well.
  static ProcessResult Run(QString const& program, QStringList const& arguments, QString const& folder = QString());
  // openssl enc -d with the published key: the archive's zip.
  static bool DecryptWithOpenssl(QString const& archive, QString const& zip);
  static bool EncryptWithOpenssl(QString const& zip, QString const& archive);
  // The member names of a zip, sorted.
  static QStringList ZipMembers(QString const& zip);

  QTemporaryDir m_root;
  EnvironmentValue m_temp;
  TraceCapture traces;
  DeviceRig m_device;
  CLASS_DATA_CONTROLLER& controller = m_device.controller;
  QSharedPointer<CLASS_LUA_FILE> probe;
  std::unique_ptr<EnvironmentValue> m_path;
};
