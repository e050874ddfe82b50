/*
 * Checks the SafeNames rules on names and paths. A bare name is refused when it is empty, "." or
 * "..", holds a path separator, NUL, a control or format character or an unpaired surrogate, or
 * starts with "-". A session name must in addition not start with a dot and must fit in 200 bytes
 * of UTF-8. IsPathInside accepts a path only while it stays in the folder once links are met, even
 * if its tail does not exist. ResolvedPath walks a path as the system does and returns an empty
 * string for what it refuses.
 */
#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SafeNames, BareNames)
{
  struct Case {
    char const* label;
    QString name;
    bool safe;
  };
  // The two cases beyond the first plane differ only in the kind of character their surrogate pair
  // encodes, so the check must join each pair before judging it. Either half of a pair standing
  // alone is refused.
  Case const cases[] = {
      {"plain", "Session 1", true},
      {"unicode", QString::fromUtf8("Régie"), true},
      {"dots inside", "a..b", true},
      {"empty", "", false},
      {"dot", ".", false},
      {"dot dot", "..", false},
      {"slash", "a/b", false},
      {"backslash", "a\\b", false},
      {"nul", QString("a") + QChar(0) + "b", false},
      {"newline", "a\nb", false},
      {"tab", "a\tb", false},
      {"delete", QString("a") + QChar(0x7F), false},
      {"option", "-rf", false},
      {"C1 control", QString("a") + QChar(0x85) + "b", false},
      {"right-to-left override", QString("evil") + QChar(0x202E) + "gpj.exe", false},
      {"zero-width joiner", QString("a") + QChar(0x200D) + "b", false},
      {"byte order mark", QString(QChar(0xFEFF)) + "a", false},
      {"format character beyond the first plane", QString("a") + QString::fromUcs4(U"\U000E0001") + "b", false},
      {"letter beyond the first plane", QString("a") + QString::fromUcs4(U"\U0001D400") + "b", true},
      {"lone high surrogate", QString("a") + QChar(0xD800), false},
      {"lone low surrogate", QString(QChar(0xDC00)) + "a", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SafeNames::IsSafeBareName(c.name), c.safe);
  }
}

TEST(SafeNames, SessionNames)
{
  struct Case {
    char const* label;
    QString name;
    bool safe;
  };
  // "é" takes two bytes in UTF-8: the limit counts bytes, not characters.
  QString const twoByteLetter = QString::fromUtf8("\xC3\xA9");
  // The limit is in bytes: 200 ASCII letters give 200 bytes and pass. 101 two-byte letters give
  // 202 bytes and fail, and 199 + 2 = 201 bytes fail too. Only a leading dot is refused; a dot
  // inside or at the end passes.
  Case const cases[] = {
      {"plain", "Studio A", true},
      {"dot inside", "v1.2", true},
      {"dot at the end", "backup.", true},
      {"hidden", ".hidden", false},
      {"dot dot prefix", "..x", false},
      {"unsafe bare name", "a/b", false},
      {"bidirectional override", QString("a") + QChar(0x202E) + "b", false},
      {"200 bytes", QString(200, 'a'), true},
      {"201 bytes", QString(201, 'a'), false},
      {"100 two-byte letters", twoByteLetter.repeated(100), true},
      {"101 two-byte letters", twoByteLetter.repeated(101), false},
      {"199 bytes and a two-byte letter", QString(199, 'a') + twoByteLetter, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SafeNames::IsSafeSessionName(c.name), c.safe);
  }
}

TEST(SafeNames, PathsInsideAFolder)
{
  QTemporaryDir tmp;
  QString const base = tmp.path() + "/base";
  ASSERT_TRUE(QDir().mkpath(base + "/sub"));
  // "escape" points at the system root, and "sub/back" points back at base itself, so a path can
  // leave or re-enter the folder only through a link.
  ASSERT_TRUE(QFile::link("/", base + "/escape"));
  ASSERT_TRUE(QFile::link(base, base + "/sub/back"));

  EXPECT_TRUE(SafeNames::IsPathInside(base, base));
  EXPECT_TRUE(SafeNames::IsPathInside(base + "/sub/file", base));
  // A missing part is judged as written: the path need not exist to be inside.
  EXPECT_TRUE(SafeNames::IsPathInside(base + "/missing/deeper", base));
  EXPECT_FALSE(SafeNames::IsPathInside(base + "/../other", base));
  // This shares base's text as a prefix but names a sibling folder, so whole names are compared,
  // not characters.
  EXPECT_FALSE(SafeNames::IsPathInside(base + "x", base));
  EXPECT_FALSE(SafeNames::IsPathInside(base + "/escape/etc", base));
  // ".." after a link leaves the folder the link reached, not the link's own folder.
  EXPECT_FALSE(SafeNames::IsPathInside(base + "/sub/back/../other", base));
  EXPECT_FALSE(SafeNames::IsPathInside("", base));
}

