#pragma once

// The zip and unzip programs as the backups use them: argument lists (no shell), a working
// folder set on the child only, a time limit and the exit code checked. Archives that come
// from outside are checked before they are unpacked and swept after.

#include "utils/process_runner.h"

#include <QString>
#include <QStringList>

namespace ZipArchives
{

// Bounds every child program of a backup request; the main thread waits for them.
inline constexpr int kProgramTimeoutMs = 120000;

// zip -rq <zipFile> <paths...> run in workingFolder.
ProcessResult Zip(QString const& zipFile, QStringList const& paths, QString const& workingFolder);
// unzip -qq -o <zipFile> -d <destination>, after CheckMembers; the destination is swept of
// anything but plain files and folders afterwards.
ProcessResult Unzip(QString const& zipFile, QString const& destination);
ProcessResult Sync();

// True when every member is a plain file or folder with a relative name that stays
// inside the destination (no "..", no absolute name, no backslash). reason says why not.
bool CheckMembers(QString const& zipFile, QString& reason);
// Removes links (never their targets), devices, pipes and sockets beneath folder.
void RemoveUnsafeEntries(QString const& folder);

// "stdout + stderr" of a run, for traces.
QString Output(ProcessResult const& result);

} // namespace ZipArchives
