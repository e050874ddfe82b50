// Update packages through the real program. On a device whose temporary folder is a small
// tmpfs (given by run_on_small_tmpfs.sh), the package is decompressed and unpacked on the
// partition, so one that unpacks to far more than that folder holds goes through. A
// package's version.ini is read up to the INI bound, and one beyond it says so in the log.

#include "program_under_test.h"

#include "gateway/update_package_builder.h"
#include "support/test_files.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

// Files below the folder, whatever their depth, but the lock file by which the program
// claims its working folders (it stays, empty, for as long as the program runs).
QStringList FilesBelow(QString const& folder)
{
  QStringList files;
  QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (entries.hasNext())
    files << QDir(folder).relativeFilePath(entries.next());
  files.removeAll(QStringLiteral("Varudududu.lock"));
  return files;
}

TEST(UpdaterProgram, PackageLargerThanTheTemporaryFolderGoesThrough)
{
  QString const smallTemporaryFolder = qEnvironmentVariable("VDD_SMALL_PARTITION");
  if (smallTemporaryFolder.isEmpty())
    GTEST_SKIP() << "needs a small temporary folder (run through run_on_small_tmpfs.sh)";
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  // The program's TMPDIR leads to the small tmpfs.
  ASSERT_TRUE(QFile::link(smallTemporaryFolder, program.temporaryFolder()));
  QString const work = program.partition() + "/Updater_Work";
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(program.partition() + "/html/updater"));
  constexpr int kPayloadBytes = 30 << 20;
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.4\n");
  builder.AddProgram(0);
  builder.AddFile("payload", QByteArray(kPayloadBytes, '\0'));
  QString const package = program.partition() + "/html/updater/update.kyu";
  ASSERT_TRUE(builder.WritePackage(package));
  ASSERT_LT(QFileInfo(package).size(), 100 * 1024);
  ASSERT_TRUE(program.Start()) << program.output().toStdString();

  program.Exchange(R"({"id":"simu_updater_request"})", 3, 60000);
  EXPECT_EQ(UpdaterTimeline(program.frontEnd()),
            QStringList({"updater_state 1", "updater_version 3.1.4", "updater_state 2"}))
      << UpdaterTimeline(program.frontEnd()).join(", ").toStdString() << "\n"
      << program.output().toStdString();
  EXPECT_EQ(QFileInfo(work + "/payload").size(), kPayloadBytes);
  // Nothing of the package stays in the temporary folder or beside the work folder.
  EXPECT_EQ(FilesBelow(smallTemporaryFolder), QStringList())
      << FilesBelow(smallTemporaryFolder).join(", ").toStdString();
  EXPECT_EQ(
      QDir(program.partition()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter("Updater"),
      QStringList{"Updater_Work"});

  program.Exchange(R"({"id":"simu_updater_apply"})", 1, 30000);
  EXPECT_EQ(UpdaterTimeline(program.frontEnd()), QStringList{"updater_state 15"});
  EXPECT_TRUE(QFileInfo::exists(work + "/ran.txt"));
}

// A package's version.ini of exactly `size` bytes: its version, then comment lines.
QByteArray VersionIniOfSize(QByteArray const& version, qint64 size)
{
  return IniTextOfSize("version=" + version + "\n",
                       "; release notes that the program does not read, only the installer\n", size);
}

// The version of a package whose version.ini the program reads (up to the INI bound) is
// announced; one beyond the bound is not read: the package is announced without a version,
// still ready, and the error log says why once, naming the unpacked file, its size and the
// bound.
TEST(UpdaterProgram, AVersionIniBeyondTheBoundGivesNoVersionAndTheLogSaysWhy)
{
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  QString const work = program.partition() + "/Updater_Work";
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(program.partition() + "/html/updater"));
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  struct Row {
    char const* label;
    qint64 size;
    char const* announced;
  };
  Row const rows[] = {
      {"at the bound", FileBounds::kIniFile, "3.1.4"},
      {"a byte beyond the bound", FileBounds::kIniFile + 1, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    UpdatePackageBuilder builder;
    QByteArray const versionIni = VersionIniOfSize("3.1.4", row.size);
    ASSERT_EQ(versionIni.size(), row.size);
    builder.AddFile("version.ini", versionIni);
    builder.AddProgram(0);
    ASSERT_TRUE(builder.WritePackage(program.partition() + "/html/updater/update.kyu"));

    program.Exchange(R"({"id":"simu_updater_request"})", 3, 60000);
    EXPECT_EQ(UpdaterTimeline(program.frontEnd()),
              QStringList({"updater_state 1", QString("updater_version ") + row.announced, "updater_state 2"}))
        << UpdaterTimeline(program.frontEnd()).join(", ").toStdString();
    EXPECT_EQ(QFileInfo(work + "/version.ini").size(), row.size);
  }
  // Every trace written.
  ASSERT_TRUE(program.Terminate()) << program.output().toStdString();
  QStringList const traces =
      QString::fromUtf8(ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log"))
          .split('\n', Qt::SkipEmptyParts)
          .filter("version.ini");
  ASSERT_EQ(traces.size(), 1) << traces.join('\n').toStdString();
  EXPECT_TRUE(traces[0].endsWith(QString("The file %1/version.ini holds %2 bytes, more than %3: it is not read, and "
                                         "its key \"version\" reads as absent")
                                     .arg(work)
                                     .arg(FileBounds::kIniFile + 1)
                                     .arg(FileBounds::kIniFile)))
      << traces[0].toStdString();
}

} // namespace
