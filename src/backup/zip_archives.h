#pragma once

// The zip and unzip programs as the backups use them: argument lists (no shell), a working
// folder set on the child only, the caller's time limit and the exit code checked. Archives
// that come from outside are checked before they are unpacked and swept after.

#include "utils/archive_bounds.h"
#include "utils/process_runner.h"

#include <atomic>
#include <optional>

#include <QString>
#include <QStringList>

namespace ZipArchives
{

// The limit of the archive checks where the caller names none. The Tarnivox backups pass
// ProcessRunner::kNoTimeout everywhere: a large backup on slow storage takes as long as it
// takes.
inline constexpr int kProgramTimeoutMs = 120000;
// Bounds of an archive that came from outside (see archive_bounds.h).
inline constexpr int kMaxMembers = ArchiveBounds::kBackupMembers;
inline constexpr qint64 kMaxUnpackedBytes = ArchiveBounds::kBackupUnpackedBytes;

// The unpacked bytes an archive may hold: kMaxUnpackedBytes unless lowered (tests lower it
// to make small bombs; it is never raised).
qint64 MaxUnpackedBytes();
void SetMaxUnpackedBytes(qint64 bytes);

// zip -rq <zipFile> <paths...> run in workingFolder, waited for to its end.
ProcessResult Zip(QString const& zipFile, QStringList const& paths, QString const& workingFolder);
// unzip -qq -o -d <destination> <zipFile> <members...>, after CheckMembers. The directory's
// sizes may lie, so the real unpacking is bounded too: the members are unpacked with the
// bytes that MaxUnpackedBytes() still allows, so what is written (with what the destination
// already held) never passes it. The destination is swept of anything but plain files and
// folders afterwards; on any failure it is emptied and reason says why. failedRun, when
// given, receives the unzip run that failed where the failure was one (it stays empty for
// a refusal by the bound or a member list that cannot be read).
bool Unzip(QString const& zipFile, QString const& destination, QString& reason, int timeoutMs = kProgramTimeoutMs,
           std::atomic<bool> const* cancel = nullptr, std::optional<ProcessResult>* failedRun = nullptr);
// sync, waited for to its end.
ProcessResult Sync();

// True when every member is a plain file or folder with a relative name that stays
// inside the destination (no "..", no absolute name, no control character, no backslash,
// which unzip may read as a separator), and the archive holds
// at most kMaxMembers members and MaxUnpackedBytes() bytes. reason says why not. Each
// listing it runs is given timeoutMs.
bool CheckMembers(QString const& zipFile, QString& reason, int timeoutMs = kProgramTimeoutMs);
// Total unpacked size of the members, read from the archive's directory ("unzip -Z -t");
// -1 when it cannot be read. The listing may be given its own limit and cancel flag.
qint64 UnpackedSize(QString const& zipFile, int timeoutMs = kProgramTimeoutMs,
                    std::atomic<bool> const* cancel = nullptr);
// False (with the reason) when the unpacked size read from the directory exceeds the free
// space of the file system that holds destination (or its nearest existing parent).
bool FitsIn(QString const& zipFile, QString const& destination, QString& reason, int timeoutMs = kProgramTimeoutMs);
// Removes links (never their targets), devices, pipes and sockets beneath folder.
void RemoveUnsafeEntries(QString const& folder);
// The sizes of the files beneath folder added up; links are neither followed nor counted.
qint64 FilesSize(QString const& folder);

// "stdout + stderr" of a run, for traces.
QString Output(ProcessResult const& result);

} // namespace ZipArchives
