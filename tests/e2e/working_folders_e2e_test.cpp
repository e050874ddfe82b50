// Two programs of one installation, or started on one TMPDIR: the first holds what they
// would share, and the second stops at once without touching anything; a program killed
// outright leaves no claim behind it. No claim is dropped by what a device script does with
// the lock files, and neither a lock file nor a working folder that another user made is
// taken as the program's own.

#include "program_under_test.h"

#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

QStringList const kWorkingFolders = {"Varudududu", "TRACES_EXPORT", "VA_Dadedozir", "IMPORT", "EXPORT"};
constexpr uid_t kNobody = 65534;

bool GiveToNobody(QString const& path)
{
  return ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

// A program started by hand beside the one under test.
struct HandRun {
  bool ended = false;
  int exitCode = -1;
  QString output;
};

// Runs the executable of `installation` with that TMPDIR; it must end by itself.
HandRun RunByHand(QString const& installation, QString const& temporaryFolder)
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("kyVARUDUDUDU", installation);
  environment.insert("TMPDIR", temporaryFolder);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(installation + "/Varudududu", QStringList());
  HandRun run;
  if (!process.waitForStarted(10000))
    return run;
  run.ended = process.waitForFinished(10000);
  if (!run.ended) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromUtf8(process.readAll());
  return run;
}

class WorkingFolders : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(program.Prepare()); }

  QString Install(QString const& path = QString()) const { return program.partition() + "/kyVARUDUDUDU" + path; }
  QString Logs(QString const& path = QString()) const { return Install("/Logs/Varudududu") + path; }
  // A file in each working folder, as an archive or a backup in progress leaves it.
  bool PutWorkInProgress()
  {
    for (QString const& folder : kWorkingFolders)
      if (!WriteFile(WorkFile(folder), "work in progress of " + folder.toUtf8()))
        return false;
    return true;
  }
  QString WorkFile(QString const& folder) const { return program.temporaryFolder() + "/" + folder + "/part.zip"; }
  void ExpectWorkInProgressKept()
  {
    for (QString const& folder : kWorkingFolders)
      EXPECT_EQ(ReadFile(WorkFile(folder)), "work in progress of " + folder.toUtf8()) << folder.toStdString();
  }
  // A file of an upload being imported, in the uploads' working folder beside the sessions.
  QString UploadWorkFile() const { return program.partition() + "/resources/Sessions_Temp/upload.tar.gz"; }
  QString InfoLog() const { return QString::fromUtf8(ReadFile(Logs("/CURRENT_INFO.log"))); }
  // Start-up's own lines reach the log through the trace thread, after the front-end port opens.
  bool StartLinesLogged() const
  {
    return WaitUntil([&] { return InfoLog().contains("Simulator version: v"); }, 10000);
  }

  ProgramUnderTest program;
};

