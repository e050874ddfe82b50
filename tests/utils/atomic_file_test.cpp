#include "support/file_size_cap.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class AtomicFileTest : public TempFolderTest
{
};

QByteArray Name(QString const& path)
{
  return QFile::encodeName(path);
}

// The name itself, not what a link there leads to.
struct stat StatusOf(QString const& path)
{
  struct stat status {
  };
  ::lstat(Name(path).constData(), &status);
  return status;
}

mode_t PlainCreationMode()
{
  mode_t const mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Root writes through permissions: within this scope this thread reaches files as nobody,
// so that a folder without write permission refuses a new file as it would to any user.
class ActingAsNobody
{
public:
  ActingAsNobody() : m_switched(::geteuid() == 0)
  {
    if (m_switched)
      ::setfsuid(65534);
  }
  ~ActingAsNobody()
  {
    if (m_switched)
      ::setfsuid(0);
  }
  ActingAsNobody(ActingAsNobody const&) = delete;
  ActingAsNobody& operator=(ActingAsNobody const&) = delete;

private:
  bool m_switched;
};

} // namespace

// What stands at the name is replaced and never written through: a file outside the folder
// that a link leads to, or that shares the name's inode, never changes, and a dangling
// link's target is never made. A failure leaves everything as it was and says why.
TEST_F(AtomicFileTest, TheNameIsReplacedNeverWrittenThrough)
{
  enum class AtTheName { LinkToAnOutsideFile, DanglingLink, HardLink, RegularFile, InAnUnwritableFolder };
  struct Case {
    char const* label;
    AtTheName atTheName;
    bool written;
    mode_t mode; // of the name afterwards
  };
  Case const cases[] = {
      {"a link to a file outside the folder", AtTheName::LinkToAnOutsideFile, true, PlainCreationMode()},
      {"a dangling link", AtTheName::DanglingLink, true, PlainCreationMode()},
      {"a hard link to a file outside the folder", AtTheName::HardLink, true, 0640},
      {"a regular file: its mode is kept", AtTheName::RegularFile, true, 0604},
      {"a regular file in a folder that refuses new files", AtTheName::InAnUnwritableFolder, false, 0604},
  };
  ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
  QString const outside = path("elsewhere/outside");
  QString const missing = path("elsewhere/missing");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    QString const folder = path("store");
    QString const name = folder + "/state.json";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(outside, "outside"));
    ASSERT_EQ(::chmod(Name(outside).constData(), 0640), 0);
    switch (c.atTheName) {
    case AtTheName::LinkToAnOutsideFile:
      ASSERT_TRUE(QFile::link(outside, name));
      break;
    case AtTheName::DanglingLink:
      ASSERT_TRUE(QFile::link(missing, name));
      break;
    case AtTheName::HardLink:
      ASSERT_EQ(::link(Name(outside).constData(), Name(name).constData()), 0);
      break;
    case AtTheName::RegularFile:
    case AtTheName::InAnUnwritableFolder:
      ASSERT_TRUE(WriteFile(name, "old"));
      ASSERT_EQ(::chmod(Name(name).constData(), 0604), 0);
      break;
    }

    QString error;
    bool written = false;
    if (c.atTheName == AtTheName::InAnUnwritableFolder) {
      ASSERT_EQ(::chmod(Name(m_folder.path()).constData(), 0755), 0);
      ASSERT_EQ(::chmod(Name(folder).constData(), 0555), 0);
      ActingAsNobody const nobody;
      written = AtomicFile::Write(name, "new", &error);
    } else {
      written = AtomicFile::Write(name, "new", &error);
    }
    ::chmod(Name(folder).constData(), 0755);

    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(StatusOf(outside).st_mode & 07777, 0640u);
    EXPECT_FALSE(QFileInfo::exists(missing) || QFileInfo(missing).isSymLink());
    struct stat const status = StatusOf(name);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    if (c.written) {
      EXPECT_EQ(ReadFile(name), "new");
      EXPECT_EQ(status.st_nlink, 1u);
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
      EXPECT_EQ(ReadFile(name), "old");
      EXPECT_TRUE(error.contains(name) && error.endsWith(": Permission denied")) << error.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"state.json"});
    ASSERT_TRUE(QDir(folder).removeRecursively());
  }
}

