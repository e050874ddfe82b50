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

// How the last component of a path is taken when it is a symbolic link.
enum class LastLink {
  Followed, // as opening the path takes it
  Kept,     // as removing or renaming over the path takes it: the link itself
};

// The absolute path, free of links, that the system reaches for `path`: made absolute
// against the working folder, then walked from the root one component at a time, each link
// followed where it is met (its target as written) and ".." applied to the folder reached,
// never to the text. A tail that does not exist yet is appended as it stands, and may hold
// only plain names. Empty when that cannot be told: an empty path or one holding a NUL, more
// links than the system follows (a loop), an unreadable link, or "." or ".." after a missing
// component.
QString ResolvedPath(QString const& path, LastLink lastLink = LastLink::Followed);

// True when `path` leads inside `folder` (or to `folder` itself), both resolved as
// ResolvedPath does, so no link and no ".." after a link can lead out of the folder.
bool IsPathInside(QString const& path, QString const& folder);

} // namespace SafeNames
