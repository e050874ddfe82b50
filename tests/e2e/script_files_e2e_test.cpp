// What a KYP client reaches through a device script that hands the paths it writes to the
// scripts' file functions: the real program runs the fixture device FILES_LAB, whose script
// runs one file function on the client's two paths at each write of FOP (see the fixture's
// README). The client may not read outside the device places, write into the installation,
// or hang the program with a special file.

#include "program_under_test.h"

#include "gateway/update_package_builder.h"
#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum Operation {
  kCopyFile = 1,
  kCopyQELImage = 2,
  kFileSize = 3,
  kDigest = 4,
  kListedNames = 5,
  kImport = 6,
  kIsCorrupted = 7,
  kIsFormatValid = 8,
  kWidthHeight = 9,
  kCreateImage = 10,
};

// One operation of the script on two paths, and what it must give.
struct Call {
  char const* name;
  Operation operation;
  QString source;
  QString destination;
  QByteArray result;
};

QByteArray const kNoAnswer("(no answer)");

class ScriptFiles : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare(QStringLiteral("script_files")));
    webRoot = std::make_unique<EnvironmentValue>("VARUDUDUDU_WEB_ROOT", Html());
    for (QString const& folder : {Html(), Partition("/resources/Sessions"), Outside()})
      ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(Outside("/secret.txt"), "secret"));
    ASSERT_TRUE(WriteFile(Html("/evil.ini"), "[General]\nshutdownScript=/bin/false\n"));
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(Html("/picture.png"), "PNG"));
    settings = ReadFile(Install("/settings.ini"));
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    ASSERT_TRUE(program.CreateSlotlessSession("Files", "FILES_LAB", "FileLab"));
    ASSERT_TRUE(program.StartSession("Files"));
    ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  }
  void TearDown() override { program.Kill(); }

  QString Partition(QString const& path = QString()) const { return program.partition() + path; }
  QString Install(QString const& path) const { return Partition("/kyVARUDUDUDU") + path; }
  QString Html(QString const& path = QString()) const { return Partition("/html") + path; }
  // Beside the partition, the web root and the temporary folder: no device place.
  QString Outside(QString const& path = QString()) const { return QDir::cleanPath(Partition("/../outside")) + path; }

  // Writes the two paths, runs the operation, and returns what the script wrote to FRES
  // (without its quotes and brackets), or kNoAnswer.
  QByteArray Run(Operation operation, QString const& source, QString const& destination = QString())
  {
    for (auto const& [keyword, path] : {std::pair{QByteArray("FSRC"), source}, {QByteArray("FDST"), destination}}) {
      QByteArray const quoted = '"' + path.toUtf8() + '"';
      if (KypAsk(kyp, quoted + keyword + "\n", keyword) != quoted)
        return kNoAnswer;
    }
    QByteArray const result = KypAsk(kyp, "FOP," + QByteArray::number(operation) + "\n", "FRES", 10000);
    if (!result.startsWith("\"[") || !result.endsWith("]\""))
      return kNoAnswer;
    return result.mid(2, result.size() - 4);
  }

  // Runs the calls in order; a program that no longer answers ends the list.
  void RunAll(std::vector<Call> const& calls)
  {
    for (Call const& call : calls) {
      SCOPED_TRACE(call.name);
      QByteArray const result = Run(call.operation, call.source, call.destination);
      EXPECT_EQ(result, call.result);
      if (result == kNoAnswer)
        return;
    }
  }

  // Waits until the image worker has run every request before this one: a copy it makes.
  bool WorkerDone()
  {
    QFile::remove(Html("/marker.png"));
    return Run(kCopyQELImage, Html("/picture.png"), Html("/marker.png")) == "requested" &&
           WaitUntil([&] { return QFile::exists(Html("/marker.png")); }, 10000);
  }

  QString ErrorLog() const { return QString::fromUtf8(ReadFile(Install("/Logs/Varudududu/CURRENT_ERROR.log"))); }

  // Waits until the still import's status reads `status`.
  bool ImportStatusIs(QByteArray const& status)
  {
    return WaitUntil([&] { return KypAsk(kyp, "STILLST\n", "STILLST", 1000) == status; }, 10000);
  }

  ProgramUnderTest program;
  std::unique_ptr<EnvironmentValue> webRoot;
  TcpTestClient kyp;
  QByteArray settings;
};