TEST_F(AtomicFileTest, WritesAndReplaces)
{
  EXPECT_TRUE(AtomicFile::Write(path("state.json"), "{\"a\":1}"));
  EXPECT_EQ(ReadFile(path("state.json")), "{\"a\":1}");
  EXPECT_TRUE(AtomicFile::Write(path("state.json"), "{}"));
  EXPECT_EQ(ReadFile(path("state.json")), "{}");
  EXPECT_TRUE(AtomicFile::Write(path("state.json"), QByteArray()));
  EXPECT_EQ(ReadFile(path("state.json")), "");
  EXPECT_EQ(entries(), QStringList({"state.json"}));
}

TEST_F(AtomicFileTest, RefusesAPathThatCannotHoldAFile)
{
  ASSERT_TRUE(AtomicFile::Write(path("plain"), "plain"));
  EXPECT_FALSE(AtomicFile::Write(path("plain/state.json"), "x"));
  EXPECT_FALSE(AtomicFile::Write(path("missing/state.json"), "x"));
  ASSERT_TRUE(QDir().mkpath(path("folder")));
  EXPECT_FALSE(AtomicFile::Write(path("folder"), "x"));
  EXPECT_EQ(ReadFile(path("plain")), "plain");
  EXPECT_EQ(entries(), QStringList({"folder", "plain"}));
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileWhole)
{
  // Past the cap a write fails part way, as on a full disk, whatever its size (a small one
  // once stayed in a buffer and failed only when flushed); the reason is the system's.
  struct Case {
    char const* label;
    int size;
  };
  Case const cases[] = {{"large", 1024 * 1024}, {"small, fails on flush", 8000}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    QByteArray const old(512, 'o');
    ASSERT_TRUE(AtomicFile::Write(path("state.json"), old));
    {
      FileSizeCap const cap(1024);
      ASSERT_TRUE(cap.active());
      QString error;
      EXPECT_FALSE(AtomicFile::Write(path("state.json"), QByteArray(c.size, 'n'), &error));
      EXPECT_EQ(error.toStdString(), ("cannot write " + path("state.json") + ": File too large").toStdString());
    }
    EXPECT_EQ(ReadFile(path("state.json")), old);
    EXPECT_EQ(entries(), QStringList({"state.json"}));
  }
}

// A new file takes the name: a link or a hard link standing there is replaced, its other file
// untouched; a failed or refused write leaves the old file whole and nothing beside it.
TEST_F(AtomicFileTest, ReplaceWithPutsANewFileUnderTheName)
{
  auto writeText = [](QByteArray const& text) {
    return [text](QIODevice& device) { return device.write(text) == text.size(); };
  };
  ASSERT_TRUE(AtomicFile::Write(path("other"), "other"));
  ASSERT_TRUE(QFile::link(path("other"), path("link")));
  ASSERT_EQ(::link(QFile::encodeName(path("other")).constData(), QFile::encodeName(path("hard")).constData()), 0);
  for (char const* name : {"link", "hard", "new"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(AtomicFile::ReplaceWith(path(name), writeText("new")));
    EXPECT_EQ(ReadFile(path(name)), "new");
    EXPECT_FALSE(QFileInfo(path(name)).isSymLink());
  }
  EXPECT_EQ(ReadFile(path("other")), "other");
  // Made as a plain creation makes it, not with a temporary file's private mode.
  EXPECT_EQ(QFileInfo(path("new")).permissions(), QFileInfo(path("other")).permissions());

  EXPECT_FALSE(AtomicFile::ReplaceWith(path("new"), [](QIODevice& device) { return device.write("half") < 0; }));
  {
    FileSizeCap const cap(1024);
    ASSERT_TRUE(cap.active());
    EXPECT_FALSE(AtomicFile::ReplaceWith(path("new"), writeText(QByteArray(8000, 'n'))));
  }
  EXPECT_EQ(ReadFile(path("new")), "new");
  EXPECT_EQ(entries(), QStringList({"hard", "link", "new", "other"}));
}
