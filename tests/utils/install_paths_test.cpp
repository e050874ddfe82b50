/*
 * Tests how InstallPaths finds the program's folders, its web root, its private working folders
 * under TMPDIR and the keys of its ini files. Private folders must be owner-only and are refused
 * when a link or another user's folder stands at the name. A missing TMPDIR must give empty paths,
 * with nothing made at the root. Ini keys give one fallback for a missing file and another for a
 * missing key, and a file that is there but not read is reported through an optional text.
 */
#include "support/environment_value.h"
#include "support/temp_install.h"
#include "support/test_files.h"
#include "utils/file_bounds.h"
#include "utils/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(InstallPaths, FoldersDeriveFromTheInstallationFolder)
{
  // Each expected path is built from the fixture's own folders: logs hang off the installation
  // folder, sessions off the partition folder.
  TempInstall install;
  ASSERT_TRUE(install.isValid());
  EXPECT_EQ(InstallPaths::InstallFolder(), install.install());
  EXPECT_EQ(InstallPaths::PartitionFolder(), install.partition());
  EXPECT_EQ(InstallPaths::LogRoot(), install.install() + "/Logs");
  EXPECT_EQ(InstallPaths::SessionsFolder(), install.partition() + "/resources/Sessions");
}

TEST(InstallPaths, WebRootDefaultsAndMoves)
{
  // Unset first so the default shows whatever the runner's environment holds, and unset again at
  // the end so later tests see the default too.
  qunsetenv(InstallPaths::kWebRootEnv);
  EXPECT_EQ(InstallPaths::WebRoot(), "/media/hdb1/html");
  qputenv(InstallPaths::kWebRootEnv, "/tmp/web");
  EXPECT_EQ(InstallPaths::WebRoot(), "/tmp/web");
  qunsetenv(InstallPaths::kWebRootEnv);
}

TEST(InstallPaths, PrivateTempFolderIsOwnerOnlyAndRefusesLinks)
{
  QTemporaryDir tmp;
  EnvironmentValue const tmpdir("TMPDIR", tmp.path());
  QString const folder = InstallPaths::PrivateTempFolder("work");
  ASSERT_EQ(folder, tmp.path() + "/work");
  // Only the read bits of group and others are masked; both must be clear.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  // The link points at an existing folder, tmp itself, yet the call still gives an empty path
  // instead of following it.
  ASSERT_TRUE(QFile::link(tmp.path(), tmp.path() + "/link"));
  EXPECT_TRUE(InstallPaths::PrivateTempFolder("link").isEmpty());
}

// Anyone may make a name first in a shared temporary folder: a working folder that another
// user made is neither used nor emptied, and is named as such; the program's own are.
TEST(InstallPaths, WorkingFoldersOfAnotherUserAreNeitherUsedNorEmptied)
{
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  EnvironmentValue const tmpdir("TMPDIR", tmp.path());
  for (char const* name : {"EXPORT", "IMPORT"})
    ASSERT_TRUE(WriteFile(tmp.path() + "/" + name + "/left.zip", "left"));
  // EXPORT is given to uid and gid 65534 while IMPORT stays the runner's own; the assert stops the
  // test where the runner may not give files away.
  ASSERT_EQ(::chown(QFile::encodeName(tmp.path() + "/EXPORT").constData(), 65534, 65534), 0);

  EXPECT_TRUE(InstallPaths::PrivateTempFolder("EXPORT").isEmpty());
  EXPECT_TRUE(InstallPaths::PrivateFolder(tmp.path() + "/EXPORT").isEmpty());
  EXPECT_EQ(InstallPaths::PrivateTempFolder("IMPORT"), tmp.path() + "/IMPORT");
  // Only EXPORT is listed, with its owner, since IMPORT belongs to the runner.
  QList<InstallPaths::ForeignFolder> const foreign = InstallPaths::PrivateTempFoldersOfOtherUsers();
  ASSERT_EQ(foreign.size(), 1);
  EXPECT_EQ(foreign[0].path, tmp.path() + "/EXPORT");
  EXPECT_EQ(foreign[0].owner, 65534u);

  // Emptying clears IMPORT's contents but keeps the folder itself, and leaves the foreign EXPORT
  // untouched.
  InstallPaths::EmptyPrivateTempFolders();
  EXPECT_EQ(ReadFile(tmp.path() + "/EXPORT/left.zip"), "left");
  EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/IMPORT/left.zip"));
  EXPECT_TRUE(QFileInfo(tmp.path() + "/IMPORT").isDir());
}

