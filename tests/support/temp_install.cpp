/*
 * Sets up a throw-away installation under a temporary root and points kyVARUDUDUDU at it while the
 * object lives, restoring the variable's earlier state on destruction; fixtures and other folder
 * trees are copied in with CopyTreeForTest.
 */
#include "support/temp_install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TempInstall::TempInstall()
{
  // Whether the variable was set is kept apart from its value, so a variable that was unset is
  // unset again instead of being left empty.
  m_hadPreviousInstall = qEnvironmentVariableIsSet("kyVARUDUDUDU");
  m_previousInstall = qgetenv("kyVARUDUDUDU");
  QDir().mkpath(install() + "/Logs");
  QDir().mkpath(install() + "/Devices");
  QDir().mkpath(install() + "/Platforms");
  qputenv("kyVARUDUDUDU", install().toLocal8Bit());
}

TempInstall::~TempInstall()
{
  if (m_hadPreviousInstall)
    qputenv("kyVARUDUDUDU", m_previousInstall);
  else
    qunsetenv("kyVARUDUDUDU");
}

QString TempInstall::partition() const
{
  return m_root.path() + "/partition";
}
QString TempInstall::install() const
{
  return partition() + "/kyVARUDUDUDU";
}

bool TempInstall::copyFixture(QString const& fixture, QString const& target) const
{
  // An empty target copies the fixture straight into the installation folder itself.
  return CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/" + fixture,
                         target.isEmpty() ? install() : install() + "/" + target);
}

bool CopyTreeForTest(QString const& source, QString const& target)
{
  QDir const from(source);
  if (!from.exists() || !QDir().mkpath(target))
    return false;
  QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString const path = it.next();
    QString const destination = target + "/" + from.relativeFilePath(path);
    if (it.fileInfo().isDir()) {
      if (!QDir().mkpath(destination))
        return false;
    } else {
      // QFile::copy does not overwrite, so an existing file is removed first; a copied tree thus
      // replaces files already present at the target.
      QFile::remove(destination);
      if (!QFile::copy(path, destination))
        return false;
    }
  }
  return true;
}
