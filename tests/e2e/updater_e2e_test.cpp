// Update packages through the real program on a device whose temporary folder is a small
// tmpfs (given by run_on_small_tmpfs.sh): the package is decompressed and unpacked on the
// partition, so one that unpacks to far more than that folder holds goes through.

#include "program_under_test.h"

#include "gateway/update_package_builder.h"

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

} // namespace
