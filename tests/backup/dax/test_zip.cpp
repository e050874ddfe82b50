/*
 * Builds a zip archive in memory with every member stored uncompressed. Each member's local
 * header, name and data go into the output, while its matching central-directory entry is built in
 * a second buffer. The central directory and the end record with the comment are appended last.
 * All fields are little-endian, and WriteTestZip writes the bytes to a file, truncating it.
 */
#include "test_zip.h"

#include <QDataStream>
#include <QFile>

namespace
{
quint32 Crc32(QByteArray const& data)
{
  // The reflected CRC-32 that zip uses, bit by bit. Subtracting the low bit from zero gives all
  // ones when it is set, so the polynomial is XORed in only then.
  quint32 crc = 0xFFFFFFFFu;
  for (char byte : data) {
    crc ^= static_cast<quint8>(byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
} // namespace

QByteArray MakeTestZip(QList<TestZipMember> const& members, QByteArray const& comment)
{
  QByteArray bytes;
  QByteArray central;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  QDataStream directory(&central, QIODevice::WriteOnly);
  directory.setByteOrder(QDataStream::LittleEndian);
  for (TestZipMember const& member : members) {
    // The member's local header starts here; its central entry stores this offset.
    quint32 const offset = static_cast<quint32>(bytes.size());
    quint32 const crc = Crc32(member.data);
    quint32 const size = static_cast<quint32>(member.data.size());
    // Compression method 0 (stored), so the compressed and uncompressed sizes are both the data
    // size.
    out << quint32(0x04034b50) << quint16(10) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21) << crc << size
        << size << quint16(member.name.size()) << quint16(0);
    out.writeRawData(member.name.constData(), member.name.size());
    out.writeRawData(member.data.constData(), member.data.size());
    // Made by Unix (3), so the high half of the external attributes is the file mode.
    quint32 const mode = member.symlink ? 0120777u : 0100644u;
    directory << quint32(0x02014b50) << quint16(0x031e) << quint16(10) << quint16(0) << quint16(0) << quint16(0)
              << quint16(0x21) << crc << size << size << quint16(member.name.size()) << quint16(0) << quint16(0)
              << quint16(0) << quint16(0) << quint32(mode << 16) << offset;
    directory.writeRawData(member.name.constData(), member.name.size());
  }
  // The central directory begins right after the last member's data.
  quint32 const directoryOffset = static_cast<quint32>(bytes.size());
  out.writeRawData(central.constData(), central.size());
  // The entry counts are 16-bit fields, so the member count is truncated to 16 bits.
  out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(members.size()) << quint16(members.size())
      << quint32(central.size()) << directoryOffset << quint16(comment.size());
  out.writeRawData(comment.constData(), comment.size());
  return bytes;
}

bool WriteTestZip(QString const& path, QList<TestZipMember> const& members, QByteArray const& comment)
{
  QFile file(path);
  QByteArray const bytes = MakeTestZip(members, comment);
  // False when the file cannot be opened or fewer bytes than built were written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