// Paths walked as the system walks them: each link followed where it is met, ".." applied to
// the folder reached, a missing tail kept as written when it holds only plain names.
TEST(SafeNames, PathsResolveAsTheSystemResolvesThem)
{
  QTemporaryDir tmp;
  // Expected results are compared as text with paths whose links are all resolved, so the root
  // must be canonical too.
  QString const root = QFileInfo(tmp.path()).canonicalFilePath();
  QString const base = root + "/base";
  ASSERT_TRUE(QDir().mkpath(base + "/dir/sub"));
  QFile file(base + "/file");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  struct Link {
    char const* name;
    QString target;
  };
  // "dir/chain" resolves from base/dir: self gives base/dir, rel ("../dir" read from base/dir)
  // gives base/dir again, ".." gives base, then file gives base/file. "a" and "b" point at each
  // other, and "loop" points at itself.
  for (Link const& link : {Link{"dir/self", base + "/dir"}, Link{"dir/rel", "../dir"}, Link{"loop", "loop"},
                           Link{"a", "b"}, Link{"b", "a"}, Link{"dangling", "missing/new"}, Link{"filelink", "file"},
                           Link{"dir/chain", "self/rel/../file"}})
    ASSERT_TRUE(QFile::link(link.target, base + "/" + link.name)) << link.name;

  using SafeNames::LastLink;
  struct Case {
    char const* label;
    QString path;
    LastLink last;
    QString resolved; // empty: refused
  };
  // Traces: "link kept only last" follows self (base/dir) and keeps rel, the last name, giving
  // base/dir/rel. ".. twice after a link" goes base/dir, base, root, root/x. A missing tail is
  // kept only while it holds plain names, so "." or ".." after a missing name or below a file is
  // refused. "/.." stays at "/".
  Case const cases[] = {
      {"plain", base + "/dir/sub", LastLink::Followed, base + "/dir/sub"},
      {"trailing slash and dots", base + "/./dir//sub/", LastLink::Followed, base + "/dir/sub"},
      {"root", "/", LastLink::Followed, "/"},
      {"above the root", "/../..", LastLink::Followed, "/"},
      {".. after an absolute link", base + "/dir/self/../file", LastLink::Followed, base + "/file"},
      {".. twice after a link", base + "/dir/self/../../x", LastLink::Followed, root + "/x"},
      {"relative link", base + "/dir/rel/sub", LastLink::Followed, base + "/dir/sub"},
      {"link to links and ..", base + "/dir/chain", LastLink::Followed, base + "/file"},
      {"missing tail", base + "/missing/new", LastLink::Followed, base + "/missing/new"},
      {".. after a missing name", base + "/missing/../file", LastLink::Followed, {}},
      {". after a missing name", base + "/missing/./new", LastLink::Followed, {}},
      {"below a file", base + "/file/x", LastLink::Followed, base + "/file/x"},
      {".. below a file", base + "/file/../dir", LastLink::Followed, {}},
      {"loop", base + "/loop", LastLink::Followed, {}},
      {"loop of two on the way", base + "/a/x", LastLink::Followed, {}},
      {"loop kept last", base + "/loop", LastLink::Kept, base + "/loop"},
      {"dangling link followed", base + "/dangling", LastLink::Followed, base + "/missing/new"},
      {"dangling link kept", base + "/dangling", LastLink::Kept, base + "/dangling"},
      {"file link followed", base + "/filelink", LastLink::Followed, base + "/file"},
      {"file link kept", base + "/filelink", LastLink::Kept, base + "/filelink"},
      {"link kept only last", base + "/dir/self/rel", LastLink::Kept, base + "/dir/rel"},
      {"NUL", base + "/file" + QChar(0) + "/x", LastLink::Followed, {}},
      {"empty", "", LastLink::Followed, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty expected path means the path is refused.
    EXPECT_EQ(SafeNames::ResolvedPath(c.path, c.last), c.resolved);
  }

  // A relative path starts at the working folder.
  QString const previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(base + "/dir"));
  // From base/dir, self leads to base/dir, ".." to base, then file, giving base/file.
  EXPECT_EQ(SafeNames::ResolvedPath("self/../file"), base + "/file");
  // The working folder is put back so that tests run after this one start where they expect.
  QDir::setCurrent(previous);
}
