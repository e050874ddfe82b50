#pragma once

// File-system steps of starting a pair of log files: run numbering, the first line written
// directly (so it always stands first), and the CURRENT links.

#include <QString>

namespace TraceFiles
{

// One more than the largest run number found in the folder's log names ("<n>_..."), 0 if none.
quint32 NextRunNumber(QString const& folder);

// Creates (appends to) the error then the information file and writes the line to both.
// When reportFailure is set, the failing file is named on the standard error stream.
bool WriteFirstLines(QString const& errorPath, QString const& infoPath, QString const& line, bool reportFailure);

// Points folder/CURRENT_ERROR.log and folder/CURRENT_INFO.log at the two files. Failures go
// unnoticed: the links then keep their old targets.
void RelinkCurrent(QString const& folder, QString const& errorPath, QString const& infoPath);

} // namespace TraceFiles
