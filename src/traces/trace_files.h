#pragma once

// File-system steps of starting a pair of log files: run numbering, the first line written
// directly (so it always stands first), and the CURRENT links.

#include <QString>

class QFile;

namespace TraceFiles
{

// Opens `file` on the path for appending (made when missing) as a log file only: a symbolic
// link or anything but a regular file laid at that name is refused, never written through,
// nor is a pipe waited on. A regular file that has another name too (a backup that
// hard-links the logs folder) is left to that name: ours is removed and a fresh file is made
// under it, and `startedAnew` (when given) is set so that the caller says so in the new file.
// False, with errno telling why, when refused or when it cannot be opened. The QFile carries
// no name afterwards.
bool OpenForAppend(QString const& path, QFile& file, bool* startedAnew = nullptr);

// The text of the line that starts a file made afresh by OpenForAppend.
QString StartedAnewText();

// One more than the largest run number found in the folder's log names ("<n>_..."), 0 if none.
quint32 NextRunNumber(QString const& folder);

// Creates (appends to) the error then the information file and writes the line to both
// (opened by OpenForAppend). A file started anew there takes `startedAnewLine` just after
// that line, which stays first.
// When reportFailure is set, the failing file is named on the standard error stream.
bool WriteFirstLines(QString const& errorPath, QString const& infoPath, QString const& line,
                     QString const& startedAnewLine, bool reportFailure);

// Points folder/CURRENT_ERROR.log and folder/CURRENT_INFO.log at the two files. Failures go
// unnoticed: the links then keep their old targets.
void RelinkCurrent(QString const& folder, QString const& errorPath, QString const& infoPath);

} // namespace TraceFiles
