#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// The one way the program opens a file of its folders for reading. Only a regular file is
// ever opened: a FIFO opened for reading waits for a writer and would hold the event loop,
// and a device or a socket is no data of ours. Whatever stands at the name is judged again
// on the open descriptor, so nothing swapped in after a first look is read either.
namespace RegularFile
{

// What a link standing at the file's own name leads to. The installation may link its
// files into place; a session's files are its own, and a link there would bring the bytes
// of any other file into the session (and out with its next download).
enum class Links {
  Follow, // the link's target is judged and read
  Refuse, // a link is not opened at all
};

enum class Failure {
  None,
  Link,       // a link stands at the name and links are refused
  NotRegular, // a FIFO, a device, a socket or a folder
  TooLarge,   // larger than the caller's bound (Read only)
  System,     // the system refused (a missing file, no permission...)
};

struct Outcome {
  Failure failure = Failure::None;
  // Why the file was not opened, to follow its name in a trace: "is a link", "is not a
  // regular file", "holds <size> bytes, more than <limit>", or the system's error text.
  QString reason;

  bool ok() const { return failure == Failure::None; }
  // Refused for what stands at the name (a link, no regular file, one beyond the bound),
  // rather than because the system could not open it.
  bool refused() const
  {
    return failure == Failure::Link || failure == Failure::NotRegular || failure == Failure::TooLarge;
  }
};

// Opens the path into `file` (not open yet) with `mode`, which must be ReadOnly, possibly
// with Text. The descriptor is the file's own: closing `file` closes it. (A QFile opened
// on a descriptor has no file name.)
Outcome Open(QString const& path, Links links, QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The file's whole content. With `limit` zero or more, a file holding more bytes than that
// is refused without being read. `mode` as for Open (Text drops the carriage returns).
Outcome Read(QString const& path, Links links, QByteArray& content, qint64 limit = -1,
             QIODevice::OpenMode mode = QIODevice::ReadOnly);

} // namespace RegularFile