// A user other than the program's own (the tests run as root).
constexpr uid_t kAnotherUser = 65534;

bool GiveToAnotherUser(QString const& path, mode_t mode)
{
  QByteArray const name = QFile::encodeName(path);
  return ::chmod(name.constData(), mode) == 0 && ::lchown(name.constData(), kAnotherUser, kAnotherUser) == 0;
}

// What identifies a file: a replacement is a new inode, a write a new content.
struct FileState {
  ino_t inode = 0;
  uid_t owner = 0;
  QByteArray content;
  bool operator==(FileState const& other) const
  {
    return inode == other.inode && owner == other.owner && content == other.content;
  }
};

FileState StateOf(QString const& path)
{
  struct stat status;
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
    return FileState();
  return {status.st_ino, status.st_uid, ReadFile(path)};
}

// A file outside the device places, directly or through a link inside the web root, is
// neither read nor copied, and a folder outside is not listed.
TEST_F(ScriptFiles, ReadsStayInsideTheDevicePlaces)
{
  ASSERT_TRUE(QFile::link(Outside("/secret.txt"), Html("/link.txt")));
  ASSERT_TRUE(QFile::link(Outside(), Html("/outside")));
  RunAll({
      {"copy", kCopyFile, Outside("/secret.txt"), Html("/stolen.txt"), "false"},
      {"copy through a link", kCopyFile, Html("/link.txt"), Html("/stolen.txt"), "false"},
      {"copy through a folder link", kCopyFile, Html("/outside/secret.txt"), Html("/stolen.txt"), "false"},
      {"size", kFileSize, Outside("/secret.txt"), {}, "-1"},
      {"size through a link", kFileSize, Html("/link.txt"), {}, "-1"},
      {"digest", kDigest, Outside("/secret.txt"), {}, ""},
      {"listing", kListedNames, Outside(), {}, "0"},
      {"listing through a link", kListedNames, Html("/outside"), {}, "0"},
      {"image test", kIsFormatValid, Outside("/secret.txt"), {}, "false"},
      {"scaled copy", kCreateImage, Outside("/secret.txt"), Html("/stolen.txt"), "false"},
      // What lies inside them is still read and written.
      {"size inside", kFileSize, Html("/evil.ini"), {}, QByteArray::number(ReadFile(Html("/evil.ini")).size())},
      {"listing inside", kListedNames, Html(), {}, "3"},
      {"copy inside", kCopyFile, Html("/evil.ini"), Partition("/copy.ini"), "true"},
  });
  EXPECT_EQ(Run(kCopyQELImage, Outside("/secret.txt"), Html("/stolen.txt")), "requested");
  ASSERT_TRUE(WorkerDone());
  EXPECT_FALSE(QFile::exists(Html("/stolen.txt")));
  EXPECT_EQ(ReadFile(Partition("/copy.ini")), ReadFile(Html("/evil.ini")));
  EXPECT_TRUE(ErrorLog().contains("Cannot read \"" + Outside("/secret.txt") + "\": outside the device folders."))
      << ErrorLog().toStdString();
}

// Nothing inside the installation is replaced or deleted, directly or through a folder link
// inside the web root: its settings.ini (which names the shutdown script) stays as it was.
TEST_F(ScriptFiles, WritesNeverReachTheInstallation)
{
  ASSERT_TRUE(QFile::link(Install(""), Html("/installation")));
  RunAll({
      {"copy", kCopyFile, Html("/evil.ini"), Install("/settings.ini"), "false"},
      {"copy through a folder link", kCopyFile, Html("/evil.ini"), Html("/installation/settings.ini"), "false"},
      {"scaled copy", kCreateImage, Html("/picture.png"), Install("/settings.ini"), "false"},
      {"worker copy", kCopyQELImage, Html("/evil.ini"), Install("/settings.ini"), "requested"},
      {"import", kImport, Install("/settings.ini"), {}, "true"},
      // Reading the installation stays allowed.
      {"size", kFileSize, Install("/settings.ini"), {}, QByteArray::number(settings.size())},
  });
  // The refused import ends as a failure.
  EXPECT_TRUE(WaitUntil([&] { return KypAsk(kyp, "STILLST\n", "STILLST", 1000) == "10"; }, 10000));
  ASSERT_TRUE(WorkerDone());
  EXPECT_EQ(ReadFile(Install("/settings.ini")), settings);
  EXPECT_TRUE(ErrorLog().contains("\": inside the installation folder.")) << ErrorLog().toStdString();
}

