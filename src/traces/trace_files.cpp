#include "traces/trace_files.h"

#include "utils/utils.h"

#include <QDir>
#include <QFile>

#include <cstdio>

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

} // namespace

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
  QFile errorFile(errorPath);
  QFile infoFile(infoPath);
  QIODevice::OpenMode const mode = QIODevice::WriteOnly | QIODevice::Append;
  if (!errorFile.open(mode)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", errorPath);
    return false;
  }
  if (!infoFile.open(mode)) {
    if (reportFailure)
      PrintPathMessage("Can't open file %s for trace\n", infoPath);
    return false;
  }
  QByteArray const bytes = line.toUtf8();
  for (QFile* file : {&errorFile, &infoFile}) {
    if (!WriteLine(*file, bytes)) {
      if (reportFailure)
        PrintPathMessage("Can't write file %s for trace\n", file->fileName());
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
