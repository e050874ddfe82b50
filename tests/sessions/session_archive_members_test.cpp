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

// Each row builds a listing member from only a type character and a name. The verdict must match
// the row, and the problem text must be empty exactly when the member is accepted. Names under
// "Sessions/" pass even with blanks, non-ASCII bytes, backslashes or dots inside a name. Names
// outside it, absolute paths, ".." steps, control characters, and link, pipe or device types are
// refused.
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
    // Ties the problem text to the verdict, so a refusal always carries a reason and an acceptance
    // never carries a stray one.
    EXPECT_EQ(problem.isEmpty(), row.accepted) << problem.toStdString();
  }
}

// Files read whole are refused beyond their bound, at their own place only: the same name
// elsewhere, or a folder, is stored as any file.
TEST(SessionArchiveMembers, FilesReadWholeAreRefusedBeyondTheirBound)
{
  // 2^20 = 1048576 bytes, so each "kMiB + 1" row sits exactly one byte past its bound.
  constexpr qint64 kMiB = qint64(1) << 20;
  struct Row {
    char const* name;
    QByteArray member;
    char type;
    qint64 size;
    bool accepted;
  };
  // Bounds follow the exact path, and case does not help. "Sessions/archive.ini" gets 1 MiB. A
  // session's information file also gets 1 MiB. The inputs descriptor and Triggers.json get 16
  // MiB, and variable description files get 64 MiB. Stills and Conf.json pass at 900 MiB. The same
  // names one folder deeper, directly in a session, or as a folder pass at any size.
  Row const rows[] = {
      {"description at its bound", "Sessions/archive.ini", '-', kMiB, true},
      {"description beyond", "Sessions/archive.ini", '-', kMiB + 1, false},
      {"description in another case", "Sessions/ARCHIVE.INI", '-', kMiB + 1, false},
      {"information file at its bound", "Sessions/A/SessionInformationsFile.json", '-', kMiB, true},
      {"information file beyond", "Sessions/A/SessionInformationsFile.json", '-', 300 * kMiB, false},
      {"inputs descriptor beyond an information file's bound", "Sessions/A/SessionInputsDescriptor.json", '-', kMiB + 1,
       true},
      {"inputs descriptor at its bound", "Sessions/A/SessionInputsDescriptor.json", '-', 16 * kMiB, true},
      {"inputs descriptor beyond", "Sessions/A/SessionInputsDescriptor.json", '-', 16 * kMiB + 1, false},
      {"triggers at their bound", "Sessions/A/Triggers/Triggers.json", '-', 16 * kMiB, true},
      {"triggers beyond", "Sessions/A/Triggers/Triggers.json", '-', 16 * kMiB + 1, false},
      {"description file beyond", "Sessions/A/Variables/GENERIC_VAR.json", '-', 64 * kMiB + 1, false},
      {"description file within", "Sessions/A/Variables/GENERIC_VAR.json", '-', 64 * kMiB, true},
      {"a still of any size", "Sessions/A/KY_FRAME_LIB/still.png", '-', 900 * kMiB, true},
      {"saved values (bound by the device)", "Sessions/A/Conf/Conf.json", '-', 900 * kMiB, true},
      {"information file's name one folder down", "Sessions/A/B/SessionInformationsFile.json", '-', 300 * kMiB, true},
      {"description's name in a session", "Sessions/A/archive.ini", '-', 300 * kMiB, true},
      {"folder of a read name", "Sessions/A/SessionInformationsFile.json/", 'd', 0, true},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    TarListing::Member member;
    member.type = row.type;
    member.name = row.member;
    // Only this check reads the size; the listing test above leaves it unset.
    member.size = row.size;
    QString problem;
    EXPECT_EQ(SessionArchiveMembers::CheckReadMemberSize(member, problem), row.accepted);
    if (row.accepted) {
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
      // A refusal must name both the member and its size: for example, the 300 MiB information
      // file must show 314572800.
      EXPECT_TRUE(problem.contains(QString::fromUtf8(row.member))) << problem.toStdString();
      EXPECT_TRUE(problem.contains(QString::number(row.size))) << problem.toStdString();
    }
  }
}

TEST(SessionArchiveMembers, UnpackedTreeHoldsOnlyPlainFilesAndFolders)
{
  struct Row {
    char const* name;
    // Adds one entry inside the hidden folder and reports whether it could be made.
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
    // The extra entries sit several folders down and inside a dot-named folder, so a refusal shows
    // that the tree check reaches there.
    QString const inner = folder.path() + "/Sessions/A/.hidden";
    ASSERT_TRUE(QDir().mkpath(inner));
    // An empty regular file is always present, so the accepted row proves that plain files beside
    // folders pass.
    QFile file(inner + "/f");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Asserted, so a row whose entry could not be created fails instead of passing for the wrong
    // reason.
    ASSERT_TRUE(row.make(inner));
    QString problem;
    // The check starts from the folder holding "Sessions", as an unpacked archive would lay it
    // out.
    EXPECT_EQ(SessionArchiveMembers::CheckExtractedTree(folder.path(), problem), row.accepted);
    EXPECT_EQ(problem.isEmpty(), row.accepted) << problem.toStdString();
  }
}

} // namespace
