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

// Whether a name may hold control characters other than NUL (0x01 to 0x1f, 0x7f). The
// update packages take every name their tar takes; the other intakes refuse them. NUL ends
// a name on the file system and is refused by every intake.
enum class ControlCharacters { Refused, Taken };

// True for a non-empty relative name with no ".." component and no NUL, nor any other
// control character unless `controls` takes them. A name whose tool may read a backslash
// as a separator must hold none.
bool IsSafePath(QByteArray const& name, Backslash backslash, ControlCharacters controls = ControlCharacters::Refused);

} // namespace ArchiveMembers
