#include "support/file_size_cap.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

class AtomicFileTest : public TempFolderTest
{
};

} // namespace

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
  // A large write fails while writing; a small one stays in Qt's buffer and only fails
  // when flushed, which QSaveFile::commit alone does not report.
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
      EXPECT_FALSE(AtomicFile::Write(path("state.json"), QByteArray(c.size, 'n')));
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
