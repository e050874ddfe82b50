/*
 * Implements the disk, archive and file services of the DAX configuration. Free space comes from a
 * test probe, read under a mutex, or else from the file system. Archives are packed with zip,
 * checked and unpacked through ZipArchives, and read back through zipnote, whose text after the
 * comment marker is parsed as a JSON object of metadata. The zip, zipnote, unzip and size calls
 * all receive the shared cancel flag from DaxCancel.
 */
#include "backup/dax/dax_common_functions.h"

#include "backup/zip_archives.h"
#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"
#include "utils/process_runner.h"
#include "utils/regular_file.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>

namespace
{
// Guards g_freeSpaceProbe, which a test may replace while the worker thread measures free space.
QMutex g_probeMutex;
std::function<quint64(QString const&)> g_freeSpaceProbe;

// Sums file sizes depth first. visited holds canonical paths, so a link back to an ancestor, or
// two links to one folder, is counted once: a folder with a 10-byte file and a link to itself
// gives 10. A path with no canonical form, such as a missing one, gives 0.
quint64 DirectorySize(QString const& folder, QSet<QString>& visited)
{
  QString const canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty() || visited.contains(canonical))
    return 0;
  visited.insert(canonical);
  quint64 total = 0;
  for (QFileInfo const& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (entry.isDir())
      total += DirectorySize(entry.absoluteFilePath(), visited);
    else
      total += static_cast<quint64>(entry.size());
  }
  return total;
}

// Turns a failed run into the text appended to an error trace. The checks go in order (not
// started, cancelled, timed out, crashed), and anything else gives the exit code as digits, e.g.
// "2".
QString ProgramFailure(ProcessResult const& result)
{
  if (!result.started)
    return QStringLiteral("cannot be started");
  if (result.cancelled)
    return QStringLiteral("cancelled");
  if (result.timedOut)
    return QStringLiteral("timed out");
  if (result.crashed)
    return QStringLiteral("crashed");
  return QString::number(result.exitCode);
}
} // namespace

// A function-local static, so the process has one flag, made on first use and read and set
// atomically across threads.
std::atomic<bool>& DaxCancel()
{
  static std::atomic<bool> cancel{false};
  return cancel;
}

bool DaxCancelled()
{
  return DaxCancel().load();
}

// A probe that is set answers as is, with the lock held during its call.
quint64 SERIALIZER_CommonFct_CheckingFreePartitionSpace(QString const& path)
{
  {
    QMutexLocker lock(&g_probeMutex);
    if (g_freeSpaceProbe)
      return g_freeSpaceProbe(path);
  }
  // Reached only after the inner scope has released the lock. The bytes available are divided by
  // 1024, rounding down, e.g. 5000 gives 4. Invalid storage or a negative count gives 0.
  QStorageInfo const storage(path);
  if (!storage.isValid() || storage.bytesAvailable() < 0)
    return 0;
  return static_cast<quint64>(storage.bytesAvailable()) / 1024u;
}

void SERIALIZER_CommonFct_SetFreeSpaceProbe(std::function<quint64(QString const&)> probe)
{
  QMutexLocker lock(&g_probeMutex);
  // Moving an empty function in here makes the probe test false, so the real query is used again.
  g_freeSpaceProbe = std::move(probe);
}

quint64 SERIALIZER_CommonFct_GetDirectorySize(QString const& folder)
{
  // A fresh set on each call: folders seen in one call are counted again in the next.
  QSet<QString> visited;
  return DirectorySize(folder, visited);
}

bool SERIALIZER_CommonFct_CopyDir(QString const& source, QString const& destination)
{
  return CLASS_UTILS::CopyDirWithoutReplacing(source, destination);
}

// DaxArchiveKey supplies key and iv. The direction only chooses which file is read: encrypt turns
// plainFile into encryptedFile, decrypt turns encryptedFile into plainFile.
bool SERIALIZER_CommonFct_EncryptArchive(QString const& plainFile, QString const& encryptedFile, bool encrypt)
{
  DaxArchiveKey const key;
  bool const ok = encrypt ? AesCipher::EncryptFile(plainFile, encryptedFile, key.key, key.iv)
                          : AesCipher::DecryptFile(encryptedFile, plainFile, key.key, key.iv);
  if (!ok)
    KY_TRACE_ERROR(encrypt ? QStringLiteral("Error process to encrypt") : QStringLiteral("Error process to decrypt"));
  return ok;
}

