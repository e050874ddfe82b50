#pragma once

#include <QByteArray>
#include <QString>

// What an uploaded session archive may hold: plain files and folders under relative paths
// that never climb out of the folder they are unpacked into. Checked twice: on tar's
// listing before anything is unpacked, and on the unpacked tree itself.
namespace SessionArchiveMembers
{

// `names` and `verbose` are the outputs of "tar -tzf" and "tar -tvzf" on the same archive,
// both with "--quoting-style=escape" (one member per line; the verbose line starts with the
// member's type). True when every member is a plain file or a folder whose path is
// relative, has no ".." component and no escaped character; otherwise `problem` tells
// which member was refused.
bool CheckListing(QByteArray const& names, QByteArray const& verbose, QString& problem);

// True when the tree below `folder` (links never followed) holds only plain files and
// folders; otherwise `problem` names the first other entry.
bool CheckExtractedTree(QString const& folder, QString& problem);

} // namespace SessionArchiveMembers
