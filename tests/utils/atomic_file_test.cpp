#include "support/file_size_cap.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
