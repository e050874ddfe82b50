#pragma once

// Error traces of the variable model. Several operations trace on behalf of the entry
// point that a caller sees (a command's traces are CommandManager's even when a helper
// writes them), so the function name can be given explicitly.

#include "traces/trace_format.h"
#include "traces/traces.h"

#define MODEL_TRACE_ERROR_IN(function, message)                                                                        \
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, (function), __LINE__, (message)), TRACES_MESSAGE_M)

// Texts that come from clients or from uploaded description files may hold control
// characters; they are made visible so that one trace stays one line.
inline QString ModelTraceText(QString const& text)
{
  return TraceFormat::EscapeControlCharacters(text);
}

// What a client sent (index lists, values): cut to a bounded length as well.
inline QString ModelClientText(QString const& text)
{
  return TraceFormat::ClientText(text);
}
