#pragma once

// A DAX device on the real data controller, as a simulation start makes it: the fixture
// description (tests/fixtures/backup/dax), its triggers and scripts, and the DAX backup
// objects with their worker. Writes go through the model's command path with the
// "EXTERN" source, as a KYP client's writes do. The device web root and the temporary
// folder are moved into a folder of the rig's own.

#include "support/device_rig.h"
#include "support/environment_value.h"
#include "support/test_files.h"
#include "support/trace_capture.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// Where a device's description comes from: the test fixture, or a platform folder.
struct DaxDeviceFiles {
  QStringList descriptions;
  QString triggers;
  QString lua;

  static DaxDeviceFiles Fixture();
  static DaxDeviceFiles Platform(QString const& folder);
  // The fixture without the named variables, and without the dimension DIM_STILL_LIBRARY
  // when it is named (its index then counts on another dimension of the same bounds); its
  // description files are written into folder.
  static DaxDeviceFiles FixtureWithout(QStringList const& names, QString const& folder);
};

// The program's log export object, over a log folder holding one log file, for as long as
// it lives (the program always has one; the device-logs module of an export calls it).
class DaxLogExport
{
public:
  explicit DaxLogExport(QString const& logRoot);
  ~DaxLogExport();
  DaxLogExport(DaxLogExport const&) = delete;
  DaxLogExport& operator=(DaxLogExport const&) = delete;
};

class DaxRig
{
public:
  explicit DaxRig(DaxDeviceFiles files = DaxDeviceFiles::Fixture());

  // Loads the device and creates its backup objects; false when anything failed.
  bool Start();
  // A KYP write; the command path's error code (0: accepted).
  int Write(QString const& name, QVariant const& value, QStringList const& indexes = {});
  QVariant Value(QString const& name, unsigned int linear = 0);
  // Writes the request variable and waits until the worker has ended that request and
  // every report it sent before has been applied.
  bool Request(QString const& name, QVariant const& value);
  int Finished() const { return m_finished; }

  // An export of the mask into web root + "/exports"; the archive's path, or empty.
  QString Export(unsigned int mask);
  // Copies the archive into web root + "/uploads/<name>" and extracts it from there.
  bool Extract(QString const& archive, QString const& uploadName = QStringLiteral("config.kyc"));
  bool Load(unsigned int mask);
  // Opens an exported archive as an importer would (outer zip, decryption, inner zip) into
  // folder; the data folder's path, or empty.
  static QString Unpack(QString const& archive, QString const& folder);

  QString web() const { return m_root.path() + "/html"; }
  QString tmp() const { return m_root.path() + "/tmp"; }
  QString outside() const { return m_root.path() + "/outside"; }
  int stopRequests() const { return m_stops; }

  TraceCapture traces;

private:
  // Made before the device and gone after it: the device's worker writes into them.
  QTemporaryDir m_root;
  EnvironmentValue m_webRoot{"VARUDUDUDU_WEB_ROOT", web()};
  EnvironmentValue m_temp{"TMPDIR", tmp()};
  DaxDeviceFiles m_files;
  // Gone after the device, whose worker may call it.
  DaxLogExport m_logExport{m_root.path() + "/logs"};

public:
  DeviceRig device;
  CLASS_DATA_CONTROLLER& controller = device.controller;

private:
  QObject m_context;
  int m_finished = 0;
  int m_stops = 0;
};

// The status values of the fixture's enumerations.
namespace DaxStatus
{
enum Export {
  ExportNone = 0,
  ExportInProgress,
  ExportDone,
  ExportInvalidPath,
  ExportNoFreeSpace,
  ExportNoFreeSpaceFrameLib,
  ExportCopy
};
enum Import {
  ImportNoRequest = 0,
  ImportInProgress,
  ImportDone,
  ImportDoneVersionWarning,
  ImportNoFile,
  ImportNoFreeSpace,
  ImportCorrupted,
  ImportSizeMax,
  ImportVersionNewer,
  ImportIncorrectFormat,
  ImportVersionIncompatible
};
enum Load { LoadNoRequest = 0, LoadInProgress, LoadNoConfigFound, LoadRebootStarted };
} // namespace DaxStatus
