#pragma once

#include <QString>
#include <QStringList>

// The sweep of a tree just unpacked from an archive that came from outside: anything but
// plain files and folders (links, devices, pipes, sockets) is removed or refused, as the
// intake asks. Links are never followed.
namespace ArchiveTree
{

enum class Unsafe {
  Removed, // every such entry is removed (never a link's target)
  Refused, // the sweep stops at the first one
};

enum class Links {
  Unsafe,         // every link is unsafe
  KeptWhenInside, // a link whose target leads inside the folder (it may not exist yet) is kept
};

struct Policy {
  Unsafe unsafe = Unsafe::Refused;
  Links links = Links::Unsafe;
};

// Sweeps the tree below `folder`. Returns the path of the entry refused, or an empty string
// when none was (every unsafe entry removed, or none there).
QString Sweep(QString const& folder, Policy const& policy);

// The same sweep of the given entries below `folder` only, each with what it holds: an
// archive unpacked into a folder that already held entries of its own is judged by what it
// made, not by what stood there before.
QString SweepEntries(QString const& folder, QStringList const& entries, Policy const& policy);

// True when the absolute path `path` leads inside `root` (a canonical path, or `root`
// itself), link by link, a tail that does not exist yet taken as it stands. False when that
// cannot be told: a loop of links, an unreadable link, or ".." after a missing component.
bool LeadsInside(QString const& path, QString const& root);

} // namespace ArchiveTree
