#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Readers of what "unzip -Z" (zipinfo) prints about an archive, with no I/O: the caller runs
// unzip and hands the output over. Sizes are those the archive's directory declares, which
// may lie: they bound what is listed, never what is unpacked.
namespace ZipListing
{

struct Member {
  QString name;
  qint64 declaredSize = 0;
  QChar kind; // the first letter of its mode: '-' a plain file, 'd' a folder, 'l' a link ...
};

// The member names of "unzip -Z -1", one a line, in directory order.
QStringList Names(QByteArray const& output);

// The members of "unzip -Z -s" (two header lines, then one line per member, its mode first
// and its unpacked size fourth, then a summary), named by `names` in the same order. False
// when a line is missing or unreadable.
bool ReadShortListing(QByteArray const& output, QStringList const& names, QList<Member>& members);

// The total unpacked size of "unzip -Z -t" ("<n> files, <unpacked> bytes uncompressed,
// <packed> bytes compressed: ..."); -1 when it cannot be read.
qint64 UnpackedSize(QByteArray const& output);

} // namespace ZipListing
