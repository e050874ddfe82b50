#pragma once

#include "sessions/sessions_manager.h"

#include "support/temp_install.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/install_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

// Every file and folder beneath `root` (links as "-> target"), with file contents, so a
// test can tell that an operation changed nothing.
inline QMap<QString, QByteArray> TreeSnapshot(QString const& root)
{
  QMap<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString const path = it.next();
    QFileInfo const info = it.fileInfo();
    QString const relative = QDir(root).relativeFilePath(path);
    if (info.isSymLink()) {
      tree.insert(relative, "-> " + info.symLinkTarget().toUtf8());
    } else if (info.isDir()) {
      tree.insert(relative + "/", QByteArray());
    } else {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      tree.insert(relative, file.readAll());
    }
  }
  return tree;
}

// A temporary installation whose partition holds the fixture sessions, and a store set on
// that partition.
class SessionStore : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/sessions/Sessions", sessionsFolder()));
    store.SetPartitionPath(InstallPaths::PartitionFolder());
  }

  QString sessionsFolder() const { return install.partition() + "/resources/Sessions"; }
  QString sessionFolder(QString const& name) const { return sessionsFolder() + "/" + name; }
  QString informationFile(QString const& name) const { return sessionFolder(name) + "/SessionInformationsFile.json"; }

  TempInstall install;
  TraceCapture traces;
  CLASS_SIMULATOR_SESSIONS_MANAGER store;
};
