#pragma once

// What the session files share: the information file's name, lenient readers of its
// members, and the atomic write of a session's JSON document with its two traces.

#include "utils/file_bounds.h"
#include "utils/regular_file.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace SessionJson
{

inline QString const kInformationFileName = QStringLiteral("SessionInformationsFile.json");

// The texts of an array member; a non-text element reads as the empty text.
QStringList TextList(QJsonValue const& value);
// A text member; anything else (or nothing) reads as the empty text.
QString TextMember(QJsonObject const& object, QString const& key);

// The whole text of a session's own file. A link at its name, a FIFO that would hold the
// program, or a file beyond `bound` is not read: false after the trace "Error: Failed to
// open file <shown>" and, for what stands at the name, "The file <path> is a link: it is
// not read" (or "... is not a regular file ...", "... holds <size> bytes, more than <bound>
// ...").
bool ReadOwnFile(QString const& path, QString const& shown, QByteArray& content,
                 qint64 bound = FileBounds::kSessionOwnFile);

// Rewrites the file atomically with the object as indented JSON (the old one stays whole on
// any failure). A file that cannot be created traces `cannotCreateTrace` (default "Error:
// Failed to create file <path>"), a short write "Error: Failed to write file <path>".
// A document beyond `bound`, the most the file's reader takes, would never be read back:
// it is not written, after the trace "Error: Failed to create file <path>: <what> would
// hold <size> bytes, more than the <bound> that are read of it" (`what` defaults to "the
// document").
bool WriteDocument(QString const& path, QJsonObject const& object, qint64 bound,
                   QString const& cannotCreateTrace = QString(), QString const& what = QString());

} // namespace SessionJson
