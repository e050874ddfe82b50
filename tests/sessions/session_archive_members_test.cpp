// The listing check that runs before anything of an uploaded archive is unpacked, fed
// with tar's own listing forms.

#include "sessions/session_archive_members.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

QByteArray const kDir = "drwxr-xr-x root/root 0 2026-12-12 23:13 ";
QByteArray const kFile = "-rw-r--r-- root/root 3 2026-12-12 23:13 ";

TEST(SessionArchiveMembers, ListingAcceptsOnlyPlainMembersUnderRelativePaths)
{
  struct Row {
    char const* name;
    QByteArray names;
    QByteArray verbose;
    bool accepted;
  };
  Row const rows[] = {
      {"sessions", "Sessions/\nSessions/A b/\nSessions/A b/f\n",
       kDir + "Sessions/\n" + kDir + "Sessions/A b/\n" + kFile + "Sessions/A b/f\n", true},
      {"empty archive", "", "", true},
      {"dots inside a name", "Sessions/..a/b..\n", kFile + "Sessions/..a/b..\n", true},
      {"absolute", "/etc/passwd\n", kFile + "/etc/passwd\n", false},
      {"climbing out", "../x\n", kFile + "../x\n", false},
      {"climbing out in the middle", "Sessions/../../x\n", kFile + "Sessions/../../x\n", false},
      {"only dots", "..\n", kDir + "..\n", false},
      {"escaped character", "Sessions/a\\nb\n", kFile + "Sessions/a\\nb\n", false},
      {"symbolic link", "Sessions/l\n", "lrwxrwxrwx root/root 0 2026-12-12 23:13 Sessions/l -> /etc\n", false},
      {"hard link", "Sessions/h\n", "hrw-r--r-- root/root 0 2026-12-12 23:13 Sessions/h link to Sessions/f\n", false},
      {"named pipe", "Sessions/p\n", "prw-r--r-- root/root 0 2026-12-12 23:13 Sessions/p\n", false},
      {"device", "Sessions/d\n", "crw-r--r-- root/root 1,3 2026-12-12 23:13 Sessions/d\n", false},
      {"listings of different lengths", "Sessions/\nSessions/f\n", kDir + "Sessions/\n", false},
      {"empty verbose line", "Sessions/f\n", "\n", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString problem;
    EXPECT_EQ(SessionArchiveMembers::CheckListing(row.names, row.verbose, problem), row.accepted);
    EXPECT_EQ(problem.isEmpty(), row.accepted) << problem.toStdString();
  }
}

TEST(SessionArchiveMembers, UnpackedTreeHoldsOnlyPlainFilesAndFolders)
{
  struct Row {
    char const* name;
    bool (*make)(QString const& inner);
    bool accepted;
  };
  Row const rows[] = {
      {"files and folders", [](QString const&) { return true; }, true},
      {"link to a folder", [](QString const& inner) { return QFile::link("/", inner + "/root"); }, false},
      {"dangling link", [](QString const& inner) { return QFile::link(inner + "/nothing", inner + "/dangling"); },
       false},
      {"named pipe", [](QString const& inner) { return mkfifo(QFile::encodeName(inner + "/pipe"), 0600) == 0; }, false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir folder;
    QString const inner = folder.path() + "/Sessions/A/.hidden";
    ASSERT_TRUE(QDir().mkpath(inner));
    QFile file(inner + "/f");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(row.make(inner));
    QString problem;
    EXPECT_EQ(SessionArchiveMembers::CheckExtractedTree(folder.path(), problem), row.accepted);
    EXPECT_EQ(problem.isEmpty(), row.accepted) << problem.toStdString();
  }
}

} // namespace
