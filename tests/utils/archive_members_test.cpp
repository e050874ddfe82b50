// The member-path rule every intake of outside archives follows, with the one difference
// its callers' tools make: whether a backslash may separate folders.

#include "utils/archive_members.h"

#include <gtest/gtest.h>

namespace
{

using ArchiveMembers::Backslash;

// Every name is checked under both rules: IsAByte, where a backslash is an ordinary byte in a
// name, and MaySeparate, where it may split folders.
TEST(ArchiveMembers, MemberPaths)
{
  struct Row {
    char const* what;
    QByteArray name;
    bool safeForTar;
    bool safeForZip;
  };
  // Rows agree under both rules except those with a backslash; a .. component is refused wherever
  // it stands, while .. inside a longer name and . components pass; "..\\x" is a single name under
  // IsAByte but climbs one level under MaySeparate.
  Row const rows[] = {
      {"a plain relative file", "Sessions/a.json", true, true},
      {"a folder with its slash", "Sessions/", true, true},
      {"a dot component stays where it is", "./Sessions/./a", true, true},
      {"dots inside a name", "Sessions/..a/b..", true, true},
      {"a UTF-8 name", "Sessions/caf\xc3\xa9", true, true},
      {"empty", "", false, false},
      {"absolute", "/etc/passwd", false, false},
      {"climbs up at the start", "../x", false, false},
      {"climbs up in the middle", "Sessions/../../x", false, false},
      {"climbs up at the end", "Sessions/..", false, false},
      {"a double slash before ..", "a//../../x", false, false},
      {"NUL", QByteArray("a\0b", 3), false, false},
      {"a line end", "a\nb", false, false},
      {"a tab", "a\tb", false, false},
      {"DEL", "a\x7f", false, false},
      {"a backslash", "Sessions/a\\b", true, false},
      {"a backslash that climbs for unzip", "..\\x", true, false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ArchiveMembers::IsSafePath(row.name, Backslash::IsAByte), row.safeForTar);
    EXPECT_EQ(ArchiveMembers::IsSafePath(row.name, Backslash::MaySeparate), row.safeForZip);
  }
}

// The update packages take every name their tar takes: control characters, but never NUL.
TEST(ArchiveMembers, ControlCharactersTakenButNul)
{
  struct Row {
    char const* what;
    QByteArray name;
    bool taken;
  };
  Row const rows[] = {
      {"a tab", "a\tb", true},
      {"a line end", "a\nb", true},
      {"DEL", "a\x7f", true},
      {"the first control character", "\x01", true},
      {"NUL", QByteArray("a\0b", 3), false},
      {"a control character does not hide a climb", "a\t/../../x", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    // Taken lets tab, line end, DEL and \x01 through but still refuses NUL and a climb; without it
    // every row here is refused, as the second check shows.
    EXPECT_EQ(ArchiveMembers::IsSafePath(row.name, Backslash::IsAByte, ArchiveMembers::ControlCharacters::Taken),
              row.taken);
    EXPECT_FALSE(ArchiveMembers::IsSafePath(row.name, Backslash::IsAByte));
  }
}

} // namespace
