#include "support/environment_value.h"
#include "support/test_files.h"
#include "utils/install_paths.h"
#include "utils/working_folders_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// Another program holding the lock is shown with two real programs (tests/e2e); here, the
// lock file's own place.
TEST(WorkingFoldersLock, TakenWhereTheLockFileCanBeMadeRefusedWhereItCannot)
{
  struct Row {
    char const* name;
    std::function<bool(QString const& tmp)> prepare;
    WorkingFoldersLock::Outcome expected;
  };
  Row const rows[] = {
      {"no lock file yet", [](QString const& tmp) { return QDir().mkpath(tmp); }, WorkingFoldersLock::Outcome::Taken},
      {"lock file left by an earlier run",
       [](QString const& tmp) { return WriteFile(tmp + "/Varudududu.lock", "4242\n"); },
       WorkingFoldersLock::Outcome::Taken},
      {"link in the lock file's place",
       [](QString const& tmp) {
         return WriteFile(tmp + "/target", "not ours") && QFile::link(tmp + "/target", tmp + "/Varudududu.lock");
       },
       WorkingFoldersLock::Outcome::Unavailable},
      {"folder in the lock file's place", [](QString const& tmp) { return QDir().mkpath(tmp + "/Varudududu.lock"); },
       WorkingFoldersLock::Outcome::Unavailable},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString const tmp = root.path() + "/tmp";
    EnvironmentValue const tmpdir("TMPDIR", tmp);
    ASSERT_TRUE(row.prepare(tmp));
    ASSERT_EQ(InstallPaths::WorkingFoldersLockFile(), tmp + "/Varudududu.lock");

    WorkingFoldersLock lock;
    EXPECT_EQ(lock.Take(), row.expected) << lock.ErrorText().toStdString();
    if (row.expected == WorkingFoldersLock::Outcome::Taken) {
      EXPECT_TRUE(QFileInfo(tmp + "/Varudududu.lock").isFile());
      EXPECT_TRUE(lock.ErrorText().isEmpty());
    } else {
      EXPECT_TRUE(lock.ErrorText().startsWith(tmp + "/Varudududu.lock: ")) << lock.ErrorText().toStdString();
    }
    if (QFile::exists(tmp + "/target")) {
      EXPECT_EQ(ReadFile(tmp + "/target"), "not ours");
    }
  }
}
