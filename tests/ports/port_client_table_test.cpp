#include "ports/port_client_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// A write to a client that has gone reports its disconnection at once, from inside the
// walk over every client; the walk must survive the table changing under it.
TEST(PortClientTable, ForEachSurvivesConnectionsLeavingDuringTheWalk)
{
  std::vector<std::unique_ptr<QObject>> objects;
  PortClientTable<QObject> table(false);
  for (int i = 0; i < 40; ++i) {
    objects.push_back(std::make_unique<QObject>());
    table.Add(objects.back().get(), QString::number(i));
  }
  QList<QObject*> visited;
  table.ForEach([&](QObject* connection) {
    visited.append(connection);
    // Each visit makes the visited one and the next two leave, as a chain of failed
    // writes would.
    int const at =
        int(std::find_if(objects.begin(), objects.end(), [&](auto const& o) { return o.get() == connection; }) -
            objects.begin());
    for (int j = at; j < at + 3 && j < int(objects.size()); ++j)
      table.Remove(objects[size_t(j)].get());
  });
  EXPECT_TRUE(table.Connections().isEmpty());
  EXPECT_TRUE(table.Identifiers().isEmpty());
  // Nobody is visited after leaving, and nobody twice.
  for (QObject* connection : visited)
    EXPECT_EQ(visited.count(connection), 1);
  EXPECT_LT(visited.size(), 40);
}

} // namespace
