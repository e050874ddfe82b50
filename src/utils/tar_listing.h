#pragma once

#include <QByteArray>
#include <QtGlobal>

// What an archive from outside may unpack to. tar's verbose listing gives each member's
// size as it will be written (a sparse member counts with its full size), so an archive
// is measured before one byte of it is unpacked.
namespace TarListing
{

// The bounds of the archives we take in: far beyond any store of sessions or update
// package, far below what fills a device's partition or takes minutes to copy.
inline constexpr qint64 kMaximumMembers = 50000;
inline constexpr qint64 kMaximumUnpackedBytes = qint64(1) << 30; // 1 GiB

struct Totals {
  qint64 members = 0;
  qint64 bytes = 0;
};

// Sums the members and sizes of a `tar -t -v --numeric-owner` listing (one member per
// line: mode, owner/group, size, ...). A line whose size cannot be read counts as more
// than the byte bound, so that an unreadable listing is never taken as a small one.
Totals Measure(QByteArray const& verboseListing);

// Within both bounds (the default ones, or smaller ones: the fuzzing of uploads keeps
// each input small).
bool IsWithinBounds(Totals const& totals, qint64 maximumMembers = kMaximumMembers,
                    qint64 maximumBytes = kMaximumUnpackedBytes);

} // namespace TarListing
