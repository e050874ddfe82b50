// The rule that keeps the scripts' file functions to the device places, judged on paths
// alone: which paths a function may read and which it may write or delete, and why not.

#include "scripting/script_file_access.h"

#include "support/environment_value.h"
#include "support/temp_install.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A user other than the program's own, who owns files in the shared temporary folder.
constexpr uid_t kAnotherUser = 65534;

// A partition (with its installation), a web root and a temporary folder beside it, and in
// the temporary folder the program's own files beside another user's.
class ScriptFileAccessRule : public ::testing::Test
{
protected:
  ScriptFileAccessRule()
      : m_webRoot("VARUDUDUDU_WEB_ROOT", m_install.root() + "/web"), m_temp("TMPDIR", m_install.root() + "/tmp")
  {
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_install.isValid());
    for (QString const folder : {"/web", "/tmp/mine", "/tmp/theirs", "/partition/resources/Sessions/Kept"})
      ASSERT_TRUE(QDir().mkpath(Root() + folder));
    for (QString const file : {"/tmp/mine.txt", "/tmp/theirs.txt", "/tmp/theirs/mine.txt", "/web/picture.png",
                               "/partition/resources/Sessions/Kept/SessionInformationsFile.json"})
      ASSERT_TRUE(WriteFile(Root() + file, "content"));
    ASSERT_TRUE(QFile::link(Root() + "/tmp/theirs.txt", Root() + "/tmp/my-link-to-theirs"));
    ASSERT_TRUE(QFile::link(Root() + "/tmp/mine.txt", Root() + "/tmp/their-link-to-mine"));
    ASSERT_TRUE(QFile::link(Root() + "/partition/resources/Sessions/Kept/SessionInformationsFile.json",
                            Root() + "/web/session-link"));
    ASSERT_TRUE(QFile::link(Root() + "/web/picture.png", m_install.install() + "/icon-link.png"));
    if (::geteuid() != 0)
      GTEST_SKIP() << "giving files to another user needs root";
    for (char const* path : {"/tmp/theirs.txt", "/tmp/theirs", "/tmp/their-link-to-mine"})
      ASSERT_EQ(::lchown(QFile::encodeName(Root() + path).constData(), kAnotherUser, kAnotherUser), 0) << path;
  }

  QString Root() const { return m_install.root(); }

  // The refusal's reason (what follows the path), or "" when the path may be used.
  static std::string Reason(ScriptFileAccess::JudgedPath const& judged)
  {
    return judged.refusal.section("\": ", 1).toStdString();
  }

  TempInstall m_install;
  EnvironmentValue m_webRoot;
  EnvironmentValue m_temp;
};

std::string const kAllowed;
std::string const kAnotherUsers = "another user's file in the temporary folder.";
std::string const kManaged = "inside a folder the program manages.";

struct Row {
  char const* path; // below the test's root folder
  std::string read;
  std::string write;
};

// In the shared temporary folder, what another user owns (a file, a folder on the way, a link
// standing at the name) is out of reach; what the program's own user made stays usable.
TEST_F(ScriptFileAccessRule, AnotherUsersEntriesInTheTemporaryFolder)
{
  Row const rows[] = {
      {"/tmp/mine.txt", kAllowed, kAllowed},
      {"/tmp/mine", kAllowed, kAllowed},
      {"/tmp/new.txt", kAllowed, kAllowed},
      {"/tmp/mine/new.txt", kAllowed, kAllowed},
      {"/tmp/theirs.txt", kAnotherUsers, kAnotherUsers},
      {"/tmp/theirs", kAnotherUsers, kAnotherUsers},
      // The program's own file in another user's folder: that user may swap it.
      {"/tmp/theirs/mine.txt", kAnotherUsers, kAnotherUsers},
      {"/tmp/theirs/new.txt", kAnotherUsers, kAnotherUsers},
      {"/tmp/my-link-to-theirs", kAnotherUsers, kAnotherUsers},
      // Another user's link to the program's file: a read opens the file; a write would
      // replace the link.
      {"/tmp/their-link-to-mine", kAllowed, kAnotherUsers},
      // The temporary folder itself is not judged.
      {"/tmp", kAllowed, kAllowed},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeRead(Root() + row.path)), row.read);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeWrite(Root() + row.path)), row.write);
  }
  EXPECT_EQ(
      ScriptFileAccess::JudgeRead(Root() + "/tmp/theirs.txt").refusal.toStdString(),
      ("Cannot read \"" + Root() + "/tmp/theirs.txt\": another user's file in the temporary folder.").toStdString());
}

