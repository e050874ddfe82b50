#pragma once

#include <QByteArray>

// The one rule for a member name of an archive that came from outside, whatever tool
// unpacks it: the name stays inside the folder it is unpacked into and reads the same in
// every trace and on every file system.
namespace ArchiveMembers
{

// How the tool that unpacks the archive reads a backslash. tar keeps it as a plain byte of
// the name (and C-quoted listings show non-ASCII names through it); unzip may take it as a
// folder separator, so "..\x" could climb out where a check that reads it as a byte
// would not see it.
enum class Backslash { IsAByte, MaySeparate };

// True for a non-empty relative name with no ".." component and no control character
// (below 0x20, or 0x7f: NUL included). A name whose tool may read a backslash as a
// separator must hold none.
bool IsSafePath(QByteArray const& name, Backslash backslash);

} // namespace ArchiveMembers
