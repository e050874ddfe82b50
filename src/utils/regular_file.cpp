#include "utils/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile
{

namespace
{

Outcome Refusal(Failure failure, QString const& reason)
{
  return Outcome{failure, reason};
}

Outcome SystemError(int error)
{
  return Refusal(Failure::System, QString::fromLocal8Bit(std::strerror(error)));
}

Outcome LinkRefused()
{
  return Refusal(Failure::Link, QStringLiteral("is a link"));
}

Outcome TooLarge(qint64 size, qint64 limit)
{
  return Refusal(Failure::TooLarge, QStringLiteral("holds %1 bytes, more than %2").arg(size).arg(limit));
}

Outcome NotRegular()
{
  return Refusal(Failure::NotRegular, QStringLiteral("is not a regular file"));
}

// A first look at the name, so that a device is not even opened (opening some has effects
// of its own). What is opened afterwards is judged again on its descriptor.
Outcome Look(QByteArray const& name, Links links)
{
  struct stat status {
  };
  if ((links == Links::Refuse ? ::lstat(name.constData(), &status) : ::stat(name.constData(), &status)) != 0)
    return SystemError(errno);
  if (S_ISLNK(status.st_mode))
    return LinkRefused();
  if (!S_ISREG(status.st_mode))
    return NotRegular();
  return Outcome{};
}

} // namespace

Outcome Open(QString const& path, Links links, QFile& file, QIODevice::OpenMode mode)
{
  QByteArray const name = QFile::encodeName(path);
  Outcome const look = Look(name, links);
  if (!look.ok())
    return look;

  // Not blocking: a FIFO swapped in since the look opens at once instead of waiting for a
  // writer, and is refused below.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == Links::Refuse)
    flags |= O_NOFOLLOW;
  int const descriptor = ::open(name.constData(), flags);
  if (descriptor < 0) {
    int const error = errno;
    return links == Links::Refuse && error == ELOOP ? LinkRefused() : SystemError(error);
  }
  struct stat status {
  };
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return NotRegular();
  }
  int const statusFlags = ::fcntl(descriptor, F_GETFL);
  if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    int const error = errno;
    ::close(descriptor);
    return SystemError(error);
  }
  if (!file.open(descriptor, mode & (QIODevice::ReadOnly | QIODevice::Text), QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return Refusal(Failure::System, file.errorString());
  }
  return Outcome{};
}

Outcome Read(QString const& path, Links links, QByteArray& content, qint64 limit, QIODevice::OpenMode mode)
{
  QFile file;
  Outcome const opened = Open(path, links, file, mode);
  if (!opened.ok())
    return opened;
  if (limit < 0) {
    content = file.readAll();
    return Outcome{};
  }
  // The size first, so that a large file is not read at all; then block by block, should it
  // have grown meanwhile.
  if (file.size() > limit)
    return TooLarge(file.size(), limit);
  constexpr qint64 kBlock = 64 * 1024;
  QByteArray read;
  while (read.size() <= limit) {
    qint64 const left = limit - read.size(); // one byte more tells a file grown too large
    QByteArray const block = file.read(left >= kBlock ? kBlock : left + 1);
    if (block.isEmpty())
      break;
    read += block;
  }
  if (read.size() > limit)
    return TooLarge(qMax(file.size(), static_cast<qint64>(read.size())), limit);
  content = read;
  return Outcome{};
}

} // namespace RegularFile
