#pragma once

#include <QtGlobal>

// The bounds of every archive taken in from outside, side by side. Each intake keeps its
// own values; they are read from the archive's own listing before anything is unpacked,
// and a bomb is refused whole.
namespace ArchiveBounds
{

// Uploaded session archives and update packages (gzip tar): far beyond any store of
// sessions or update package, far below what fills a device's partition or takes minutes
// to copy.
inline constexpr qint64 kTarMembers = 50000;
inline constexpr qint64 kTarUnpackedBytes = qint64(1) << 30; // 1 GiB
// All member names together: 50,000 members with paths of over 300 bytes each.
inline constexpr qint64 kTarNameBytes = qint64(16) << 20;
// One member's name: longer paths cannot be opened on this system anyway.
inline constexpr int kTarNameLength = 4096;

// Device backups (zip): a backup holds far fewer members than a store of sessions.
inline constexpr int kBackupMembers = 10000;
inline constexpr qint64 kBackupUnpackedBytes = qint64(1) << 30; // 1 GiB

} // namespace ArchiveBounds
