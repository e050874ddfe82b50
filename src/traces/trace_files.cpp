#include "traces/trace_files.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <stdio.h>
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

// Replaces the link in one step: a fresh link under a hidden name is renamed over the old
// one, so readers never see the link missing.
void ReplaceLink(QString const& target, QString const& link, QString const& hiddenName)
{
  QByteArray const temporary = QFile::encodeName(hiddenName);
  ::unlink(temporary.constData());
  if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0)
    return;
  if (::rename(temporary.constData(), QFile::encodeName(link).constData()) != 0)
    ::unlink(temporary.constData());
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
  ReplaceLink(errorPath, folder + QStringLiteral("/CURRENT_ERROR.log"),
              folder + QStringLiteral("/.CURRENT_ERROR.log.new"));
  ReplaceLink(infoPath, folder + QStringLiteral("/CURRENT_INFO.log"),
              folder + QStringLiteral("/.CURRENT_INFO.log.new"));
}

} // namespace TraceFiles