// A FIFO in the web root is never opened: every function answers at once with its failure
// result (an opening would block the program until a writer came), and an existing
// destination is kept.
TEST_F(ScriptFiles, SpecialFilesAreNeverOpened)
{
  ASSERT_EQ(::mkfifo(QFile::encodeName(Html("/pipe")).constData(), 0600), 0);
  ASSERT_TRUE(WriteFile(Html("/kept.png"), "kept"));
  RunAll({
      {"image test", kIsFormatValid, Html("/pipe"), {}, "false"},
      {"corruption test", kIsCorrupted, Html("/pipe"), {}, "true"},
      {"image size", kWidthHeight, Html("/pipe"), {}, "0,0"},
      {"scaled copy from", kCreateImage, Html("/pipe"), Html("/made.png"), "false"},
      {"scaled copy onto", kCreateImage, Html("/picture.png"), Html("/pipe"), "false"},
      {"worker copy", kCopyQELImage, Html("/pipe"), Html("/kept.png"), "requested"},
      {"size", kFileSize, Html("/pipe"), {}, "-1"},
      {"digest", kDigest, Html("/pipe"), {}, ""},
  });
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WorkerDone());
  EXPECT_EQ(ReadFile(Html("/kept.png")), "kept");
  EXPECT_TRUE(program.StillAnswers());
}

// A link that leads back up, met before "..": the ".." applies to the folder the link
// reached, as the system applies it, so no text that passes through such a link leads out
// of the device places or into the installation. Links of three origins: one made in the web
// root, one in the temporary folder, and one an accepted update package laid in the
// updater's work folder. Through each, what stays inside the places still works.
TEST_F(ScriptFiles, DotDotAfterALinkStaysInsideTheDevicePlaces)
{
  ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(Outside("/picture.png"), "PNG"));
  QString const work = Partition("/Updater_Work");
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(Html("/updater")));
  // A package whose link stays inside the work folder: d/e/f/g/h/i/j/k/up leads to the folder itself.
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.0\n");
  builder.AddProgram(0);
  ASSERT_TRUE(QDir().mkpath(builder.stage() + "/d/e/f/g/h/i/j/k"));
  ASSERT_TRUE(QFile::link("../../../../../../../..", builder.stage() + "/d/e/f/g/h/i/j/k/up"));
  builder.AddFolder("d");
  ASSERT_TRUE(builder.WritePackage(Html("/updater/update.kyu")));
  ASSERT_EQ(program.Exchange(R"({"id":"simu_updater_request"})", 3).size(), 3);
  ASSERT_EQ(program.frontEnd().At(2).value("state").toInt(), 2); // accepted
  ASSERT_TRUE(QFileInfo(work + "/d/e/f/g/h/i/j/k/up").isSymLink());

  ASSERT_TRUE(QDir().mkpath(Html("/x")) && QFile::link(Html(), Html("/x/up")));
  QString const temp = program.temporaryFolder();
  ASSERT_TRUE(QDir().mkpath(temp + "/t") && QFile::link(temp, temp + "/t/up"));
  struct Place {
    char const* name;
    // The text that leads to the partition folder through the link: ".." after it.
    QString partition;
  };
  Place const places[] = {
      {"a link in the web root", Html("/x/up/..")},
      {"a link in the temporary folder", temp + "/t/up/../" + QFileInfo(Partition()).fileName()},
      {"a link of an update package", work + "/d/e/f/g/h/i/j/k/up/.."},
  };
  for (Place const& place : places) {
    SCOPED_TRACE(place.name);
    auto through = [&](QString const& path) { return place.partition + path; };
    QByteArray const pictureSize = QByteArray::number(ReadFile(Html("/picture.png")).size());
    RunAll({
        {"copy of a file outside", kCopyFile, through("/../outside/secret.txt"), Html("/stolen.txt"), "false"},
        {"digest of a file outside", kDigest, through("/../outside/secret.txt"), {}, ""},
        {"size of a file outside", kFileSize, through("/../outside/secret.txt"), {}, "-1"},
        {"listing of a folder outside", kListedNames, through("/../outside"), {}, "0"},
        {"scaled copy of a picture outside", kCreateImage, through("/../outside/picture.png"), Html("/made.png"),
         "false"},
        {"copy to a file outside", kCopyFile, Html("/evil.ini"), through("/../outside/written.txt"), "false"},
        {"copy onto the settings", kCopyFile, Html("/evil.ini"), through("/kyVARUDUDUDU/settings.ini"), "false"},
        {"scaled copy onto the settings", kCreateImage, Html("/picture.png"), through("/kyVARUDUDUDU/settings.ini"),
         "false"},
        // What the link leads to inside the places is still read and written.
        {"size inside", kFileSize, through("/html/picture.png"), {}, pictureSize},
        {"copy inside", kCopyFile, through("/html/evil.ini"), through("/html/copied.ini"), "true"},
        {"scaled copy inside", kCreateImage, through("/html/picture.png"), through("/html/scaled.png"), "true"},
    });
    EXPECT_EQ(ReadFile(Html("/copied.ini")), ReadFile(Html("/evil.ini")));
    EXPECT_EQ(QImage(Html("/scaled.png")).size(), QSize(8, 4));
    ASSERT_TRUE(QFile::remove(Html("/copied.ini")) && QFile::remove(Html("/scaled.png")));
  }
  EXPECT_EQ(ReadFile(Install("/settings.ini")), settings);
  EXPECT_FALSE(QFileInfo::exists(Html("/stolen.txt")));
  EXPECT_FALSE(QFileInfo::exists(Html("/made.png")));
  EXPECT_FALSE(QFileInfo::exists(Outside("/written.txt")));
  EXPECT_TRUE(ErrorLog().contains("Cannot read \"" + Html("/x/up/../../outside/secret.txt") +
                                  "\": outside the device folders."))
      << ErrorLog().toStdString();
}

