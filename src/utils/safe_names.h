#pragma once

#include <QString>

// Checks for names and paths that come from outside (requests, archives, descriptor files)
// before they touch the file system.
namespace SafeNames
{

// A bare name: not empty, not "." or "..", no "/", "\", NUL, control or format character
// (C0, C1, the bidirectional overrides and the like, which make one name display as
// another), no half of a surrogate pair, and not starting with "-" (so it can never read
// as an option of a child program).
bool IsSafeBareName(QString const& name);

// The most bytes a session name takes in UTF-8: a name derived from it (an upgrade's copy
// adds "_" and ten digits) must still fit the file system's 255-byte file names.
constexpr int MaxSessionNameBytes = 200;

// A session name: a safe bare name that does not start with "." (the store never lists a
// hidden folder, so such a session could be made but never seen) and takes at most
// MaxSessionNameBytes bytes in UTF-8.
bool IsSafeSessionName(QString const& name);

// True when `path`, once made absolute and cleaned, lies inside `folder` (or is `folder`
// itself). Symbolic links on the way are resolved when they exist, so a link cannot lead
// out of the folder.
bool IsPathInside(QString const& path, QString const& folder);

} // namespace SafeNames
