#include "traces/trace_files.h"

#include "utils/utils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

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

// Leaves the file that was opened to its other name: the name is removed only while it still
// holds that very file (nothing swapped in since), and a fresh file is made under it.
int StartAnew(QByteArray const& name, struct stat const& opened)
{
  struct stat standing {
  };
  if (::lstat(name.constData(), &standing) != 0 || standing.st_dev != opened.st_dev ||
      standing.st_ino != opened.st_ino) {
    errno = EPERM;
    return -1;
  }
  if (::unlink(name.constData()) != 0)
    return -1;
  return ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

} // namespace

bool OpenForAppend(QString const& path, QFile& file, bool* startedAnew)
{
  if (startedAnew != nullptr)
    *startedAnew = false;
  QByteArray const name = QFile::encodeName(path);
  int descriptor = OpenDescriptor(name);
  if (descriptor < 0)
    return false;
  struct stat opened {
  };
  bool const statted = ::fstat(descriptor, &opened) == 0;
  // A second name of the file (a backup's hard link) keeps the lines so far; writing on would
  // write through it.
  bool const anew = statted && S_ISREG(opened.st_mode) && opened.st_nlink > 1;
  if (anew) {
    ::close(descriptor);
    descriptor = StartAnew(name, opened);
    if (descriptor < 0)
      return false;
  }
  // Only a regular file of one name is ours.
  bool const ours =
      (anew ? ::fstat(descriptor, &opened) == 0 : statted) && S_ISREG(opened.st_mode) && opened.st_nlink == 1;
  if (!ours) {
    ::close(descriptor);
    errno = EPERM;
    return false;
  }
  if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return false;
  }
  if (startedAnew != nullptr)
    *startedAnew = anew;
  return true;
}

QString StartedAnewText()
{
  return QStringLiteral("The earlier log file of this name had another link: it was left to that link, with its "
                        "lines, and this file was started anew.");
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

bool WriteFirstLines(QString const& errorPath, QString const& infoPath, QString const& line,
                     QString const& startedAnewLine, bool reportFailure)
{
  QFile errorFile;
  QFile infoFile;
  bool errorAnew = false;
  bool infoAnew = false;
  if (!OpenForAppend(errorPath, errorFile, &errorAnew)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", errorPath);
    return false;
  }
  if (!OpenForAppend(infoPath, infoFile, &infoAnew)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", infoPath);
    return false;
  }
  QByteArray const bytes = line.toUtf8();
  QByteArray const notice = startedAnewLine.toUtf8();
  for (auto const& [file, path, anew] :
       {std::tuple{&errorFile, errorPath, errorAnew}, std::tuple{&infoFile, infoPath, infoAnew}}) {
    if (!WriteLine(*file, bytes) || (anew && !WriteLine(*file, notice))) {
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
