#pragma once

#include <QString>
#include <QStringList>

// The tar tool as the session archives use it: argument lists only, a bounded wait and
// the exit code checked. Failures are traced.
namespace SessionArchiveTar
{

// Packing or unpacking every session at once can take a while on a slow disk.
inline constexpr int kTimeoutMs = 120000;

// Packs exactly `members` (paths relative to `parentFolder`; a folder brings nothing of
// its own content with it) into the gzip tar file `output`.
bool Pack(QString const& parentFolder, QStringList const& members, QString const& output);
// Unpacks a plain (already decompressed) tar file into an existing folder; owners and
// permission bits are not taken from the archive.
bool Extract(QString const& tarFile, QString const& targetFolder);

} // namespace SessionArchiveTar
