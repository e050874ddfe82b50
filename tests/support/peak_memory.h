#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The most memory this process has held so far (VmHWM), in KiB; -1 when unknown.
inline qint64 PeakMemoryKb()
{
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (QByteArray const& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}
