#pragma once

#include <QString>
#include <QtGlobal>

// One program's claim on what must not be shared by two programs at once: the installation
// (its uploads' working folder, its log links) and the private working folders under the
// system temporary folder (TMPDIR). A second program would otherwise empty them under the
// first one's archives and backups. Each claim is the lock of one file, held for as long
// as the object lives.
//
// The claim is an open-file-description write lock (fcntl F_OFD_SETLK) on byte 0 of the
// file. It belongs to this object's descriptor alone, so nothing else the program does with
// the file (a script reading it, say) can drop it, and the kernel drops it when the process
// ends, however it ends (a kill -9 included): there is never a stale lock to judge.
// Such a lock does not name its holder, so the holder also takes a classic POSIX lock on
// byte 1 (the two kinds conflict even within one process, hence another byte); a refused
// program asks the kernel who holds that one rather than trusting a pid written into a
// file. The POSIX lock goes when the holder closes any descriptor of the file: then only
// the name is lost, never the claim.
//
// A file that another user made is not taken as the program's own: whoever made it could
// hold the lock and keep every program out, or remove it and let two in.
class ProgramClaim
{
public:
  enum class Outcome {
    Taken,         // this program holds the claim
    HeldElsewhere, // another process holds it: HolderPid()
    Unavailable,   // no lock could be made (ErrorText()): whether another program runs is unknown
  };

  explicit ProgramClaim(QString const& lockFile);
  ~ProgramClaim();
  ProgramClaim(ProgramClaim const&) = delete;
  ProgramClaim& operator=(ProgramClaim const&) = delete;

  Outcome Take();
  // The process that held the claim when Take gave HeldElsewhere; 0 when the kernel could
  // not name it (the holder lost its name, or lives in another pid namespace).
  qint64 HolderPid() const { return m_holderPid; }
  // Why Take gave Unavailable, beginning with the lock file's path.
  QString ErrorText() const { return m_error; }
  QString LockFile() const { return m_lockFile; }

private:
  void Release();
  // The descriptor of the lock file when it is a plain file of this user; -1 with m_error.
  int OpenLockFile();

  QString const m_lockFile;
  int m_descriptor = -1;
  qint64 m_holderPid = 0;
  QString m_error;
};