// A write makes a new file beside the destination and renames it over, so a hard link
// standing there is replaced, never written through: the installation's settings.ini keeps
// its content.
TEST_F(ScriptFiles, WritesReplaceAHardLinkNeverWriteThroughIt)
{
  for (char const* name : {"/hard.png", "/hard.txt"})
    ASSERT_EQ(
        ::link(QFile::encodeName(Install("/settings.ini")).constData(), QFile::encodeName(Html(name)).constData()), 0);
  RunAll({
      {"scaled copy", kCreateImage, Html("/picture.png"), Html("/hard.png"), "true"},
      {"copy", kCopyFile, Html("/evil.ini"), Html("/hard.txt"), "true"},
  });
  EXPECT_EQ(ReadFile(Install("/settings.ini")), settings);
  EXPECT_EQ(QImage(Html("/hard.png")).size(), QSize(8, 4));
  EXPECT_EQ(ReadFile(Html("/hard.txt")), ReadFile(Html("/evil.ini")));
}

// A path that a script builds with a NUL inside is refused whole by every function, with its
// failure result: the system would take only the part before the NUL.
TEST_F(ScriptFiles, PathsHoldingANulAreRefused)
{
  RunAll({
      {"copy to", kCopyFile, Html("/evil.ini"), Html("/nul.txt<NUL>/tail"), "false"},
      {"copy of", kCopyFile, Html("/evil.ini<NUL>/tail"), Html("/nul.txt"), "false"},
      {"scaled copy to", kCreateImage, Html("/picture.png"), Html("/nul.png<NUL>/tail"), "false"},
      {"worker copy to", kCopyQELImage, Html("/evil.ini"), Html("/nul.txt<NUL>/tail"), "requested"},
      {"size", kFileSize, Html("/evil.ini<NUL>/tail"), {}, "-1"},
      {"digest", kDigest, Html("/evil.ini<NUL>/tail"), {}, ""},
      {"listing", kListedNames, Html("<NUL>/tail"), {}, "0"},
      {"import", kImport, Html("/picture.png<NUL>/tail"), {}, "false"},
      {"corruption test", kIsCorrupted, Html("/picture.png<NUL>/tail"), {}, "true"},
      {"image test", kIsFormatValid, Html("/picture.png<NUL>/tail"), {}, "false"},
      {"image size", kWidthHeight, Html("/picture.png<NUL>/tail"), {}, "0,0"},
  });
  ASSERT_TRUE(WorkerDone());
  EXPECT_FALSE(QFileInfo::exists(Html("/nul.txt")));
  EXPECT_FALSE(QFileInfo::exists(Html("/nul.png")));
  EXPECT_TRUE(QFileInfo::exists(Html("/picture.png")));
  EXPECT_TRUE(ErrorLog().contains("Cannot use \"" + Html("/nul.txt\\0/tail") + "\": the path holds a NUL character."))
      << ErrorLog().toStdString();
}

