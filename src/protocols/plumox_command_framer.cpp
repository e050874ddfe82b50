/*
 * Copies out each text the framer finds in a chunk, in chunk order.
 */
#include "protocols/plumox_command_framer.h"

QVector<QByteArray> PlumoxCommandFramer::Commands(QByteArray const& chunk)
{
  QVector<QByteArray> commands;
  ForEachCommand(chunk, [&](int start, int length) { commands.append(chunk.mid(start, length)); });
  return commands;
}
