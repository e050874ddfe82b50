// Two programs started on one TMPDIR: the private working folders belong to the first, and
// the second stops at once without touching them; a program killed outright leaves no
// claim behind it.

#include "program_under_test.h"

#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

QStringList const kWorkingFolders = {"Varudududu", "TRACES_EXPORT", "VA_Dadedozir", "IMPORT", "EXPORT"};

class WorkingFolders : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(program.Prepare()); }

  // A file in each working folder, as an archive or a backup in progress leaves it.
  bool PutWorkInProgress()
  {
    for (QString const& folder : kWorkingFolders)
      if (!WriteFile(WorkFile(folder), "work in progress of " + folder.toUtf8()))
        return false;
    return true;
  }
  QString WorkFile(QString const& folder) const { return program.temporaryFolder() + "/" + folder + "/part.zip"; }
  QString InfoLog() const
  {
    return QString::fromUtf8(ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_INFO.log"));
  }

  ProgramUnderTest program;
};

TEST_F(WorkingFolders, SecondProgramOnTheSameTmpdirStopsAtOnceAndLeavesTheFirstAlone)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(PutWorkInProgress());
  QString const infoLogBefore = InfoLog();
  ASSERT_EQ(infoLogBefore.count("PROGRAM START"), 1) << infoLogBefore.toStdString();

  // Started by hand beside it: the same installation, the same TMPDIR.
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("kyVARUDUDUDU", program.partition() + "/kyVARUDUDUDU");
  environment.insert("TMPDIR", program.temporaryFolder());
  second.setProcessEnvironment(environment);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(program.partition() + "/kyVARUDUDUDU/Varudududu", QStringList());
  ASSERT_TRUE(second.waitForStarted(10000));
  bool const ended = second.waitForFinished(10000);
  if (!ended) {
    second.kill();
    second.waitForFinished(5000);
  }
  QString const output = QString::fromUtf8(second.readAll());
  ASSERT_TRUE(ended) << "the second program is still running:\n" << output.toStdString();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(output.contains("Another Varudududu (process " + QString::number(program.Pid()) +
                              ") already uses the working folders under " + program.temporaryFolder()))
      << output.toStdString();
  EXPECT_FALSE(output.contains("Simulator version")) << output.toStdString();

  for (QString const& folder : kWorkingFolders)
    EXPECT_EQ(ReadFile(WorkFile(folder)), "work in progress of " + folder.toUtf8()) << folder.toStdString();
  EXPECT_EQ(InfoLog(), infoLogBefore); // not even a start line in the first one's logs
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.IsRunning());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

TEST_F(WorkingFolders, ProgramKilledOutrightLeavesNoClaimAndItsLeftoversAreCleared)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(PutWorkInProgress());
  program.Kill(); // SIGKILL: nothing of the program runs any more

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_FALSE(program.output().contains("Another Varudududu")) << program.output().toStdString();
  for (QString const& folder : kWorkingFolders) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_TRUE(QDir(program.temporaryFolder() + "/" + folder).exists());
    EXPECT_FALSE(QFile::exists(WorkFile(folder)));
  }
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// A lock file that cannot be made (here a link in its place) leaves the program unable to
// tell whether it is alone: it runs, says so, and empties nothing.
TEST_F(WorkingFolders, ClaimThatCannotBeMadeLeavesTheFoldersAsTheyAre)
{
  ASSERT_TRUE(QDir().mkpath(program.temporaryFolder()));
  QString const target = program.temporaryFolder() + "/elsewhere";
  ASSERT_TRUE(WriteFile(target, "not ours"));
  ASSERT_TRUE(QFile::link(target, program.temporaryFolder() + "/Varudududu.lock"));
  ASSERT_TRUE(PutWorkInProgress());

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_TRUE(
      program.output().contains("The working folders under " + program.temporaryFolder() + " cannot be claimed"))
      << program.output().toStdString();
  for (QString const& folder : kWorkingFolders)
    EXPECT_EQ(ReadFile(WorkFile(folder)), "work in progress of " + folder.toUtf8()) << folder.toStdString();
  EXPECT_EQ(ReadFile(target), "not ours");
  EXPECT_TRUE(
      ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log").contains("cannot be claimed"));
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

} // namespace