TEST_F(WorkingFolders, SecondProgramOnTheSameTmpdirStopsAtOnceAndLeavesTheFirstAlone)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(PutWorkInProgress());
  ASSERT_TRUE(StartLinesLogged()) << InfoLog().toStdString();
  QString const infoLogBefore = InfoLog();
  ASSERT_EQ(infoLogBefore.count("PROGRAM START"), 1) << infoLogBefore.toStdString();

  // Another installation, the same TMPDIR.
  ProgramUnderTest other;
  ASSERT_TRUE(other.Prepare());
  HandRun const second = RunByHand(other.partition() + "/kyVARUDUDUDU", program.temporaryFolder());
  ASSERT_TRUE(second.ended) << "the second program is still running:\n" << second.output.toStdString();
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(second.output.contains("Another Varudududu (process " + QString::number(program.Pid()) +
                                     ") already uses the working folders under " + program.temporaryFolder() +
                                     ": this one stops."))
      << second.output.toStdString();
  EXPECT_FALSE(second.output.contains("Simulator version")) << second.output.toStdString();

  ExpectWorkInProgressKept();
  EXPECT_EQ(InfoLog(), infoLogBefore); // not even a start line in the first one's logs
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.IsRunning());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// Whatever its TMPDIR, a second program of the installation neither removes an upload's
// working folder under the first one's import nor turns the log links to files of its own.
TEST_F(WorkingFolders, SecondProgramOfTheSameInstallationStopsAtOnceWhateverItsTmpdir)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(WriteFile(UploadWorkFile(), "upload being imported"));
  ASSERT_TRUE(StartLinesLogged()) << InfoLog().toStdString();
  QStringList const logsBefore = QDir(Logs()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QString const infoLinkBefore = QFileInfo(Logs("/CURRENT_INFO.log")).symLinkTarget();
  QString const errorLinkBefore = QFileInfo(Logs("/CURRENT_ERROR.log")).symLinkTarget();
  ASSERT_FALSE(infoLinkBefore.isEmpty());
  QString const infoLogBefore = InfoLog();
  QString const otherTemporaryFolder = program.temporaryFolder() + "-other";
  ASSERT_TRUE(QDir().mkpath(otherTemporaryFolder));

  HandRun const second = RunByHand(Install(), otherTemporaryFolder);
  ASSERT_TRUE(second.ended) << "the second program is still running:\n" << second.output.toStdString();
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(second.output.contains("Another Varudududu (process " + QString::number(program.Pid()) +
                                     ") already uses the installation " + Install() + ": this one stops."))
      << second.output.toStdString();
  EXPECT_FALSE(second.output.contains("Simulator version")) << second.output.toStdString();

  EXPECT_EQ(ReadFile(UploadWorkFile()), "upload being imported");
  EXPECT_EQ(QDir(Logs()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), logsBefore);
  EXPECT_EQ(QFileInfo(Logs("/CURRENT_INFO.log")).symLinkTarget(), infoLinkBefore);
  EXPECT_EQ(QFileInfo(Logs("/CURRENT_ERROR.log")).symLinkTarget(), errorLinkBefore);
  EXPECT_EQ(InfoLog(), infoLogBefore);
  // Not even its own TMPDIR was touched: the installation is claimed first.
  EXPECT_TRUE(QDir(otherTemporaryFolder).isEmpty());
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

TEST_F(WorkingFolders, ProgramKilledOutrightLeavesNoClaimAndItsLeftoversAreCleared)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(PutWorkInProgress());
  ASSERT_TRUE(WriteFile(UploadWorkFile(), "upload being imported"));
  program.Kill(); // SIGKILL: nothing of the program runs any more

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_FALSE(program.output().contains("Another Varudududu")) << program.output().toStdString();
  for (QString const& folder : kWorkingFolders) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_TRUE(QDir(program.temporaryFolder() + "/" + folder).exists());
    EXPECT_FALSE(QFile::exists(WorkFile(folder)));
  }
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(UploadWorkFile()).path()));
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// With TMPDIR the installation folder itself, one lock file serves both claims: the program
// is not refused by its own first claim, and a second one of the installation still is.
TEST_F(WorkingFolders, OneLockFileServesBothClaimsWhenTmpdirIsTheInstallationFolder)
{
  program.SetTemporaryFolder(Install());
  // "Varudududu" is the executable there.
  QStringList const folders = {"TRACES_EXPORT", "VA_Dadedozir", "IMPORT", "EXPORT"};
  for (QString const& folder : folders)
    ASSERT_TRUE(WriteFile(WorkFile(folder), "work"));
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_FALSE(program.output().contains("cannot be claimed")) << program.output().toStdString();
  for (QString const& folder : folders)
    EXPECT_FALSE(QFile::exists(WorkFile(folder))) << folder.toStdString();

  HandRun const second = RunByHand(Install(), Install());
  ASSERT_TRUE(second.ended) << second.output.toStdString();
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(second.output.contains("Another Varudududu (process " + QString::number(program.Pid()) +
                                     ") already uses the installation " + Install()))
      << second.output.toStdString();
  EXPECT_TRUE(program.StillAnswers());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// A lock file that cannot be made, or that another user made (anyone may make a name first
// in a shared /tmp), leaves the program unable to tell whether it is alone: it runs, says so,
// and empties nothing of what that claim guards; what the other claim guards is cleared.
TEST_F(WorkingFolders, ClaimThatCannotBeMadeLeavesWhatItGuardsAsItIs)
{
  struct Row {
    char const* name;
    // Spoils the lock file in a prepared installation whose TMPDIR is `tmp`.
    std::function<bool(QString const& install, QString const& tmp)> spoil;
    // The line the program prints, given the installation folder and TMPDIR.
    std::function<QString(QString const& install, QString const& tmp)> line;
    bool workingFoldersKept;
    bool uploadWorkKept;
  };
  Row const rows[] = {
      {"a link in the TMPDIR lock file's place",
       [](QString const&, QString const& tmp) {
         return WriteFile(tmp + "/elsewhere", "not ours") && QFile::link(tmp + "/elsewhere", tmp + "/Varudududu.lock");
       },
       [](QString const&, QString const& tmp) { return "The working folders under " + tmp + " cannot be claimed ("; },
       true, false},
      {"the TMPDIR lock file made by another user",
       [](QString const&, QString const& tmp) {
         return WriteFile(tmp + "/Varudududu.lock", "") && GiveToNobody(tmp + "/Varudududu.lock");
       },
       [](QString const&, QString const& tmp) {
         return "The working folders under " + tmp + " cannot be claimed (" + tmp +
                "/Varudududu.lock: made by another user (uid 65534)); they are left as they are.";
       },
       true, false},
      {"the installation's lock file made by another user",
       [](QString const& install, QString const&) {
         return WriteFile(install + "/Varudududu.lock", "") && GiveToNobody(install + "/Varudududu.lock");
       },
       [](QString const& install, QString const&) {
         return "The installation " + install + " cannot be claimed (" + install +
                "/Varudududu.lock: made by another user (uid 65534)); its uploads' working folder is left as it is.";
       },
       false, true},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramUnderTest run;
    ASSERT_TRUE(run.Prepare());
    QString const install = run.partition() + "/kyVARUDUDUDU";
    QString const tmp = run.temporaryFolder();
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_TRUE(row.spoil(install, tmp));
    for (QString const& folder : kWorkingFolders)
      ASSERT_TRUE(WriteFile(tmp + "/" + folder + "/part.zip", "work"));
    QString const uploadWork = run.partition() + "/resources/Sessions_Temp/upload.tar.gz";
    ASSERT_TRUE(WriteFile(uploadWork, "upload"));

    ASSERT_TRUE(run.Start()) << run.output().toStdString();
    QString const line = row.line(install, tmp);
    EXPECT_TRUE(run.output().contains(line)) << run.output().toStdString();
    for (QString const& folder : kWorkingFolders)
      EXPECT_EQ(QFileInfo::exists(tmp + "/" + folder + "/part.zip"), row.workingFoldersKept) << folder.toStdString();
    EXPECT_EQ(QFileInfo::exists(uploadWork), row.uploadWorkKept);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(install + "/Logs/Varudududu/CURRENT_ERROR.log").contains(line.toUtf8()); }, 10000));
    if (QFileInfo::exists(tmp + "/elsewhere")) {
      EXPECT_EQ(ReadFile(tmp + "/elsewhere"), "not ours");
    }
    EXPECT_TRUE(run.Terminate()) << run.output().toStdString();
  }
}

