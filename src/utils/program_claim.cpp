#include "utils/working_folders_lock.h"

#include "utils/install_paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct flock WholeFileWriteLock()
{
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0; // to the end of the file, whatever its size
  return lock;
}

QString ErrnoText(int error)
{
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

WorkingFoldersLock::~WorkingFoldersLock()
{
  Release();
}

void WorkingFoldersLock::Release()
{
  if (m_descriptor >= 0)
    ::close(m_descriptor);
  m_descriptor = -1;
}

WorkingFoldersLock::Outcome WorkingFoldersLock::Take()
{
  Release();
  m_holderPid = 0;
  m_error.clear();
  QString const path = InstallPaths::WorkingFoldersLockFile();
  m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_descriptor < 0) {
    m_error = path + ": " + ErrnoText(errno);
    return Outcome::Unavailable;
  }
  struct stat status;
  if (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    m_error = path + ": not a plain file";
    Release();
    return Outcome::Unavailable;
  }
  // The holder may end between a refused lock and the question who holds it; then the
  // lock is free and is asked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct flock lock = WholeFileWriteLock();
    if (::fcntl(m_descriptor, F_SETLK, &lock) == 0)
      return Outcome::Taken;
    int const refusal = errno;
    if (refusal != EACCES && refusal != EAGAIN) {
      m_error = path + ": " + ErrnoText(refusal);
      Release();
      return Outcome::Unavailable;
    }
    struct flock holder = WholeFileWriteLock();
    if (::fcntl(m_descriptor, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
      m_holderPid = holder.l_pid;
      Release();
      return Outcome::HeldElsewhere;
    }
  }
  Release();
  return Outcome::HeldElsewhere;
}
