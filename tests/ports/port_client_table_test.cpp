#include "ports/port_client_table.h"

#include <gtest/gtest.h>

namespace
{

QQueue<QByteArray> Queue(std::initializer_list<char const*> chunks)
{
  QQueue<QByteArray> queue;
  for (char const* chunk : chunks)
    queue.enqueue(chunk);
  return queue;
}

QByteArray Joined(QQueue<QByteArray> const& queue)
{
  QByteArray all;
  for (QByteArray const& chunk : queue)
    all += chunk;
  return all;
}

// Reading n bytes and then consuming n bytes removes exactly what was read.
TEST(PortChunkQueue, ConsumeRemovesExactlyWhatReadCopied)
{
  struct Case {
    char const* name;
    int size;
    char const* read;
    char const* left;
    int chunksLeft;
  };
  Case const cases[] = {
      {"negative takes all", -1, "abcde", "", 0},    {"zero takes nothing", 0, "", "abcde", 2},
      {"inside the first chunk", 2, "ab", "cde", 2}, {"exactly the first chunk", 3, "abc", "de", 1},
      {"into the second chunk", 4, "abcd", "e", 1},  {"exactly everything", 5, "abcde", "", 0},
      {"more than everything", 50, "abcde", "", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    QQueue<QByteArray> queue = Queue({"abc", "de"});
    QByteArray read = ">";
    PortChunkQueue::Read(queue, c.size, &read);
    EXPECT_EQ(read, QByteArray(">") + c.read); // appended, nothing replaced
    PortChunkQueue::Consume(queue, c.size);
    EXPECT_EQ(Joined(queue), c.left);
    EXPECT_EQ(queue.size(), c.chunksLeft);
  }
}

TEST(PortChunkQueue, ThreeAndFiveByteChunksReadAndConsumedByFour)
{
  QQueue<QByteArray> queue = Queue({"abc", "12345"});
  QByteArray read;
  PortChunkQueue::Read(queue, 4, &read);
  EXPECT_EQ(read, "abc1");
  PortChunkQueue::Consume(queue, 4);
  ASSERT_EQ(queue.size(), 1);
  EXPECT_EQ(queue.head(), "2345");
}

} // namespace
