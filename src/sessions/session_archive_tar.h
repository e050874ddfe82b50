#pragma once

#include <QByteArray>
#include <QString>

// The tar tool as the session archives use it: gzip-compressed archives, argument lists
// only, a bounded wait and the exit code checked. Failures are traced.
namespace SessionArchiveTar
{

// Packing or unpacking every session at once can take a while on a slow disk.
inline constexpr int kTimeoutMs = 120000;

// Packs `folderName` (a folder inside `parentFolder`) into the gzip tar file `output`;
// the members start with folderName + "/".
bool Pack(QString const& parentFolder, QString const& folderName, QString const& output);
// The plain and the verbose listing (numeric owners) of an archive, with control
// characters escaped.
bool List(QString const& archive, QByteArray& names, QByteArray& verbose);
// Unpacks into an existing folder; owners and permission bits are not taken from the
// archive.
bool Extract(QString const& archive, QString const& targetFolder);

} // namespace SessionArchiveTar
