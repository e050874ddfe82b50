#include "utils/archive_members.h"

#include <QList>

namespace ArchiveMembers
{

bool IsSafePath(QByteArray const& name, Backslash backslash)
{
  if (name.isEmpty() || name.startsWith('/'))
    return false;
  for (char const c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
    if (c == '\\' && backslash == Backslash::MaySeparate)
      return false;
  }
  for (QByteArray const& component : name.split('/'))
    if (component == "..")
      return false;
  return true;
}

} // namespace ArchiveMembers