bool CompressArchive(QString const& workingFolder, QString const& member, QString const& zipFile,
                     QString const& commentFile)
{
  // Passed as a list, so names with spaces stay single arguments. -r recurses into member and -q
  // silences zip.
  QStringList arguments{"-r", "-q", zipFile, member};
  QByteArray comment;
  if (!commentFile.isEmpty()) {
    if (!SERIALIZER_CommonFct_ReadDocument(commentFile, comment)) {
      KY_TRACE_ERROR("Error process during compress: the comment file " + commentFile + " cannot be read");
      return false;
    }
    // With -z, zip takes the archive comment from standard input, which is fed the comment file's
    // bytes. Without a comment file that input stays empty.
    arguments << "-z";
  }
  ProcessResult const zip = ProcessRunner::Run(QStringLiteral("zip"), arguments, workingFolder,
                                               DaxLimits::kArchiveTimeoutMs, comment, &DaxCancel());
  if (!zip.ok()) {
    KY_TRACE_ERROR("Error process during compress" + ProgramFailure(zip));
    return false;
  }
  return true;
}

bool DecompressArchive(QString const& workingFolder, QString const& zipFile)
{
  QString reason;
  // Members are checked before any is written, so a refused archive writes nothing into
  // workingFolder.
  if (!ZipArchives::CheckMembers(zipFile, reason)) {
    KY_TRACE_ERROR("Error process during compress: " + reason);
    return false;
  }
  if (!ZipArchives::Unzip(zipFile, workingFolder, reason, DaxLimits::kArchiveTimeoutMs, &DaxCancel())) {
    KY_TRACE_ERROR("Error process during compress: " + reason);
    return false;
  }
  return true;
}

QByteArray SERIALIZER_CommonFct_GetArchiveComment(QString const& zipFile)
{
  ProcessResult const zipnote = ProcessRunner::Run(QStringLiteral("zipnote"), {zipFile}, QString(),
                                                   DaxLimits::kCommentTimeoutMs, QByteArray(), &DaxCancel());
  if (!zipnote.ok()) {
    KY_TRACE_ERROR("Error process during reading comment" + ProgramFailure(zipnote));
    return QByteArray();
  }
  return zipnote.standardOutput;
}

QByteArray SERIALIZER_CommonFct_GetMetadataComment(QByteArray const& zipnoteOutput)
{
  QByteArray comment;
  bool found = false;
  // Joins every line after the marker, with its line end and any carriage return dropped, so a
  // comment split over lines comes back as one. For example, the marker followed by {"a": and 1}
  // gives {"a":1}. Output with no marker gives empty.
  for (QByteArray line : zipnoteOutput.split('\n')) {
    if (line.endsWith('\r'))
      line.chop(1);
    if (found)
      comment += line;
    else if (line == "@ (zip file comment below this line)")
      found = true;
  }
  return comment;
}

QJsonObject SERIALIZER_CommonFct_GetJsonObjectFromMetadata(QByteArray const& zipnoteOutput)
{
  QByteArray const comment = SERIALIZER_CommonFct_GetMetadataComment(zipnoteOutput);
  if (comment.isEmpty())
    return QJsonObject();
  QJsonDocument const document = QJsonDocument::fromJson(comment);
  // An empty comment, text that is not JSON and JSON that is not an object all give an empty
  // object, the same as an empty JSON object would.
  return document.isObject() ? document.object() : QJsonObject();
}

bool SERIALIZER_CommonFct_WriteDocument(QByteArray const& bytes, QString const& path)
{
  QFile file(path);
  // Truncate drops any old content.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  bool const ok = file.write(bytes) == bytes.size();
  file.close();
  // Success needs every byte written and no error left after close, which also catches a write
  // that fails only when flushed.
  return ok && file.error() == QFileDevice::NoError;
}

bool SERIALIZER_CommonFct_ReadDocument(QString const& path, QByteArray& out)
{
  return RegularFile::Read(path, RegularFile::Links::Follow, out).ok();
}

qint64 SERIALIZER_CommonFct_GetUnpackedSize(QString const& zipFile)
{
  return ZipArchives::UnpackedSize(zipFile, DaxLimits::kCommentTimeoutMs, &DaxCancel());
}

void SERIALIZER_CommonFct_RemoveDir(QString const& folder)
{
  // A folder given as a link (a linked Plumox folder) is removed as a link: its target,
  // outside the web root, keeps its files.
  CLASS_UTILS::RemoveDir(folder);
}
