#pragma once

// Argument reading shared by the native "simulator_" functions. None of these raises a
// Lua error: a native function reports a bad argument with a trace and returns normally.

#include "lua.h"

#include <QString>

#include <vector>

namespace LuaNative
{

// Strict type tests: a number is not a string and a numeric string is not a number.
inline bool IsString(lua_State* L, int index)
{
  return lua_type(L, index) == LUA_TSTRING;
}
inline bool IsNumber(lua_State* L, int index)
{
  return lua_type(L, index) == LUA_TNUMBER;
}

QString ToText(lua_State* L, int index);
void PushText(lua_State* L, QString const& text);
// Lua's own string form of a number or string; any other value gives the empty text.
QString ToTextLikeLua(lua_State* L, int index);
// Truncated toward zero; a float beyond the target range is clamped to it and NaN gives 0.
lua_Integer TruncateToInteger(lua_State* L, int index);
int TruncateToInt(lua_State* L, int index);
// Integers as exact decimal text, floats with six significant digits ("0.5", "1.23457e+06").
QString NumberToText(lua_State* L, int index);
// A decimal number as Qt reads it; any other text gives 0.
unsigned int TextToUInt(QString const& text);

// Error trace naming the calling script's file and line.
void TraceError(lua_State* L, QString const& message);
// Traces a refusal (a path or an image a file function may not use) as an error; true when
// there is one, false for the empty text.
bool TraceRefusal(lua_State* L, QString const& refusal);

// Ends a native call before its results are pushed: drops the arguments and runs a full
// collection of the calling state.
void ClearAndCollect(lua_State* L);

// Reads the index arguments from position `first` to the top: a text with a comma
// replaces the index gathered so far by its comma-separated numbers, any other text or a
// number adds one entry (a number keeps the low 32 bits of its truncation). Any other value
// writes `badIndexTrace` and makes the result false; the remaining arguments are still read.
bool ReadIndexArguments(lua_State* L, int first, QString const& badIndexTrace, std::vector<unsigned int>& index);

} // namespace LuaNative
