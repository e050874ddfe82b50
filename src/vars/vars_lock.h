#pragma once

// The recursive mutex of a variable. Every access path takes it, hooks and change signal
// included, and a command takes it once around all of its paths: taking it again on the
// thread that holds it costs a counter only (QRecursiveMutex pays two atomic operations
// for each lock and unlock, even then). The mutex beneath is the C library's, which
// ThreadSanitizer sees; QMutex locks inside Qt's own, uninstrumented, library, and the
// sanitizer would take every access that it guards for a race.

#include <QThread>

#include <atomic>
#include <mutex>

class VarsRecursiveLock
{
public:
  VarsRecursiveLock() = default;
  VarsRecursiveLock(VarsRecursiveLock const&) = delete;
  VarsRecursiveLock& operator=(VarsRecursiveLock const&) = delete;

  void lock()
  {
    Qt::HANDLE const self = QThread::currentThreadId();
    // Only this thread ever stores its own id here, so a relaxed read that finds it is
    // this thread's own earlier store: the lock is held already.
    if (m_owner.load(std::memory_order_relaxed) == self) {
      ++m_depth;
      return;
    }
    m_mutex.lock();
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
  }

  void unlock()
  {
    if (--m_depth > 0)
      return;
    m_owner.store(nullptr, std::memory_order_relaxed);
    m_mutex.unlock();
  }

private:
  std::mutex m_mutex;
  std::atomic<Qt::HANDLE> m_owner{nullptr};
  // Read and written by the holding thread only.
  int m_depth = 0;
};
