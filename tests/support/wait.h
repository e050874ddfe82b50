#pragma once

// Waiting in tests: every wait is bounded and runs the event loop, deferred deletions
// included, so sockets and script instances behave as they do in the program.

#include <QDeadlineTimer>
#include <QTest>

// Runs the event loop until the condition holds or the time is up; true when it held.
template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 5000)
{
  QDeadlineTimer const deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(2);
  }
  return true;
}

// Lets the event loop run for a while, to show that something does not happen.
inline void Settle(int ms = 150)
{
  QTest::qWait(ms);
}
