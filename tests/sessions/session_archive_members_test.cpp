// The member check that runs on the listing before anything of an uploaded archive is
// unpacked, and the check of the unpacked tree.

#include "sessions/session_archive_members.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

TEST(SessionArchiveMembers, ListingAcceptsOnlyPlainMembersBelowSessions)
{
  struct Row {
    char const* name;
    char type;
    QByteArray member;
    bool accepted;
  };
  Row const rows[] = {
      {"sessions folder", 'd', "Sessions/", true},
      {"session folder with a blank", 'd', "Sessions/A b/", true},
      {"file of a session", '-', "Sessions/A b/f", true},
      {"non-ASCII name", '-', "Sessions/Caf\xc3\xa9/f", true},
      {"backslash", '-', "Sessions/a\\b", true},
      {"dots inside a name", '-', "Sessions/..a/b..", true},
      {"outside Sessions", '-', "Other/x.txt", false},
      {"beside Sessions", '-', "Sessions.txt", false},
      {"top-level folder", 'd', "Other/", false},
      {"absolute", '-', "/etc/passwd", false},
      {"climbing out", '-', "../x", false},
      {"climbing out in the middle", '-', "Sessions/../../x", false},
      {"only dots", 'd', "..", false},
      {"control character", '-', "Sessions/a\nb", false},
      {"symbolic link", 'l', "Sessions/l", false},
      {"hard link", 'h', "Sessions/h", false},
      {"named pipe", 'p', "Sessions/p", false},
      {"device", 'c', "Sessions/d", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    TarListing::Member member;
    member.type = row.type;
    member.name = row.member;
    QString problem;
    EXPECT_EQ(SessionArchiveMembers::CheckMember(member, problem), row.accepted);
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
