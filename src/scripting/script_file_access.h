#pragma once

// Where the scripts' file functions may act, and how large an image they may decode. Paths
// reach these functions from device variables that any protocol client can write, so every
// path is checked here first, by one rule:
// - a file read (copied, digested, sized, decoded, imported) and a folder listed lie inside
//   one of the device places: the partition folder, the device web root or the system
//   temporary folder;
// - a file written or deleted lies inside the same places, but never inside the installation
//   folder or the program's own folder (executable, settings, descriptions, scripts).
// Links are resolved before the test, and every link of a path's chain is tested, so a link
// inside a place (even one whose target does not exist yet) cannot lead out of it.

#include <QString>

class QImage;
class QImageReader;
class QSize;

namespace ScriptFileAccess
{

// Empty when a file function may read the file (or list the folder) `path`; otherwise the
// refusal's trace: Cannot read "<path>": outside the device folders.
QString ReadRefusal(QString const& path);

// Empty when a file function may write or delete `path`; otherwise the refusal's trace:
// Cannot write "<path>": outside the device folders. (or: inside the installation folder.)
QString WriteRefusal(QString const& path);

// True when `path` names a regular file (after links). Every file is tested with this before
// it is opened: a FIFO would block the opening thread until a writer comes, and a device such
// as /dev/zero never ends.
bool IsRegularFile(QString const& path);

// Copies `source` over `destination`. An existing destination is removed only once the
// source is known to be a regular file that opens for reading, so a missing or unreadable
// source loses nothing.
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
