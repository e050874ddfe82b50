#pragma once

// What the simulation core tests share: the fixture installation in a temporary folder,
// the messages scripts write, and the lines a protocol client received.

#include "support/script_log.h"
#include "support/temp_install.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A copy of tests/fixtures/core/partition: the installation (also the program folder, with
// settings.ini and the link script), the platform "Tarnivox_Lab" 1.0 and three sessions.
class LabInstall
{
public:
  static constexpr char const* kPlatformName = "Tarnivox_Lab";
  static constexpr char const* kPlatformVersion = "1.0";

  LabInstall();

  bool isValid() const { return m_valid; }
  QString partition() const { return m_install.partition(); }
  QString program() const { return m_install.install(); }
  QString platform() const { return program() + "/Platforms/Tarnivox_Lab_1.0"; }
  QString device() const { return program() + "/Devices/Lab_Device"; }
  QString session(QString const& name) const { return partition() + "/resources/Sessions/" + name; }
  // Each call of the link script so far: its arguments joined by "|".
  QStringList linkCalls() const;

private:
  TempInstall m_install;
  bool m_valid = false;
};

// The lines of a received byte stream, each without its terminator; a last partial line is
// left out.
QList<QByteArray> SplitLines(QByteArray const& bytes, QByteArray const& terminator);
