// A variable's recursive lock across threads: a caller that holds it around several
// accesses (as a command does) keeps every other thread out until its last unlock, even
// though each access takes the lock again inside.

#include "vars/var_sources.h"
#include "vars/vars_kinds.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace
{
TEST(VarsLock, HolderKeepsOtherThreadsOutUntilItsLastUnlock)
{
  CLASS_VARS_WORD var(1, 1, "16", "G", "W", 0, "Item", quint16(0), quint16(60000), quint16(0), true, nullptr, nullptr,
                      "W", "W", 1, 1, "CAT", nullptr, nullptr, nullptr, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  // The other thread writes values from 30000 up, ours stay below 1000.
  std::unique_ptr<QThread> writer(QThread::create([&]() {
    while (!stop.load()) {
      var.LinearSet(SRC_INIT_REF, 30000 + written.fetch_add(1) % 1000, 0, QString());
    }
  }));
  writer->start();

  int mismatches = 0;
  int othersSeen = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; timer.elapsed() < 3000 && (i < 20000 || othersSeen == 0 || written.load() < 1000); ++i) {
    if (var.LinearGetValue(SRC_INIT_REF, 0, QString()).toInt() >= 30000)
      ++othersSeen;
    std::lock_guard<VarsRecursiveLock> hold(*var.AccessLock());
    std::lock_guard<VarsRecursiveLock> again(*var.AccessLock());
    var.LinearSet(SRC_INIT_REF, i % 1000, 0, QString());
    QThread::yieldCurrentThread();
    if (var.LinearGetValue(SRC_INIT_REF, 0, QString()).toInt() != i % 1000)
      ++mismatches;
  }
  stop.store(true);
  writer->wait();

  // The other thread did get in between our holds, never within one.
  EXPECT_GT(othersSeen, 0);
  EXPECT_EQ(mismatches, 0);
}
} // namespace
