#pragma once

#include <QtGlobal>

// The most the program reads of each kind of file it reads whole, side by side. Each lies
// far above any real file of its kind; a larger one is refused unread, so that a file that
// a session or an uploaded archive brings (sparse, it takes no room on the disk) cannot
// hold the main thread or its memory in proportion to its size. The sessions archive
// refuses an upload holding such a file before unpacking it.
namespace FileBounds
{

// settings.ini, version.ini, a sessions archive's archive.ini: a few keys each.
inline constexpr qint64 kIniFile = qint64(1) << 20;
// A session's information file: a few hundred bytes.
inline constexpr qint64 kSessionOwnFile = qint64(1) << 20;
// A session's inputs descriptor: an input of 4 plugs takes some 350 bytes, so this holds
// about 48,000 of them; the program writes no larger one.
inline constexpr qint64 kSessionInputsDescriptor = qint64(16) << 20;
// Triggers.json: a trigger takes some sixty bytes.
inline constexpr qint64 kTriggersFile = qint64(16) << 20;
// A device description file: 10,000 variables take a few MiB.
inline constexpr qint64 kDescriptionFile = qint64(64) << 20;

} // namespace FileBounds
