#pragma once

#include <QString>
#include <QtGlobal>

// Claims the private working folders under the system temporary folder (TMPDIR) for one
// program. Two programs started with the same TMPDIR would otherwise share them, and the
// second one's start-up clean-up would empty them under the first one's archives.
//
// The claim is a POSIX write lock (fcntl) on InstallPaths::WorkingFoldersLockFile(), held
// for as long as the object lives. The kernel drops it when the process ends, however it
// ends (a kill -9 included), so there is never a stale lock to judge; and the kernel names
// the holder, so a refused program need not trust a pid written into a file. Such a lock is
// per process: it is dropped when the process closes any descriptor of that file, and
// nothing else in the program opens it.
class WorkingFoldersLock
{
public:
  enum class Outcome {
    Taken,         // this program owns the working folders
    HeldElsewhere, // another process holds the lock: HolderPid()
    Unavailable,   // no lock could be made (ErrorText()): whether another program runs is unknown
  };

  WorkingFoldersLock() = default;
  ~WorkingFoldersLock();
  WorkingFoldersLock(WorkingFoldersLock const&) = delete;
  WorkingFoldersLock& operator=(WorkingFoldersLock const&) = delete;

  Outcome Take();
  // The process that held the lock when Take gave HeldElsewhere; 0 when the kernel could
  // not name it (a process of another pid namespace).
  qint64 HolderPid() const { return m_holderPid; }
  // Why Take gave Unavailable.
  QString ErrorText() const { return m_error; }

private:
  void Release();

  int m_descriptor = -1;
  qint64 m_holderPid = 0;
  QString m_error;
};
