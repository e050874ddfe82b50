#pragma once

// Disk, archive and file services of the DAX device configuration. Every external program
// (zip, unzip, zipnote) runs with an argument list, a working folder set on the child, a
// time limit and its exit code checked; encryption runs in-process. Sizes are 64-bit.
// All of it runs in the worker's thread; a cancel asked by the worker's owner kills a
// running child at once (DaxCancel).

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>

namespace DaxLimits
{
// Longest wait of zip and unzip; of zipnote.
inline constexpr int kArchiveTimeoutMs = 600000;
inline constexpr int kCommentTimeoutMs = 30000;
} // namespace DaxLimits

// Set when the simulation that owns the worker ends: running children are killed and the
// request in progress ends at its next step.
std::atomic<bool>& DaxCancel();
bool DaxCancelled();

// Free 1024-byte blocks of the file system holding path (0 when it cannot tell).
quint64 SERIALIZER_CommonFct_CheckingFreePartitionSpace(QString const& path);
// Tests replace how free space is measured; an empty function restores the real one.
void SERIALIZER_CommonFct_SetFreeSpaceProbe(std::function<quint64(QString const&)> probe);
// Bytes of every file beneath folder; links are followed (each folder counted once),
// hidden entries are not counted.
quint64 SERIALIZER_CommonFct_GetDirectorySize(QString const& folder);
// Copies a folder tree without its hidden entries into destination (made with its parents),
// never overwriting a file there; true when every entry was copied.
bool SERIALIZER_CommonFct_CopyDir(QString const& source, QString const& destination);
// AES-256-CBC with the DAX archive key; plain file first whatever the direction.
bool SERIALIZER_CommonFct_EncryptArchive(QString const& plainFile, QString const& encryptedFile, bool encrypt);
// zip -r -q <zipFile> <member> run in workingFolder; the comment file's content becomes the
// archive comment when given.
bool CompressArchive(QString const& workingFolder, QString const& member, QString const& zipFile,
                     QString const& commentFile);
// Unpacks an archive that came from outside into workingFolder: members that would leave
// it or are not plain files and folders refuse the archive; links are swept afterwards.
bool DecompressArchive(QString const& workingFolder, QString const& zipFile);
// zipnote's output for the archive; empty on failure.
QByteArray SERIALIZER_CommonFct_GetArchiveComment(QString const& zipFile);
QByteArray SERIALIZER_CommonFct_GetMetadataComment(QByteArray const& zipnoteOutput);
QJsonObject SERIALIZER_CommonFct_GetJsonObjectFromMetadata(QByteArray const& zipnoteOutput);
bool SERIALIZER_CommonFct_WriteDocument(QByteArray const& bytes, QString const& path);
bool SERIALIZER_CommonFct_ReadDocument(QString const& path, QByteArray& out);
// Total unpacked size of an archive's members, read from its central directory; -1 when
// it cannot be read.
qint64 SERIALIZER_CommonFct_GetUnpackedSize(QString const& zipFile);
// Removes a folder tree; a link, given or met inside, is removed as a link, never its target.
void SERIALIZER_CommonFct_RemoveDir(QString const& folder);