// A working folder that another user made is neither emptied nor used: the log export, which
// works in TRACES_EXPORT, is refused while the folder is that user's, and works once it is
// the program's.
TEST_F(WorkingFolders, WorkingFolderOfAnotherUserIsNeitherEmptiedNorUsed)
{
  QString const exportFolder = program.temporaryFolder() + "/TRACES_EXPORT";
  ASSERT_TRUE(WriteFile(exportFolder + "/theirs.zip", "theirs"));
  ASSERT_TRUE(GiveToNobody(exportFolder));
  ASSERT_TRUE(QDir().mkpath(program.partition() + "/html/downloads"));

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  QString const line =
      "The working folder " + exportFolder + " belongs to another user (uid 65534); it is neither used nor emptied.";
  EXPECT_TRUE(program.output().contains(line)) << program.output().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(Logs("/CURRENT_ERROR.log")).contains(line.toUtf8()); }, 10000));
  EXPECT_EQ(ReadFile(exportFolder + "/theirs.zip"), "theirs");

  auto exportLogs = [&] {
    return program.Exchange(R"({"id":"simu_downloadLogs"})", 1) == QStringList{"simu_downloadLogs"} &&
           program.frontEnd().At(0).value("status").toBool();
  };
  EXPECT_FALSE(exportLogs());
  EXPECT_EQ(QDir(exportFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"theirs.zip"});
  ASSERT_EQ(::chown(QFile::encodeName(exportFolder).constData(), ::geteuid(), ::getegid()), 0);
  EXPECT_TRUE(exportLogs());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// The inode at `path` itself (0 when nothing stands there): a file put in its place is a new one.
