/*
 * Parses zipinfo text into member names, per-member sizes and kinds, and a total unpacked size.
 */
#include "utils/zip_listing.h"

namespace ZipListing
{

QStringList Names(QByteArray const& output)
{
  return QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
}

bool ReadShortListing(QByteArray const& output, QStringList const& names, QList<Member>& members)
{
  QList<QByteArray> const lines = output.split('\n');
  if (lines.size() < 2 + names.size())
    return false;
  QList<Member> read;
  read.reserve(names.size());
  for (int index = 0; index < names.size(); ++index) {
    // Member lines follow the two header lines; simplified() collapses runs of spaces, so
    // "-rw-r--r-- 3.0 unx 1234 ..." gives field 3 "1234".
    QList<QByteArray> const fields = lines.at(2 + index).simplified().split(' ');
    bool ok = false;
    qint64 const size = fields.value(3).toLongLong(&ok);
    if (!ok || size < 0 || fields.first().isEmpty())
      return false;
    read.append({names.at(index), size, QLatin1Char(fields.first().at(0))});
  }
  // Appended only after every line was read, so a failure leaves the caller's list untouched.
  members += read;
  return true;
}

qint64 UnpackedSize(QByteArray const& output)
{
  QStringList const words = QString::fromUtf8(output).simplified().split(' ');
  int const at = words.indexOf(QStringLiteral("bytes"));
  // Refuses "bytes" not found (-1) and "bytes" as the first word, with no number before it.
  if (at < 1)
    return -1;
  bool ok = false;
  qint64 const size = words.at(at - 1).toLongLong(&ok);
  return ok && size >= 0 ? size : -1;
}

} // namespace ZipListing
