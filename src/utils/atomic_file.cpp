#include "utils/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile
{

namespace
{

enum class Permissions { OfTheReplacedFile, OfAPlainCreation };

void SetError(QString* error, QString const& text)
{
  if (error != nullptr)
    *error = text;
}

// The system's text for the current errno, taken before anything else can change it.
QString SystemError()
{
  return qt_error_string(errno);
}

// Creates a new file of a free hidden name in `folder` and returns its descriptor (-1 when
// none could be made, errno telling why) and its path. O_EXCL never opens what stands
// there already, a link included.
int CreateBeside(QString const& folder, QString const& name, QString& created)
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    created =
        QStringLiteral("%1/.%2.%3").arg(folder, name).arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
    int const descriptor =
        ::open(QFile::encodeName(created).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST)
      return descriptor;
  }
  return -1;
}

// Writes the content into the new file; false with the reason (the system's error text).
using Filler = std::function<bool(int descriptor, QString& reason)>;

// The bytes straight to the descriptor, so that a failure keeps the system's own reason.
bool FillWithBytes(int descriptor, QByteArray const& bytes, QString& reason)
{
  char const* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    ssize_t const written = ::write(descriptor, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      reason = written < 0 ? SystemError() : QStringLiteral("nothing was written");
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// The content made by a writer on a QFile over the descriptor (which stays ours to close).
bool FillThroughDevice(int descriptor, std::function<bool(QIODevice&)> const& write, QString& reason)
{
  QFile file;
  bool filled = file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
  filled = filled && write(file) && file.flush();
  if (!filled) {
    // Qt reports no error for a write cut short; the content was not written whole then.
    reason = file.error() != QFileDevice::NoError && !file.errorString().isEmpty()
                 ? file.errorString()
                 : QStringLiteral("the content was not written whole");
  }
  file.close();
  return filled;
}

Outcome Replace(QString const& path, Filler const& fill, Permissions permissions, QString* error)
{
  QFileInfo const destination(path);
  QByteArray const target = QFile::encodeName(path);
  // The name itself is looked at (lstat): the mode of a link's target is not ours to copy.
  struct stat replaced {
  };
  bool const keepMode = permissions == Permissions::OfTheReplacedFile && ::lstat(target.constData(), &replaced) == 0 &&
                        S_ISREG(replaced.st_mode);

  QString created;
  int const descriptor = CreateBeside(destination.path(), destination.fileName(), created);
  if (descriptor < 0) {
    SetError(error, "cannot create a new file beside " + path + ": " + SystemError());
    return Outcome::CannotOpen;
  }
  QByteArray const createdName = QFile::encodeName(created);
  // A failed chmod leaves the mode of a plain creation, as a rewrite has always done.
  if (keepMode)
    ::fchmod(descriptor, replaced.st_mode & 0777);

  QString failure;
  QString reason;
  if (!fill(descriptor, reason))
    failure = "cannot write " + path + ": " + reason;
  else if (::fsync(descriptor) != 0) // some file systems only see a full disk here
    failure = "cannot write " + path + ": " + SystemError();
  ::close(descriptor);
  // rename(2) replaces the name in its folder; it never follows a link standing there.
  if (failure.isEmpty() && ::rename(createdName.constData(), target.constData()) != 0)
    failure = "cannot put the new file in place of " + path + ": " + SystemError();
  if (failure.isEmpty())
    return Outcome::Written;
  ::unlink(createdName.constData());
  SetError(error, failure);
  return Outcome::CannotWrite;
}

} // namespace

Outcome WriteWithOutcome(QString const& path, QByteArray const& bytes, QString* error)
{
  return Replace(
      path, [&bytes](int descriptor, QString& reason) { return FillWithBytes(descriptor, bytes, reason); },
      Permissions::OfTheReplacedFile, error);
}

bool Write(QString const& path, QByteArray const& bytes, QString* error)
{
  return WriteWithOutcome(path, bytes, error) == Outcome::Written;
}

bool WriteWith(QString const& path, std::function<bool(QIODevice&)> const& write, QString* error)
{
  return Replace(
             path, [&write](int descriptor, QString& reason) { return FillThroughDevice(descriptor, write, reason); },
             Permissions::OfTheReplacedFile, error) == Outcome::Written;
}

bool ReplaceWith(QString const& path, std::function<bool(QIODevice&)> const& write)
{
  return Replace(
             path, [&write](int descriptor, QString& reason) { return FillThroughDevice(descriptor, write, reason); },
             Permissions::OfAPlainCreation, nullptr) == Outcome::Written;
}

} // namespace AtomicFile
