#pragma once

// Building blocks of a log line, shared by the core functions and the writer set-up.

#include "traces/traces.h"

#include <QString>

namespace TraceFormat
{

// A thread's object name as it appears in a line: every "THREAD_" removed, "UNKNOWN" when unnamed.
QString ThreadNameForLog(QString const& objectName);
// The calling thread's name as it appears in a line.
QString GetThreadName();
// Milliseconds since the epoch, at least 13 digits.
QString ConvertToTraceFormatTime(qint64 msecsSinceEpoch);
// prefix + local date and time as "yyyy-MM-dd_HH-mm-ss" + ".log"
QString GetTraceFileName(QString const& prefix);
// A number left-padded with "0" to at least the width (a longer number is written in full).
QString PaddedNumber(quint32 number, int width);
// Control characters become visible escapes so that one trace always stays one line.
QString EscapeControlCharacters(QString const& text);
// Text that came from a client (an index list, a value, a web page's origin): a client
// decides its length, and logs rotate by line count, so a trace keeps only its first
// kClientTextLength characters, followed by "... (<n> bytes)" with the full size in UTF-8;
// control characters are escaped.
constexpr int kClientTextLength = 200;
QString ClientText(QString const& text);
// "[time][thread][marker]text\n", stamped now, in the calling thread.
QString BuildLine(QString const& text, _TRACES_MESSAGE_TYPE type);

} // namespace TraceFormat
