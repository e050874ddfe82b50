#include "utils/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile
{

Outcome WriteWithOutcome(QString const& path, QByteArray const& bytes)
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return Outcome::CannotOpen;
  // Qt 5's commit() renames the file even when flushing its buffer failed, so a small
  // write on a full disk would replace the old file with a cut-off one: flush first.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.cancelWriting();
    return Outcome::CannotWrite;
  }
  return file.commit() ? Outcome::Written : Outcome::CannotWrite;
}

bool Write(QString const& path, QByteArray const& bytes)
{
  return WriteWithOutcome(path, bytes) == Outcome::Written;
}

namespace
{

// Creates a new file of a free hidden name in `folder` and returns its descriptor (-1 when
// none could be made) and its path.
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

} // namespace

bool ReplaceWith(QString const& path, std::function<bool(QIODevice&)> const& write)
{
  QFileInfo const destination(path);
  QString created;
  int const descriptor = CreateBeside(destination.path(), destination.fileName(), created);
  if (descriptor < 0)
    return false;
  QFile file;
  bool done = file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (!done)
    ::close(descriptor);
  done = done && write(file) && file.flush() && ::fsync(descriptor) == 0;
  file.close();
  done = done && ::rename(QFile::encodeName(created).constData(), QFile::encodeName(path).constData()) == 0;
  if (!done)
    ::unlink(QFile::encodeName(created).constData());
  return done;
}

} // namespace AtomicFile
