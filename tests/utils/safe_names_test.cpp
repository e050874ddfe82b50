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
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SafeNames::IsSafeBareName(c.name), c.safe);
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
