#include "traces/trace_files.h"

#include "utils/utils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace TraceFiles
{

namespace
{

void PrintPathMessage(char const* format, QString const& path)
{
  std::fprintf(stderr, format, path.toUtf8().constData());
}

bool WriteLine(QFile& file, QByteArray const& line)
{
  // Flushed here so that a full disk shows now rather than at close.
  qint64 const written = file.write(line);
  return written > 0 && written == line.size() && file.flush();
}

// A descriptor appending to the name: an existing entry is opened only when it is no
// symbolic link (O_NOFOLLOW), a missing one is made afresh (O_EXCL). O_NONBLOCK keeps a
// pipe laid at the name from holding the trace thread; it is refused just after.
int OpenDescriptor(QByteArray const& name)
{
  for (int attempt = 0; attempt < 3; ++attempt) {
    int const descriptor = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0 || errno != ENOENT)
      return descriptor;
    int const created =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (created >= 0 || errno != EEXIST)
      return created;
    // Made by someone else meanwhile: looked at again.
  }
  return -1;
}

} // namespace

bool OpenForAppend(QString const& path, QFile& file)
{
  int const descriptor = OpenDescriptor(QFile::encodeName(path));
  if (descriptor < 0)
    return false;
  struct stat opened {
  };
  // A second name of the file would be written through: only a file of one name is ours.
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
    ::close(descriptor);
    errno = EPERM;
    return false;
  }
  if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return false;
  }
  return true;
}

quint32 NextRunNumber(QString const& folder)
{
  quint32 next = 0;
  QStringList const names = QDir(folder).entryList({QStringLiteral("*.log*")}, QDir::Files | QDir::NoDotAndDotDot);
  for (QString const& name : names) {
    QStringList const pieces = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
      continue;
    bool isNumber = false;
    quint32 const run = pieces.first().toUInt(&isNumber, 10);
    if (isNumber && run + 1 > next)
      next = run + 1;
  }
  return next;
}

bool WriteFirstLines(QString const& errorPath, QString const& infoPath, QString const& line, bool reportFailure)
{
  QFile errorFile;
  QFile infoFile;
  if (!OpenForAppend(errorPath, errorFile)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", errorPath);
    return false;
  }
  if (!OpenForAppend(infoPath, infoFile)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", infoPath);
    return false;
  }
  QByteArray const bytes = line.toUtf8();
  for (auto const& [file, path] : {std::pair{&errorFile, errorPath}, {&infoFile, infoPath}}) {
    if (!WriteLine(*file, bytes)) {
      if (reportFailure)
        PrintPathMessage("Can't write file %s for trace\n", path);
      return false;
    }
  }
  return true;
}

void RelinkCurrent(QString const& folder, QString const& errorPath, QString const& infoPath)
{
  CLASS_UTILS::ReplaceSymbolicLink(errorPath, folder + QStringLiteral("/CURRENT_ERROR.log"));
  CLASS_UTILS::ReplaceSymbolicLink(infoPath, folder + QStringLiteral("/CURRENT_INFO.log"));
}

} // namespace TraceFiles
