#include "utils/tar_listing.h"

#include <QList>

namespace TarListing
{

Totals Measure(QByteArray const& verboseListing)
{
  Totals totals;
  for (QByteArray const& line : verboseListing.split('\n')) {
    if (line.isEmpty())
      continue;
    ++totals.members;
    QList<QByteArray> const fields = line.simplified().split(' ');
    bool ok = false;
    qint64 const size = fields.size() > 2 ? fields.at(2).toLongLong(&ok) : 0;
    // A device's "major,minor" has no size: such members are refused elsewhere.
    if (!ok && fields.size() > 2 && (line.startsWith('c') || line.startsWith('b')))
      continue;
    if (!ok || size < 0 || size > kMaximumUnpackedBytes) {
      totals.bytes = kMaximumUnpackedBytes + 1;
      continue;
    }
    totals.bytes = qMin(totals.bytes + size, kMaximumUnpackedBytes + 1);
  }
  return totals;
}

bool IsWithinBounds(Totals const& totals, qint64 maximumMembers, qint64 maximumBytes)
{
  return totals.members <= maximumMembers && totals.bytes <= maximumBytes;
}

} // namespace TarListing
