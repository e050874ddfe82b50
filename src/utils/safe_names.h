#pragma once

#include <QString>

// Checks for names and paths that come from outside (requests, archives, descriptor files)
// before they touch the file system.
namespace SafeNames
{

// A bare name: not empty, not "." or "..", no "/", "\", NUL or control character, and
// not starting with "-" (so it can never read as an option of a child program).
bool IsSafeBareName(QString const& name);

// True when `path`, once made absolute and cleaned, lies inside `folder` (or is `folder`
// itself). Symbolic links on the way are resolved when they exist, so a link cannot lead
// out of the folder.
bool IsPathInside(QString const& path, QString const& folder);

} // namespace SafeNames
