/*
 * Checks one archive member name: first each byte, then each "/"-separated component, refusing
 * according to the caller's backslash and control-character choices.
 */
#include "utils/archive_members.h"

#include <QList>

namespace ArchiveMembers
{

bool IsSafePath(QByteArray const& name, Backslash backslash, ControlCharacters controls)
{
  if (name.isEmpty() || name.startsWith('/'))
    return false;
  for (char const c : name) {
    if (c == '\0')
      return false;
    // The cast to unsigned keeps bytes of 0x80 and above, such as UTF-8, from counting as control
    // characters.
    if ((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) && controls == ControlCharacters::Refused)
      return false;
    if (c == '\\' && backslash == Backslash::MaySeparate)
      return false;
  }
  // Only an exact ".." component is refused: "a..", "..." and empty components as in "a//b" pass.
  for (QByteArray const& component : name.split('/'))
    if (component == "..")
      return false;
  return true;
}

} // namespace ArchiveMembers
