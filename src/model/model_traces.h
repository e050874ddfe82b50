#pragma once

// Error traces of the variable model: KY_TRACE_ERROR, or KY_TRACE_ERROR_IN where a helper
// traces on behalf of the entry point a caller sees.

#include "traces/trace_format.h"
#include "traces/traces.h"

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
