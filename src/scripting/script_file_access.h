#pragma once

// Where the scripts' file functions may act. Paths reach these functions from device
// variables that any protocol client can write, so a script cannot be made to read an
// image from, or delete and overwrite files in, arbitrary places of the host.

#include <QString>

namespace ScriptFileAccess
{

// A file a still import may take (and delete afterwards): a regular file, not a symbolic
// link, inside the partition folder or the device web root.
bool IsImportableSource(QString const& path);

// A path the copy functions may delete or overwrite: inside the partition folder, the
// device web root or the system temporary folder.
bool IsWritableDestination(QString const& path);

// Copies `source` over `destination`. An existing destination is removed only once the
// source is known to open for reading, so a missing or unreadable source loses nothing.
bool CopyOver(QString const& source, QString const& destination);

} // namespace ScriptFileAccess
