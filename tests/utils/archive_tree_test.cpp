// The sweep of an unpacked tree, on real links, pipes, files and folders in a temporary
// folder, under each policy its intakes use.

#include "utils/archive_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using ArchiveTree::Links;
using ArchiveTree::Unsafe;

// Each test starts from unpacked/ holding plain and folder/inner/file; m_temp is its parent, so a
// test can put files outside the swept root.
class ArchiveTreeSweep : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_temp.isValid());
    m_root = m_temp.path() + "/unpacked";
    ASSERT_TRUE(QDir().mkpath(m_root + "/folder/inner"));
    Write("plain");
    Write("folder/inner/file");
  }

  void Write(QString const& name)
  {
    QFile file(m_root + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
  }
  void Link(QString const& target, QString const& name) { ASSERT_TRUE(QFile::link(target, m_root + "/" + name)); }
  // exists() follows links, so a dangling link is counted only through IsLink.
  bool Exists(QString const& name) const { return QFileInfo(m_root + "/" + name).exists() || IsLink(name); }
  bool IsLink(QString const& name) const { return QFileInfo(m_root + "/" + name).isSymLink(); }

  QTemporaryDir m_temp;
  QString m_root;
};

TEST_F(ArchiveTreeSweep, PlainFilesAndFoldersPassEveryPolicy)
{
  // Sweep returns an empty string when it accepts the tree; each of the four policy pairings is
  // tried.
  for (Unsafe const unsafe : {Unsafe::Removed, Unsafe::Refused})
    for (Links const links : {Links::Unsafe, Links::KeptWhenInside})
      EXPECT_EQ(ArchiveTree::Sweep(m_root, {unsafe, links}), QString());
  EXPECT_TRUE(Exists("plain"));
  EXPECT_TRUE(Exists("folder/inner/file"));
}

TEST_F(ArchiveTreeSweep, RemovalTakesLinksAndPipesButNeverTheirTargets)
{
  // Written in m_temp, beside the swept root, so the link below leads outside it.
  Write("../outside");
  Link("../outside", "folder/out");
  Link("plain", "in");
  ASSERT_EQ(::mkfifo(QFile::encodeName(m_root + "/folder/inner/pipe").constData(), 0600), 0);
  // Removed deletes both links and the pipe and still returns empty, while the file outside that a
  // link led to stays.
  EXPECT_EQ(ArchiveTree::Sweep(m_root, {Unsafe::Removed, Links::Unsafe}), QString());
  EXPECT_FALSE(Exists("folder/out"));
  EXPECT_FALSE(Exists("in"));
  EXPECT_FALSE(Exists("folder/inner/pipe"));
  EXPECT_TRUE(Exists("plain"));
  EXPECT_TRUE(QFileInfo::exists(m_temp.path() + "/outside"));
}

TEST_F(ArchiveTreeSweep, RefusalNamesTheEntryAndKeepsLinksOnlyWhenAskedAndInside)
{
  struct Row {
    char const* what;
    QString target;
    bool keptWhenInside;
  };
  // Targets are relative to folder/, where the link is made: ../plain is the root's plain, .. is
  // the root itself, ../.. is m_temp outside the root, and a link named loop pointing at loop
  // points at itself.
  Row const rows[] = {
      {"a file beside it", "../plain", true},
      {"a file not made yet", "../inner/later", true},
      {"the folder itself", "..", true},
      {"the folder above", "../..", false},
      {"an absolute path outside", "/etc", false},
      {"a climb out", "../../../outside", false},
      {"a climb past a missing folder", "../missing/../../..", false},
      {"a loop", "loop", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    QString const link = "folder/loop";
    Link(row.target, link);
    QString const path = m_root + "/" + link;
    // With Links::Unsafe every link is refused, and the link's full path is returned.
    EXPECT_EQ(ArchiveTree::Sweep(m_root, {Unsafe::Refused, Links::Unsafe}), path);
    EXPECT_EQ(ArchiveTree::Sweep(m_root, {Unsafe::Refused, Links::KeptWhenInside}),
              row.keptWhenInside ? QString() : path);
    EXPECT_TRUE(IsLink(link)); // a refusal removes nothing
    // The link is removed so that the next row can make a new one under the same name.
    ASSERT_TRUE(QFile::remove(path));
  }
}

TEST_F(ArchiveTreeSweep, PipesAreRefusedEvenWhereLinksAreKept)
{
  QString const pipe = m_root + "/folder/pipe";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A pipe is refused and its path returned even under KeptWhenInside, which lets only links
  // through.
  EXPECT_EQ(ArchiveTree::Sweep(m_root, {Unsafe::Refused, Links::KeptWhenInside}), pipe);
}

} // namespace
