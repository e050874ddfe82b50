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
  static QVector<QByteArray> Commands(QByteArray const& chunk);
};
