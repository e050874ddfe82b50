#pragma once

#include "utils/tar_listing.h"

#include <QString>

// What an uploaded session archive may hold: plain files and folders below "Sessions/"
// under relative paths that never climb out of the folder they are unpacked into. Checked
// twice: on tar's listing before anything is unpacked, and on the unpacked tree itself.
namespace SessionArchiveMembers
{

// True for a plain file or a folder whose path is relative, starts with "Sessions/", has
// no ".." component and no control character; otherwise `problem` tells why not.
bool CheckMember(TarListing::Member const& member, QString& problem);

// Some files are read whole, by the upload itself or by every later sessions list, start
// or download: the archive's description file, a session's information file and inputs
// descriptor, its own Triggers.json and description files. The most that is read of the
// file at `name` ("Sessions/..."), or -1 when it is none of them.
qint64 ReadBound(QByteArray const& name);

// True when the member is no file read whole, or within what its reader takes; otherwise
// `problem` names the member, its size and that bound.
bool CheckReadMemberSize(TarListing::Member const& member, QString& problem);

// True when the tree below `folder` (links never followed) holds only plain files and
// folders; otherwise `problem` names the first other entry.
bool CheckExtractedTree(QString const& folder, QString& problem);

// Gives every entry below `folder` the modes this program gives what it creates itself
// (read and write for the owner, folders searchable, less the umask), whatever modes the
// archive asked for: a read-only file would make every later save fail, a folder that
// cannot be read would be taken in empty.
bool GiveOwnModes(QString const& folder);

} // namespace SessionArchiveMembers
