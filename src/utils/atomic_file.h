#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Rewrites files that hold saved state so that a full disk, an error or a kill never
// leaves a half-written file: the bytes go to a temporary file beside the target, their
// count is checked, and only then is the temporary renamed over the target.
namespace AtomicFile
{

enum class Outcome { Written, CannotOpen, CannotWrite };

// Which step failed, for callers whose messages tell "cannot create" from "cannot write";
// on any failure the previous file (if any) is left whole.
Outcome WriteWithOutcome(QString const& path, QByteArray const& bytes);

// False when anything failed; the previous file (if any) is then left whole.
bool Write(QString const& path, QByteArray const& bytes);

// Writes a new file beside `path` through `write` and renames it over `path`, so whatever
// stands under that name (a link, a hard link to another file) is replaced, never written
// through. The new file is created as a plain creation makes it (0666 less the umask).
// False when `write` or anything else failed; `path` is then untouched.
bool ReplaceWith(QString const& path, std::function<bool(QIODevice&)> const& write);

} // namespace AtomicFile
