#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Rewrites files that hold saved state so that a full disk, an error or a kill never
// leaves a half-written file: the bytes go to a new file beside the target, are flushed to
// the disk, and only then is that file renamed over the target's name.
//
// The name is replaced, never written through: a symbolic link standing there (dangling or
// not) is replaced by the new file and its target is left alone, and a hard link to another
// file is replaced without touching that file. Our folders can hold what others laid there,
// and the program often runs as root.
namespace AtomicFile
{

enum class Outcome { Written, CannotOpen, CannotWrite };

// Which step failed, for callers whose messages tell "cannot create" from "cannot write";
// on any failure the previous file (if any) is left whole. `error`, when given, receives
// the reason of a failure: the step, the path and the system's error text.
// A regular file standing at the name gives the new file its permission bits; otherwise the
// new file has those of a plain creation (0666 less the umask).
Outcome WriteWithOutcome(QString const& path, QByteArray const& bytes, QString* error = nullptr);

// False when anything failed; the previous file (if any) is then left whole.
bool Write(QString const& path, QByteArray const& bytes, QString* error = nullptr);

// As Write, with the content made by `write` on the new file (false from it is a failure).
bool WriteWith(QString const& path, std::function<bool(QIODevice&)> const& write, QString* error = nullptr);

// Writes a new file beside `path` through `write` and renames it over `path`, so whatever
// stands under that name (a link, a hard link to another file) is replaced, never written
// through. The new file is created as a plain creation makes it (0666 less the umask).
// False when `write` or anything else failed; `path` is then untouched.
bool ReplaceWith(QString const& path, std::function<bool(QIODevice&)> const& write);

} // namespace AtomicFile
