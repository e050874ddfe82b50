#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away installation: <tmp>/partition/kyVARUDUDUDU with Logs, Devices and Platforms,
// and kyVARUDUDUDU pointing at it for the lifetime of the object.
class TempInstall
{
public:
  TempInstall();
  ~TempInstall();

  bool isValid() const { return m_root.isValid(); }
  QString root() const { return m_root.path(); }
  QString partition() const;
  QString install() const;
  // Copies a fixture folder (relative to tests/fixtures) into the installation folder.
  bool copyFixture(QString const& fixture, QString const& target = QString()) const;

private:
  QTemporaryDir m_root;
  QByteArray m_previousInstall;
  bool m_hadPreviousInstall = false;
};

// Copies a folder tree (plain files and folders) for test set-up.
bool CopyTreeForTest(QString const& source, QString const& target);
