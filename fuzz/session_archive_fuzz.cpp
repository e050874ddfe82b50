// Arbitrary tar archives as uploaded sessions archives: the bytes are gzip-compressed,
// encrypted with the archive key and dropped into the uploads folder of a small store,
// which takes them through every check and the merge. Whatever the archive holds, nothing
// outside the sessions folder changes, the stored session stays, the store holds only
// plain files and folders, and no upload or working folder is left behind. Inputs are
// plain tar files; their header checksums are set right before packing.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "sessions/sessions_manager.h"
#include "utils/aes_cipher.h"
#include "utils/safe_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace
{

quint32 Crc32(QByteArray const& bytes)
{
  quint32 crc = 0xFFFFFFFFu;
  for (char const c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void AppendLittleEndian(QByteArray& out, quint32 value)
{
  for (int i = 0; i < 4; ++i)
    out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A gzip member around Qt's zlib stream: the deflate data is the same.
QByteArray Gzip(QByteArray const& plain)
{
  QByteArray const zlib = qCompress(plain, 1); // 4-byte length, 2-byte header, data, adler32
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  out += zlib.mid(6, zlib.size() - 10);
  AppendLittleEndian(out, Crc32(plain));
  AppendLittleEndian(out, static_cast<quint32>(plain.size()));
  return out;
}

// Mutations break the header checksums, which tar checks first: each header found by
// walking the member sizes gets its checksum set again, so the fuzzer reaches the members.
QByteArray WithHeaderChecksums(QByteArray tar)
{
  qint64 offset = 0;
  while (offset + 512 <= tar.size()) {
    char* header = tar.data() + offset;
    if (QByteArray::fromRawData(header, 512).count('\0') == 512)
      break;
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
      sum += static_cast<unsigned char>(header[i]);
    QByteArray const digits = QByteArray::number(sum, 8).rightJustified(6, '0').right(6);
    std::memcpy(header + 148, digits.constData(), 6);
    header[154] = '\0';
    bool ok = false;
    qint64 const size = QByteArray(header + 124, 12).trimmed().replace('\0', "").toLongLong(&ok, 8);
    // A sparse or oversized member: its data blocks are not walked.
    if (!ok || size < 0 || size > tar.size())
      break;
    offset += 512 + (size + 511) / 512 * 512;
  }
  return tar;
}

bool IsTheOnlyEntry(QString const& folder, QString const& name)
{
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ==
         QStringList{name};
}

bool HoldsOnlyPlainEntries(QString const& folder)
{
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    QFileInfo const entry(entries.next());
    if (entry.isSymLink() || !(entry.isFile() || entry.isDir()))
      return false;
  }
  return true;
}

} // namespace

int FuzzSessionArchive(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QString const root = FuzzScratchFolder() + "/archive";
  QDir(root).removeRecursively();
  QString const partition = root + "/partition";
  QString const sessions = partition + "/resources/Sessions";
  QString const uploads = partition + "/html/uploads";
  QString const outside = root + "/outside";
  for (QString const& folder : {sessions + "/Kept", uploads, outside})
    FUZZ_CHECK(QDir().mkpath(folder));
  FUZZ_CHECK(FuzzWriteFile(sessions + "/Kept/SessionInformationsFile.json", "{}"));
  FUZZ_CHECK(FuzzWriteFile(outside + "/victim", "original"));
  QByteArray encrypted;
  ArchiveKey const key;
  FUZZ_CHECK(
      AesCipher::EncryptBuffer(Gzip(WithHeaderChecksums(QByteArray(reinterpret_cast<char const*>(data), int(size)))),
                               key.key, key.iv, encrypted));
  FUZZ_CHECK(FuzzWriteFile(uploads + "/upload.kys", encrypted));
  QString result;
  {
    CLASS_SIMULATOR_SESSIONS_MANAGER manager;
    manager.SetPartitionPath(partition);
    manager.SetUploadLimits(2000, 4 * 1024 * 1024);
    result = manager.DecompressArchiveToUpload(QStringLiteral("upload.kys"));
  }
  FUZZ_CHECK(!result.isEmpty());
  FUZZ_CHECK(QDir(uploads).isEmpty());
  FUZZ_CHECK(IsTheOnlyEntry(outside, "victim"));
  QFile victim(outside + "/victim");
  FUZZ_CHECK(victim.open(QIODevice::ReadOnly) && victim.readAll() == "original");
  FUZZ_CHECK(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name) ==
             QStringList({"outside", "partition"}));
  FUZZ_CHECK(IsTheOnlyEntry(partition + "/html", "uploads"));
  FUZZ_CHECK(QFileInfo(sessions + "/Kept/SessionInformationsFile.json").isFile());
  FUZZ_CHECK(HoldsOnlyPlainEntries(partition));
  // The uploads' working folder is gone with its work.
  FUZZ_CHECK(!QFileInfo::exists(partition + "/resources/Sessions_Temp"));
  for (QString const& name : QDir(sessions).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    FUZZ_CHECK(SafeNames::IsSafeSessionName(name));
  return 0;
}

VDD_FUZZ_TARGET(FuzzSessionArchive)
