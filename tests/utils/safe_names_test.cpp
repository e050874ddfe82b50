#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SafeNames, BareNames)
{
  struct Case {
    char const* label;
    QString name;
    bool safe;
  };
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
  ASSERT_TRUE(QFile::link("/", base + "/escape"));

  EXPECT_TRUE(SafeNames::IsPathInside(base, base));
  EXPECT_TRUE(SafeNames::IsPathInside(base + "/sub/file", base));
  EXPECT_TRUE(SafeNames::IsPathInside(base + "/missing/deeper", base));
  EXPECT_FALSE(SafeNames::IsPathInside(base + "/../other", base));
  EXPECT_FALSE(SafeNames::IsPathInside(base + "x", base));
  EXPECT_FALSE(SafeNames::IsPathInside(base + "/escape/etc", base));
  EXPECT_FALSE(SafeNames::IsPathInside("", base));
}
