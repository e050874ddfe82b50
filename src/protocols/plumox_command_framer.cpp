#include "protocols/plumox_command_framer.h"

QVector<QByteArray> PlumoxCommandFramer::Commands(QByteArray const& chunk)
{
  QVector<QByteArray> commands;
  int start = 0;
  for (;;) {
    int const end = chunk.indexOf('\0', start);
    int const stop = end < 0 ? chunk.size() : end;
    // The first piece always counts: a chunk that begins with its NUL is an empty command.
    if (start == 0 || stop > start)
      commands.append(chunk.mid(start, stop - start));
    if (end < 0)
      break;
    start = end + 1;
  }
  return commands;
}