// The updater's work folder lies in the partition, but an update runs its program as root:
// nothing is written or deleted there, directly or through a link. Reading it stays allowed.
TEST_F(ScriptFiles, WritesNeverReachTheUpdaterWorkFolder)
{
  QString const work = Partition("/Updater_Work");
  QByteArray const updater("#!/bin/sh\nexit 0\n");
  ASSERT_TRUE(QDir().mkpath(work) && WriteFile(work + "/Varudududu_Updater", updater));
  ASSERT_TRUE(QFile::link(work, Html("/work")));
  RunAll({
      {"copy onto the updater", kCopyFile, Html("/evil.ini"), work + "/Varudududu_Updater", "false"},
      {"copy of a new file", kCopyFile, Html("/evil.ini"), work + "/new.sh", "false"},
      {"copy through a link", kCopyFile, Html("/evil.ini"), Html("/work/Varudududu_Updater"), "false"},
      {"scaled copy", kCreateImage, Html("/picture.png"), work + "/Varudududu_Updater", "false"},
      {"worker copy", kCopyQELImage, Html("/evil.ini"), work + "/Varudududu_Updater", "requested"},
      {"import, which deletes", kImport, work + "/Varudududu_Updater", {}, "true"},
      {"size", kFileSize, work + "/Varudududu_Updater", {}, QByteArray::number(updater.size())},
      {"copy out of it", kCopyFile, work + "/Varudududu_Updater", Html("/updater.txt"), "true"},
  });
  EXPECT_TRUE(WaitUntil([&] { return KypAsk(kyp, "STILLST\n", "STILLST", 1000) == "10"; }, 10000));
  ASSERT_TRUE(WorkerDone());
  EXPECT_EQ(ReadFile(work + "/Varudududu_Updater"), updater);
  EXPECT_FALSE(QFileInfo::exists(work + "/new.sh"));
  EXPECT_EQ(ReadFile(Html("/updater.txt")), updater);
  EXPECT_TRUE(ErrorLog().contains("\": inside the updater's work folder.")) << ErrorLog().toStdString();
}

