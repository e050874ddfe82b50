#pragma once

#include <QByteArray>
#include <QVector>

// Cuts one received chunk into the texts that reach the scripts' "LuaRequest". A command
// ends at its NUL (the NUL is not part of it); a line end inside a command does not split
// it. Nothing is held back between chunks: text after the chunk's last NUL, or a chunk
// without NUL, is a text of its own. The text before the first NUL is always one, even
// when empty; further empty pieces (between two NULs, or after the last) are not.
class PlumoxCommandFramer
{
public:
  // Calls `take(start, length)` for each text, in order, without copying the chunk: a
  // chunk of many short commands costs no more memory than the chunk itself.
  template <class Take> static void ForEachCommand(QByteArray const& chunk, Take&& take)
  {
    int start = 0;
    for (;;) {
      int const end = chunk.indexOf('\0', start);
      int const stop = end < 0 ? chunk.size() : end;
      // The first piece always counts: a chunk that begins with its NUL is an empty command.
      if (start == 0 || stop > start)
        take(start, stop - start);
      if (end < 0)
        return;
      start = end + 1;
    }
  }

  static QVector<QByteArray> Commands(QByteArray const& chunk);
};