ino_t InodeOf(QString const& path)
{
  struct stat status;
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A device script may read the lock files (the installation's and TMPDIR's) like any file of
// the device places, but never write over them: the fixture device FILES_LAB runs a file
// function on the paths a KYP client writes (see its README). Each read opens and closes a
// descriptor of the file in the program, and the claims hold all the same.

TEST_F(WorkingFolders, ClaimsHoldWhateverAScriptDoesWithTheLockFiles)
{
  ProgramUnderTest lab;
  ASSERT_TRUE(lab.Prepare(QStringLiteral("script_files")));
  QString const html = lab.partition() + "/html";
  EnvironmentValue const webRoot("VARUDUDUDU_WEB_ROOT", html);
  ASSERT_TRUE(QDir().mkpath(html) && QDir().mkpath(lab.partition() + "/resources/Sessions"));
  ASSERT_TRUE(lab.Start()) << lab.output().toStdString();
  for (QString const& folder : kWorkingFolders)
    ASSERT_TRUE(WriteFile(lab.temporaryFolder() + "/" + folder + "/part.zip", "work"));
  ASSERT_TRUE(lab.CreateSlotlessSession("Files", "FILES_LAB", "FileLab"));
  ASSERT_TRUE(lab.StartSession("Files"));
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  // The script's operation on the two paths; what it wrote to FRES, between its brackets.
  auto operate = [&](int operation, QString const& source, QString const& destination) {
    for (auto const& [keyword, path] : {std::pair{QByteArray("FSRC"), source}, {QByteArray("FDST"), destination}})
      if (KypAsk(kyp, '"' + path.toUtf8() + '"' + keyword + "\n", keyword).isNull())
        return QByteArray("(no answer)");
    return KypAsk(kyp, "FOP," + QByteArray::number(operation) + "\n", "FRES", 10000);
  };
  std::string const emptyDigest = "\"[e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855]\"";
  QString const installation = lab.partition() + "/kyVARUDUDUDU";
  for (QString const& lockFile : {installation + "/Varudududu.lock", lab.temporaryFolder() + "/Varudududu.lock"}) {
    SCOPED_TRACE(lockFile.toStdString());
    EXPECT_EQ(operate(4, lockFile, QString()).toLower().toStdString(), emptyDigest);  // digest
    EXPECT_EQ(operate(1, lockFile, html + "/copy.lock").toStdString(), "\"[true]\""); // copied from
    EXPECT_TRUE(QFileInfo(html + "/copy.lock").isFile());
    // A copy over a lock file would put a new file under its name, which a second program
    // could then lock: it is refused, and the file keeps its inode.
    ino_t const inode = InodeOf(lockFile);
    EXPECT_EQ(operate(1, html + "/copy.lock", lockFile).toStdString(), "\"[false]\""); // copied over
    EXPECT_EQ(InodeOf(lockFile), inode);
    ASSERT_TRUE(QFile::remove(html + "/copy.lock"));
  }

  ASSERT_TRUE(QDir().mkpath(lab.temporaryFolder() + "-other"));
  HandRun const sameInstallation = RunByHand(installation, lab.temporaryFolder() + "-other");
  EXPECT_TRUE(sameInstallation.ended) << sameInstallation.output.toStdString();
  EXPECT_EQ(sameInstallation.exitCode, 1);
  EXPECT_TRUE(sameInstallation.output.contains(") already uses the installation " + installation + ": this one stops."))
      << sameInstallation.output.toStdString();

  HandRun const sameTmpdir = RunByHand(program.partition() + "/kyVARUDUDUDU", lab.temporaryFolder());
  EXPECT_TRUE(sameTmpdir.ended) << sameTmpdir.output.toStdString();
  EXPECT_EQ(sameTmpdir.exitCode, 1);
  EXPECT_TRUE(sameTmpdir.output.contains(") already uses the working folders under " + lab.temporaryFolder() +
                                         ": this one stops."))
      << sameTmpdir.output.toStdString();

  for (QString const& folder : kWorkingFolders)
    EXPECT_EQ(ReadFile(lab.temporaryFolder() + "/" + folder + "/part.zip"), "work") << folder.toStdString();
  EXPECT_TRUE(lab.StillAnswers());
  EXPECT_TRUE(lab.Terminate()) << lab.output().toStdString();
}

} // namespace