// The temporary folder is shared by every user: another user's 0600 picture there (and a
// folder of theirs) is out of reach of every function, so a client can neither read it
// (digest, size, image tests, a copy into the device's folders) nor replace or delete it. The
// program's own files there stay usable.
TEST_F(ScriptFiles, AnotherUsersFilesInTheTemporaryFolderAreOutOfReach)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving files to another user needs root";
  QString const temp = program.temporaryFolder();
  QString const theirs = temp + "/theirs.png";
  QString const theirFolder = temp + "/their-folder";
  ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(theirs, "PNG"));
  ASSERT_TRUE(QDir().mkpath(theirFolder) && QFile::copy(theirs, theirFolder + "/inside.png"));
  ASSERT_TRUE(GiveToAnotherUser(theirs, 0600) && GiveToAnotherUser(theirFolder, 0700));
  FileState const before = StateOf(theirs);
  QString const mine = temp + "/mine.png";
  QString const myFolder = temp + "/my-folder";
  ASSERT_TRUE(QFile::copy(theirs, mine) && QDir().mkpath(myFolder) && QFile::copy(theirs, myFolder + "/inside.png"));
  QByteArray const size = QByteArray::number(before.content.size());
  QByteArray const digest = QCryptographicHash::hash(before.content, QCryptographicHash::Sha256).toHex();

  RunAll({
      {"size", kFileSize, theirs, {}, "-1"},
      {"digest", kDigest, theirs, {}, ""},
      {"image test", kIsFormatValid, theirs, {}, "false"},
      {"corruption test", kIsCorrupted, theirs, {}, "true"},
      {"image size", kWidthHeight, theirs, {}, "0,0"},
      {"listing of their folder", kListedNames, theirFolder, {}, "0"},
      {"size in their folder", kFileSize, theirFolder + "/inside.png", {}, "-1"},
      {"copy of it", kCopyFile, theirs, Html("/taken.png"), "false"},
      {"scaled copy of it", kCreateImage, theirs, Html("/taken.png"), "false"},
      {"copy over it", kCopyFile, Html("/evil.ini"), theirs, "false"},
      {"image save over it", kCreateImage, Html("/picture.png"), theirs, "false"},
      {"worker copy of it", kCopyQELImage, theirs, Html("/taken.png"), "requested"},
      {"worker copy over it", kCopyQELImage, Html("/evil.ini"), theirs, "requested"},
      {"still import of it, which deletes", kImport, theirs, {}, "true"},
      // The program's own files in the temporary folder.
      {"size of mine", kFileSize, mine, {}, size},
      {"digest of mine", kDigest, mine, {}, digest},
      {"image size of mine", kWidthHeight, mine, {}, "16,8"},
      {"listing of my folder", kListedNames, myFolder, {}, "1"},
      {"copy of mine", kCopyFile, mine, Html("/mine-copy.png"), "true"},
      {"copy over mine", kCopyFile, Html("/evil.ini"), myFolder + "/inside.png", "true"},
      {"image save over mine", kCreateImage, Html("/picture.png"), mine, "true"},
  });
  EXPECT_TRUE(ImportStatusIs("10"));
  ASSERT_TRUE(WorkerDone());
  EXPECT_TRUE(StateOf(theirs) == before) << "their picture was replaced, written or deleted";
  EXPECT_EQ(ReadFile(theirFolder + "/inside.png"), before.content);
  EXPECT_FALSE(QFileInfo::exists(Html("/taken.png")));
  EXPECT_EQ(ReadFile(Html("/mine-copy.png")), before.content);
  EXPECT_EQ(QImage(mine).size(), QSize(8, 4));
  EXPECT_TRUE(ErrorLog().contains("Cannot read \"" + theirs + "\": another user's file in the temporary folder."))
      << ErrorLog().toStdString();
  EXPECT_TRUE(ErrorLog().contains("Cannot write \"" + theirs + "\": another user's file in the temporary folder."))
      << ErrorLog().toStdString();
}

// The folders the program fills and empties itself are never written by a client: a stored
// session's files are neither replaced nor imported (the still import deletes its source), no
// file lands in the uploads, downloads or update folders or in the private working folders,
// and the lock file stays the one the program holds. Reading them stays allowed.
TEST_F(ScriptFiles, WritesNeverReachTheFoldersTheProgramManages)
{
  QString const stored = Partition("/resources/Sessions/Stored");
  QStringList const sessionFiles{stored + "/SessionInformationsFile.json", stored + "/Conf/Conf.json",
                                 stored + "/SessionInputsDescriptor.json"};
  for (QString const& file : sessionFiles)
    ASSERT_TRUE(WriteFile(file, "{\"stored\": \"" + QFileInfo(file).fileName().toUtf8() + "\"}\n"));
  QString const temp = program.temporaryFolder();
  QString const lock = temp + "/Varudududu.lock";
  ASSERT_TRUE(QFileInfo(lock).isFile());
  QStringList const managed{Partition("/resources/Sessions_Temp"),
                            Html("/uploads"),
                            Html("/downloads"),
                            Html("/updater"),
                            Partition("/.Updater_Unpacking"),
                            temp + "/Varudududu",
                            temp + "/TRACES_EXPORT",
                            temp + "/VA_Dadedozir",
                            temp + "/IMPORT",
                            temp + "/EXPORT"};
  for (QString const& folder : managed)
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.0\n");
  builder.AddProgram(0);
  ASSERT_TRUE(builder.WritePackage(Html("/package.kyu")));
  QMap<QString, FileState> before;
  for (QString const& file : sessionFiles + QStringList{lock})
    before[file] = StateOf(file);

  std::vector<Call> calls;
  for (QString const& file : sessionFiles) {
    QString const name = QFileInfo(file).fileName();
    calls.push_back({"copy over a session file", kCopyFile, Html("/evil.ini"), file, "false"});
    calls.push_back({"image save over a session file", kCreateImage, Html("/picture.png"), file, "false"});
    calls.push_back({"worker copy over a session file", kCopyQELImage, Html("/evil.ini"), file, "requested"});
    calls.push_back({"still import of a session file", kImport, file, {}, "true"});
    calls.push_back({"size of a session file", kFileSize, file, {}, QByteArray::number(before[file].content.size())});
  }
  calls.push_back(
      {"copy into the sessions folder", kCopyFile, Html("/evil.ini"), Partition("/resources/Sessions/x"), "false"});
  calls.push_back({"update package into the updater folder", kCopyFile, Html("/package.kyu"),
                   Html("/updater/update.kyu"), "false"});
  for (QString const& folder : managed)
    calls.push_back({"copy into a managed folder", kCopyFile, Html("/evil.ini"), folder + "/x.kys", "false"});
  calls.push_back({"copy over the lock file", kCopyFile, Html("/evil.ini"), lock, "false"});
  calls.push_back({"image save over the lock file", kCreateImage, Html("/picture.png"), lock, "false"});
  RunAll(calls);
  ASSERT_TRUE(WorkerDone());

  for (QString const& file : before.keys())
    EXPECT_TRUE(StateOf(file) == before[file]) << file.toStdString() << " was replaced, written or deleted";
  EXPECT_FALSE(QFileInfo::exists(Partition("/resources/Sessions/x")));
  for (QString const& folder : managed)
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << folder.toStdString();
  EXPECT_TRUE(
      ErrorLog().contains("Cannot write \"" + Html("/updater/update.kyu") + "\": inside a folder the program manages."))
      << ErrorLog().toStdString();
}