// The partition folder and the web root may lie in the temporary folder (as they do in tests):
// what lies inside them keeps their own rule, whoever owns it.
TEST_F(ScriptFileAccessRule, ThePartitionAndTheWebRootInsideTheTemporaryFolderKeepTheirRule)
{
  EnvironmentValue const temp("TMPDIR", Root());
  for (char const* path : {"/web/theirs.png", "/partition/theirs.txt"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(WriteFile(Root() + path, "content"));
    ASSERT_EQ(::lchown(QFile::encodeName(Root() + path).constData(), kAnotherUser, kAnotherUser), 0);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeRead(Root() + path)), kAllowed);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeWrite(Root() + path)), kAllowed);
  }
  EXPECT_EQ(Reason(ScriptFileAccess::JudgeRead(Root() + "/tmp/theirs.txt")), kAnotherUsers);
}

// The folders the program fills and empties itself are never written by a script, directly
// or through a link; they are still read. Look-alike names beside them stay writable.
TEST_F(ScriptFileAccessRule, FoldersTheProgramManages)
{
  Row const rows[] = {
      {"/partition/resources/Sessions/Kept/SessionInformationsFile.json", kAllowed, kManaged},
      {"/partition/resources/Sessions/Kept/Conf/Conf.json", kAllowed, kManaged},
      {"/partition/resources/Sessions/New", kAllowed, kManaged},
      {"/partition/resources/Sessions", kAllowed, kManaged},
      {"/partition/resources/Sessions_Temp/Sessions/x", kAllowed, kManaged},
      {"/partition/html/uploads/sessions.kys", kAllowed, kManaged},
      {"/partition/html/downloads/sessions.kys", kAllowed, kManaged},
      {"/partition/html/updater/update.kyu", kAllowed, kManaged},
      {"/partition/.Updater_Unpacking/Varudududu_Updater", kAllowed, kManaged},
      {"/tmp/Varudududu/x", kAllowed, kManaged},
      {"/tmp/TRACES_EXPORT/x", kAllowed, kManaged},
      {"/tmp/VA_Dadedozir/Import/x", kAllowed, kManaged},
      {"/tmp/IMPORT/x", kAllowed, kManaged},
      {"/tmp/EXPORT", kAllowed, kManaged},
      {"/tmp/Varudududu.lock", kAllowed, "it is the program's lock file."},
      {"/web/session-link", kAllowed, kManaged},
      {"/partition/resources/SessionsX/x", kAllowed, kAllowed},
      {"/partition/resources/Sessions_Tempo", kAllowed, kAllowed},
      {"/partition/html/updater.kyu", kAllowed, kAllowed},
      {"/partition/html/Uploads/x", kAllowed, kAllowed},
      {"/tmp/Varudududu.lock2", kAllowed, kAllowed},
      {"/tmp/EXPORTS/x", kAllowed, kAllowed},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeRead(Root() + row.path)), row.read);
    EXPECT_EQ(Reason(ScriptFileAccess::JudgeWrite(Root() + row.path)), row.write);
  }
}

// A link standing at a destination's name is judged where it stands too: a copy would replace
// the link itself, inside the installation, though it leads into the web root.
TEST_F(ScriptFileAccessRule, ALinkAtTheNameIsJudgedWhereItStands)
{
  ScriptFileAccess::JudgedPath const judged = ScriptFileAccess::JudgeWrite(m_install.install() + "/icon-link.png");
  EXPECT_EQ(Reason(judged), "inside the installation folder.");
  EXPECT_EQ(Reason(ScriptFileAccess::JudgeRead(m_install.install() + "/icon-link.png")), kAllowed);
}

} // namespace
