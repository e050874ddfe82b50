#pragma once

// What the sessions store takes for a session folder, and the refusal of folders that are
// links. The store's folder can hold what others laid there and the program often runs as
// root: a link standing at a session's folder, or at a folder inside one, would have the
// store list, start, copy and save whatever it leads to (a "Conf" linked to /etc saves
// /etc/Conf.json).

#include <QString>
#include <QStringList>

namespace SessionFolders
{

// The sessions a sessions folder holds: its sub-folders that are neither links nor hidden,
// sorted by name ignoring case.
QStringList Names(QString const& sessionsFolder);

// True when a symbolic link (dangling or not) stands at `folder`; nothing of a session is
// then read or written through it. The refusal is traced, naming the link, and `reason`
// (when given) receives "the folder <folder> is a link".
bool RefusedAsLink(QString const& folder, QString* reason = nullptr);

// Traces each folder a copy did not write into because it is a link.
void TraceRefusedLinks(QStringList const& links);

} // namespace SessionFolders
