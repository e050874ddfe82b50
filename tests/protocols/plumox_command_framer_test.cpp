#include "protocols/plumox_command_framer.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace
{

QStringList Texts(QVector<PlumoxCommandFramer::Command> const& commands)
{
  QStringList texts;
  for (auto const& command : commands)
    texts.append(QString::fromUtf8(command.text) + (command.isKypLine ? "<kyp>" : ""));
  return texts;
}

TEST(PlumoxCommandFramer, CommandsEndAtNulOrAtALineEnd)
{
  struct Row {
    char const* name;
    QList<QByteArray> chunks;
    QStringList expected;
    char const* pending;
  };
  Row const rows[] = {
      {"two in one chunk", {QByteArray("a\0b\0", 4)}, {"a", "b"}, ""},
      {"split over chunks", {"ab", QByteArray("c\0", 2)}, {"abc"}, ""},
      {"KYP line keeps its line end", {"VOL\r\nBAL"}, {"VOL\r\n<kyp>"}, "BAL"},
      {"NUL first wins", {QByteArray("x\0y\n", 4)}, {"x", "y\n<kyp>"}, ""},
      {"lone NUL is an empty command", {QByteArray(1, '\0')}, {""}, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    PlumoxCommandFramer framer;
    QVector<PlumoxCommandFramer::Command> commands;
    for (QByteArray const& chunk : row.chunks)
      EXPECT_TRUE(framer.Feed(chunk, &commands));
    EXPECT_EQ(Texts(commands), row.expected);
    EXPECT_EQ(framer.Pending(), row.pending);
  }
}

TEST(PlumoxCommandFramer, PendingTextIsBounded)
{
  PlumoxCommandFramer framer;
  QVector<PlumoxCommandFramer::Command> commands;
  EXPECT_TRUE(framer.Feed(QByteArray(1025, 'x'), &commands));
  EXPECT_FALSE(framer.Feed("x", &commands));
  EXPECT_TRUE(framer.Pending().isEmpty());
  // Complete commands of the same chunk still count; only the unfinished rest is dropped.
  EXPECT_FALSE(framer.Feed(QByteArray("ok\0", 3) + QByteArray(1026, 'y'), &commands));
  EXPECT_EQ(Texts(commands), QStringList({"ok"}));
}

} // namespace
