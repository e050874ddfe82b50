#include "utils/atomic_file.h"

#include <QSaveFile>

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

} // namespace AtomicFile
