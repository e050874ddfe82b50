#pragma once

// Tar archives written byte by byte (ustar headers), for archives the tar tool would take
// long to make from real files: a hundred thousand members are a few megabytes of headers.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstring>

class TarWriter
{
public:
  // type: '0' file, '5' folder. Names of up to 100 bytes; AddLong for longer ones.
  void Add(QByteArray const& name, char type, QByteArray const& content = QByteArray())
  {
    m_bytes += Header(name, type, content.size());
    m_bytes += content;
    if (content.size() % 512 != 0)
      m_bytes += QByteArray(512 - content.size() % 512, '\0');
  }
  // Any name: a longer one goes first in a GNU long-name member, as GNU tar writes it.
  void AddLong(QByteArray const& name, char type, QByteArray const& content = QByteArray())
  {
    if (name.size() >= 100)
      Add("././@LongLink", 'L', name + '\0');
    Add(name, type, content);
  }
  // The bytes so far, without the end of the archive.
  QByteArray const& Bytes() const { return m_bytes; }

  // One ustar header of a member of `size` bytes (up to 8 GiB); its content is the
  // caller's to add.
  static QByteArray Header(QByteArray const& name, char type, qint64 size)
  {
    QByteArray header(512, '\0');
    std::memcpy(header.data(), name.constData(), size_t(qMin(name.size(), 100)));
    Octal(header, 100, 8, type == '5' ? 0755 : 0644);
    Octal(header, 108, 8, 0);
    Octal(header, 116, 8, 0);
    Octal(header, 124, 12, size);
    Octal(header, 136, 12, 1700000000);
    header[156] = type;
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : header)
      sum += static_cast<unsigned char>(c);
    Octal(header, 148, 7, sum);
    return header;
  }

  // A gzip stream that inflates to head, `count` times chunk, then tail, made of gzip
  // members laid end to end (gzip reads them as one stream): a bomb of gigabytes is a few
  // megabytes, made in a moment. Empty on failure.
  static QByteArray GzipRepeated(QByteArray const& head, QByteArray const& chunk, int count, QByteArray const& tail)
  {
    QByteArray const packedChunk = Gzip(chunk);
    QByteArray out = Gzip(head);
    out.reserve(out.size() + packedChunk.size() * count + 1024);
    for (int i = 0; i < count; ++i)
      out += packedChunk;
    out += Gzip(tail);
    return packedChunk.isEmpty() ? QByteArray() : out;
  }

  QByteArray Finish() const { return m_bytes + QByteArray(1024, '\0'); }
  // The archive compressed by the gzip tool; empty on failure.
  QByteArray Gzipped() const { return Gzip(Finish()); }
  static QByteArray Gzip(QByteArray const& plain)
  {
    QProcess gzip;
    gzip.start("gzip", {"-1", "-c"});
    if (!gzip.waitForStarted(5000))
      return QByteArray();
    gzip.write(plain);
    gzip.closeWriteChannel();
    QByteArray out;
    while (gzip.state() != QProcess::NotRunning || gzip.bytesAvailable() > 0) {
      gzip.waitForReadyRead(1000);
      out += gzip.readAllStandardOutput();
      if (gzip.state() == QProcess::NotRunning) {
        out += gzip.readAllStandardOutput();
        break;
      }
    }
    return gzip.exitCode() == 0 ? out : QByteArray();
  }

private:
  static void Octal(QByteArray& header, int offset, int width, qint64 value)
  {
    QByteArray const digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(header.data() + offset, digits.constData(), size_t(width - 1));
  }
  QByteArray m_bytes;
};
