/*
 * Checks, row by row, how PlumoxCommandFramer::Commands splits one received chunk into command
 * texts. NUL bytes end commands, text after the last NUL comes out at once, and line ends never
 * split. A leading NUL gives one empty text, while later empty pieces are dropped.
 */
#include "protocols/plumox_command_framer.h"

#include <QList>

#include <gtest/gtest.h>

namespace
{

TEST(PlumoxCommandFramer, EachNulEndedCommandOfAChunkIsOneText)
{
  struct Row {
    char const* name;
    QByteArray chunk;
    QList<QByteArray> expected;
  };
  Row const rows[] = {
      {"two commands", QByteArray("a\0b\0", 4), {"a", "b"}},
      {"no NUL: the whole chunk", "hello", {"hello"}},
      {"text after the last NUL goes at once", QByteArray("a\0{half", 7), {"a", "{half"}},
      {"a line end does not split",
       QByteArray("{SetLabel|line one\nline two}\0", 29),
       {"{SetLabel|line one\nline two}"}},
      {"a KYP line is one text with its line end", "VOL\r\nBAL4\n", {"VOL\r\nBAL4\n"}},
      {"a leading NUL is one empty text", QByteArray(1, '\0'), {""}},
      {"only the leading empty text counts", QByteArray("\0\0x\0\0", 5), {"", "x"}},
      {"empty pieces after the first are left out", QByteArray("a\0\0\0b\0\0", 7), {"a", "b"}},
  };
  for (Row const& row : rows) {
    // Names the failing row, since all rows run inside this one test.
    SCOPED_TRACE(row.name);
    QVector<QByteArray> const commands = PlumoxCommandFramer::Commands(row.chunk);
    EXPECT_EQ(QList<QByteArray>(commands.begin(), commands.end()), row.expected);
  }
}

} // namespace