// Qt gives an empty temporary path for a TMPDIR that does not exist: nothing may then be
// made at the root of the file system under the bare name.
TEST(InstallPaths, NothingIsMadeAtTheRootWhenTheTemporaryFolderIsMissing)
{
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  EnvironmentValue const tmpdir("TMPDIR", tmp.path() + "/missing");
  // The process id in the name keeps a leftover from another run from being taken for something
  // this run made.
  QString const name = QStringLiteral("vdd-test-%1").arg(QCoreApplication::applicationPid());
  EXPECT_TRUE(InstallPaths::InTempFolder(name).isEmpty());
  EXPECT_TRUE(InstallPaths::WorkingFoldersLockFile().isEmpty());
  EXPECT_TRUE(InstallPaths::PrivateTempFolder(name).isEmpty());
  // Checked before the cleanup, and cleaned up before the expectation, so a failure still removes
  // what was made at the root.
  bool const madeAtTheRoot = QFileInfo::exists("/" + name);
  QDir("/" + name).removeRecursively();
  EXPECT_FALSE(madeAtTheRoot);
}

// The program's ini files: a missing file, a missing key and a folder in the file's place
// each give their own fallback, so a caller can tell "no file" from "no value". What stands
// at the name but is not read is told, for the caller's trace: its keys read as absent.
TEST(InstallPaths, IniKeysFallBackWhenTheFileOrTheKeyIsMissing)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const settings = InstallPaths::SettingsFile(folder.path());
  EXPECT_EQ(settings, folder.path() + "/settings.ini");
  EXPECT_EQ(InstallPaths::VersionFile(folder.path()), folder.path() + "/version.ini");
  QByteArray const text = "[General]\nshutdownScript=/opt/off.sh\n";
  ASSERT_TRUE(WriteFile(settings, text));
  // A folder stands at version.ini's name, so that row reads a folder, not a file.
  ASSERT_TRUE(QDir(folder.path()).mkdir("version.ini"));
  QString const fifo = folder.path() + "/fifo.ini";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QString const dangling = folder.path() + "/dangling.ini";
  ASSERT_TRUE(QFile::link(folder.path() + "/nowhere.ini", dangling));
  QString const atBound = folder.path() + "/at_bound.ini";
  // Padded with newlines to exactly kIniFile bytes; the next file is one byte longer.
  ASSERT_TRUE(WriteFile(atBound, text + QByteArray(FileBounds::kIniFile - text.size(), '\n')));
  QString const beyond = folder.path() + "/beyond.ini";
  ASSERT_TRUE(WriteFile(beyond, text + QByteArray(FileBounds::kIniFile + 1 - text.size(), '\n')));
  QString const linkedBeyond = folder.path() + "/linked_beyond.ini";
  // A link to the oversized file is reported with the size text, not as a link, so the size check
  // applies to what the link leads to.
  ASSERT_TRUE(QFile::link(beyond, linkedBeyond));

  QString const tooLarge =
      QStringLiteral("holds %1 bytes, more than %2").arg(FileBounds::kIniFile + 1).arg(FileBounds::kIniFile);
  struct Row {
    char const* name;
    QString path;
    char const* key;
    QVariant expected;
    QString notRead;
  };
  Row const rows[] = {
      {"present", settings, "shutdownScript", QVariant(QStringLiteral("/opt/off.sh")), ""},
      {"no such key", settings, "version", QVariant(QStringLiteral("key missing")), ""},
      {"no such file", folder.path() + "/other.ini", "shutdownScript", QVariant(QStringLiteral("file missing")), ""},
      {"a link leading nowhere", dangling, "shutdownScript", QVariant(QStringLiteral("file missing")), ""},
      {"a folder", InstallPaths::VersionFile(folder.path()), "version", QVariant(QStringLiteral("file missing")),
       "is not a regular file"},
      {"a FIFO", fifo, "version", QVariant(QStringLiteral("file missing")), "is not a regular file"},
      {"at the bound", atBound, "shutdownScript", QVariant(QStringLiteral("/opt/off.sh")), ""},
      {"beyond the bound", beyond, "shutdownScript", QVariant(QStringLiteral("key missing")), tooLarge},
      {"a link to one beyond the bound", linkedBeyond, "shutdownScript", QVariant(QStringLiteral("key missing")),
       tooLarge},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Preset to a marker: rows with nothing to report show that the call leaves the text
    // untouched, and a dangling link counts as no file without any report.
    QString notRead = QStringLiteral("left as it was");
    EXPECT_EQ(InstallPaths::ReadIniKey(row.path, row.key, QStringLiteral("key missing"), QStringLiteral("file missing"),
                                       &notRead),
              row.expected);
    EXPECT_EQ(notRead.toStdString(),
              (row.notRead.isEmpty() ? QStringLiteral("left as it was") : row.notRead).toStdString());
  }
}
