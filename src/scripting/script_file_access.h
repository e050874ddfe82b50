#pragma once

// Where the scripts' file functions may act, and how large an image they may decode. Paths
// reach these functions from device variables that any protocol client can write, so every
// path is judged here first, by one rule:
// - a path is resolved as the system resolves it (links followed one component at a time,
//   ".." applied to the folder reached); a path holding a NUL, a loop of links or "." or ".."
//   after a missing component is refused;
// - a file read (copied, digested, sized, decoded, imported) and a folder listed lie inside
//   one of the device places: the partition folder, the device web root or the system
//   temporary folder;
// - a file written or deleted lies inside the same places, but never inside the installation
//   folder, the program's own folder (executable, settings, descriptions, scripts), the
//   updater's work folder (whose program an update runs as root), a folder the program
//   manages (sessions, uploads, downloads, update packages, its private working folders) or
//   its lock file;
// - in the temporary folder, which every user shares, nothing another user owns is read or
//   written (outside the partition folder and the web root, which may lie there);
// and the function then acts on the resolved path it judged, never on the text it was given.

#include <QString>

class QImage;
class QImageReader;
class QSize;

namespace ScriptFileAccess
{

// A path judged for a file function: the refusal's trace, or the resolved paths to act on.
struct JudgedPath {
  // Empty when the path may be used; otherwise the trace, which names the path as given:
  // Cannot read "<path>": outside the device folders. (or Cannot write ..., with the reason).
  QString refusal;
  // Every link followed: what a read opens and an image save writes (the file a link at
  // the name leads to, by replacing that file's own name).
  QString target;
  // A link in the last component kept: what a copy replaces and a deletion removes.
  QString name;
  bool IsRefused() const { return !refusal.isEmpty(); }
};

// A file to read or a folder to list.
JudgedPath JudgeRead(QString const& path);
// A file to write or delete. A link under the path's name is judged both as itself, where it
// stands, and as its target.
JudgedPath JudgeWrite(QString const& path);

// Empty when `path` holds no NUL; otherwise the refusal's trace. The system would take the
// path only up to the NUL, which is not the path that was judged.
QString NulRefusal(QString const& path);

// True when `path` names a regular file (after links). Every file is tested with this before
// it is opened: a FIFO would block the opening thread until a writer comes, and a device such
// as /dev/zero never ends.
bool IsRegularFile(QString const& path);

// Copies the resolved `source` over the resolved `destination`: a new file made beside the
// destination is renamed over it, so an existing destination is replaced (never written
// through), and a missing or unreadable source or a failed copy loses nothing.
bool CopyOver(QString const& source, QString const& destination);

// The largest image the file functions decode or produce: 8192 pixels a side and 8192 x 4096
// pixels in all (128 MiB in memory at 32 bits a pixel). The largest device frame, 4096 x 2160,
// is about a quarter of it.
inline constexpr int kMaxImageSide = 8192;
inline constexpr qint64 kMaxImagePixels = qint64(8192) * 4096;
bool IsWithinImageBound(QSize const& size);
// The trace of an image `name` refused for its size.
QString ImageTooLarge(QString const& name, QSize const& size);

// Decodes the image of `reader` once its header says the picture is within the bound, so a
// huge picture is never allocated. A null image when the reader finds no image size (nothing
// it knows as an image) or the size is beyond the bound; the second case also sets `refusal`
// to the trace naming the image `name`.
QImage ReadBoundedImage(QImageReader& reader, QString const& name, QString& refusal);

} // namespace ScriptFileAccess