// An image save onto a link writes the file the link names (the rule judged both) by
// replacing that file's name, and the link stays; so does the still import's icon when a link
// stands at its name. A copy replaces the link itself, as its destination goes first.
TEST_F(ScriptFiles, AnImageSaveOntoALinkWritesTheFileTheLinkNames)
{
  ASSERT_TRUE(WriteFile(Html("/target.png"), "old"));
  ASSERT_TRUE(QFile::link(Html("/target.png"), Html("/linked.png")));
  ASSERT_TRUE(WriteFile(Html("/copy-target.txt"), "old"));
  ASSERT_TRUE(QFile::link(Html("/copy-target.txt"), Html("/copy-link.txt")));
  for (char const* folder : {"/KY_FRAME_LIB/FrameLibrary", "/KY_FRAME_LIB/IconFrameLibrary", "/FRAMELIB_THUMBNAIL"})
    ASSERT_TRUE(QDir().mkpath(Html(folder)));
  QByteArray const still = ReadFile(Html("/picture.png"));
  QString const icon = Html("/KY_FRAME_LIB/IconFrameLibrary/") +
                       QCryptographicHash::hash(still, QCryptographicHash::Sha256).toHex() + ".0";
  ASSERT_TRUE(QFile::link(Html("/icon-target"), icon));
  ASSERT_TRUE(WriteFile(Html("/still.png"), still));

  RunAll({
      {"image save onto a link", kCreateImage, Html("/picture.png"), Html("/linked.png"), "true"},
      {"copy onto a link", kCopyFile, Html("/evil.ini"), Html("/copy-link.txt"), "true"},
      {"still import", kImport, Html("/still.png"), {}, "true"},
  });
  EXPECT_TRUE(QFileInfo(Html("/linked.png")).isSymLink());
  EXPECT_EQ(QFileInfo(Html("/linked.png")).symLinkTarget().toStdString(), Html("/target.png").toStdString());
  QImageReader made(Html("/target.png"));
  EXPECT_EQ(made.format().toStdString(), "png");
  EXPECT_EQ(made.size(), QSize(8, 4));
  EXPECT_FALSE(QFileInfo(Html("/copy-link.txt")).isSymLink());
  EXPECT_EQ(ReadFile(Html("/copy-link.txt")), ReadFile(Html("/evil.ini")));
  EXPECT_EQ(ReadFile(Html("/copy-target.txt")), "old");

  ASSERT_TRUE(ImportStatusIs("2"));
  EXPECT_TRUE(QFileInfo(icon).isSymLink());
  EXPECT_EQ(QFileInfo(icon).symLinkTarget().toStdString(), Html("/icon-target").toStdString());
  QImageReader iconMade(Html("/icon-target"));
  EXPECT_EQ(iconMade.format().toStdString(), "png");
  EXPECT_EQ(iconMade.size(), QSize(256, 128));
}

} // namespace
