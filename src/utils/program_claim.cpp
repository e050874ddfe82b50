#include "utils/program_claim.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Byte 0 carries the claim, byte 1 the holder's name (see the class comment).
constexpr off_t kClaimByte = 0;
constexpr off_t kNameByte = 1;
// A refused program waits this long, at most, for the holder to name itself: the holder
// takes its name just after its claim.
constexpr int kNamingAttempts = 50;
constexpr unsigned long kNamingPauseMs = 10;

struct flock WriteLockOfByte(off_t byte)
{
  struct flock lock;
  std::memset(&lock, 0, sizeof lock); // l_pid must be 0 for an open-file-description lock
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

QString ErrnoText(int error)
{
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ProgramClaim::ProgramClaim(QString const& lockFile) : m_lockFile(lockFile) {}

ProgramClaim::~ProgramClaim()
{
  Release();
}

void ProgramClaim::Release()
{
  if (m_descriptor >= 0)
    ::close(m_descriptor);
  m_descriptor = -1;
}

int ProgramClaim::OpenLockFile()
{
  if (m_lockFile.isEmpty()) {
    m_error = QStringLiteral("no folder to hold the lock file");
    return -1;
  }
  int const descriptor =
      ::open(QFile::encodeName(m_lockFile).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    m_error = m_lockFile + ": " + ErrnoText(errno);
    return -1;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    m_error = m_lockFile + ": not a plain file";
  else if (status.st_uid != ::geteuid())
    m_error = m_lockFile + QStringLiteral(": made by another user (uid %1)").arg(status.st_uid);
  else
    return descriptor;
  ::close(descriptor);
  return -1;
}

ProgramClaim::Outcome ProgramClaim::Take()
{
  Release();
  m_holderPid = 0;
  m_error.clear();
  m_descriptor = OpenLockFile();
  if (m_descriptor < 0)
    return Outcome::Unavailable;
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    struct flock claim = WriteLockOfByte(kClaimByte);
    if (::fcntl(m_descriptor, F_OFD_SETLK, &claim) == 0) {
      // Without its name the claim holds all the same.
      struct flock name = WriteLockOfByte(kNameByte);
      ::fcntl(m_descriptor, F_SETLK, &name);
      return Outcome::Taken;
    }
    int const refusal = errno;
    if (refusal != EACCES && refusal != EAGAIN) {
      m_error = m_lockFile + ": " + ErrnoText(refusal);
      Release();
      return Outcome::Unavailable;
    }
    struct flock holder = WriteLockOfByte(kNameByte);
    if (::fcntl(m_descriptor, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
      m_holderPid = qMax<qint64>(holder.l_pid, 0);
      Release();
      return Outcome::HeldElsewhere;
    }
    // The holder has not named itself yet, or has lost its name, or has just ended (then
    // the claim is free at the next attempt).
    QThread::msleep(kNamingPauseMs);
  }
  Release();
  return Outcome::HeldElsewhere;
}
