/*
 * Builds zip archives in memory from TestZipMember values: each member's local header and data are
 * written in order while its central-directory entry is collected apart, then the directory and
 * the end records follow. Stored members get their CRC from their data; deflated ones carry the
 * size and CRC that DeflatedMember computed, which UnderstatedMember then overrides with a smaller
 * size. WriteTestZip writes the result to a file.
 */
#include "support/test_zip.h"

#include <QDataStream>
#include <QFile>
#include <QtGlobal>

namespace
{
quint32 Crc32(QByteArray const& data)
{
  quint32 crc = 0xFFFFFFFFu;
  for (char byte : data) {
    crc ^= static_cast<quint8>(byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
} // namespace

TestZipMember DeflatedMember(QByteArray const& name, QByteArray const& plain)
{
  TestZipMember member{name, QByteArray()};
  // qCompress gives a 4-byte length, the 2-byte zlib header, the deflate stream and a
  // 4-byte checksum: the zip member is the stream alone.
  QByteArray const compressed = qCompress(plain, 9);
  // For a qCompress result of 30 bytes, this keeps the 20 bytes that start at offset 6.
  member.data = compressed.mid(6, compressed.size() - 10);
  member.deflated = true;
  member.plainSize = static_cast<quint32>(plain.size());
  member.plainCrc = Crc32(plain);
  return member;
}

TestZipMember UnderstatedMember(QByteArray const& name, int realSize, quint32 declaredSize)
{
  TestZipMember member = DeflatedMember(name, QByteArray(realSize, '\0'));
  member.plainSize = declaredSize;
  return member;
}

QByteArray MakeTestZip(QList<TestZipMember> const& members, QByteArray const& comment)
{
  QByteArray bytes;
  QByteArray central;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  QDataStream directory(&central, QIODevice::WriteOnly);
  directory.setByteOrder(QDataStream::LittleEndian);
  for (TestZipMember const& member : members) {
    // Each local header's offset is taken before it is written, so the central-directory entry can
    // point back at it.
    quint32 const offset = static_cast<quint32>(bytes.size());
    quint32 const crc = member.deflated ? member.plainCrc : Crc32(member.data);
    quint32 const size = static_cast<quint32>(member.data.size());
    quint32 const plainSize = member.deflated ? member.plainSize : size;
    quint16 const method = member.deflated ? 8 : 0;
    quint16 const version = member.deflated ? 20 : 10;
    out << quint32(0x04034b50) << version << quint16(0) << method << quint16(0) << quint16(0x21) << crc << size
        << plainSize << quint16(member.name.size()) << quint16(0);
    out.writeRawData(member.name.constData(), member.name.size());
    out.writeRawData(member.data.constData(), member.data.size());
    // Made by Unix (3), so the high half of the external attributes is the file mode.
    quint32 const mode = member.mode != 0 ? member.mode : member.symlink ? 0120777u : 0100644u;
    directory << quint32(0x02014b50) << quint16(0x031e) << version << quint16(0) << method << quint16(0)
              << quint16(0x21) << crc << size << plainSize << quint16(member.name.size()) << quint16(0) << quint16(0)
              << quint16(0) << quint16(0) << quint32(mode << 16) << offset;
    directory.writeRawData(member.name.constData(), member.name.size());
  }
  // The central directory starts where the last member's data ends.
  quint32 const directoryOffset = static_cast<quint32>(bytes.size());
  out.writeRawData(central.constData(), central.size());
  quint16 count = static_cast<quint16>(members.size());
  // A count of 70000 would wrap to 4464 in the 16-bit field, so the classic record gets 0xFFFF and
  // the real count goes in the zip64 record; exactly 0xFFFF members also take this path.
  if (members.size() >= 0xFFFF) {
    // More members than the classic end record counts: the zip64 end record and its locator.
    quint64 const zip64End = static_cast<quint64>(bytes.size());
    out << quint32(0x06064b50) << quint64(44) << quint16(45) << quint16(45) << quint32(0) << quint32(0)
        << quint64(members.size()) << quint64(members.size()) << quint64(central.size()) << quint64(directoryOffset);
    out << quint32(0x07064b50) << quint32(0) << zip64End << quint32(1);
    count = 0xFFFF;
  }
  out << quint32(0x06054b50) << quint16(0) << quint16(0) << count << count << quint32(central.size()) << directoryOffset
      << quint16(comment.size());
  out.writeRawData(comment.constData(), comment.size());
  return bytes;
}

bool WriteTestZip(QString const& path, QList<TestZipMember> const& members, QByteArray const& comment)
{
  QFile file(path);
  QByteArray const bytes = MakeTestZip(members, comment);
  // False when the file cannot be opened or when fewer bytes than the archive holds are written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
