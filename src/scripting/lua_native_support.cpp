/*
 * Implements the argument helpers the native "simulator_" functions share. The type tests choose
 * how an argument is read; the To* and Truncate* helpers turn it into Qt text or a bounded
 * integer. The trace helpers report a bad argument against the calling script. A native call reads
 * its arguments with these helpers, then calls ClearAndCollect, and only then pushes its results.
 */
#include "scripting/lua_native_support.h"

#include "traces/traces.h"
#include "utils/utils.h"

#include <cmath>
#include <limits>

namespace LuaNative
{

namespace
{
// Integers are clamped in exact integer arithmetic; floats are truncated, then compared with the
// bounds. For int, 3e9 gives 2147483647 and -2.7 gives -2. For lua_Integer, the upper bound
// converts to 2^63, so a float 2^63 compares equal and is clamped rather than cast. lua_tonumber
// reads a numeric string like "12" as 12 and other non-numbers as 0.
template <class Integer> Integer TruncateClamped(lua_State* L, int index)
{
  if (lua_isinteger(L, index)) {
    lua_Integer const value = lua_tointeger(L, index);
    if (value < static_cast<lua_Integer>(std::numeric_limits<Integer>::min()))
      return std::numeric_limits<Integer>::min();
    if (value > static_cast<lua_Integer>(std::numeric_limits<Integer>::max()))
      return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
  }
  lua_Number const value = std::trunc(lua_tonumber(L, index));
  if (std::isnan(value))
    return 0;
  // Compared as floats: the bounds of a 64-bit integer are not exact floats.
  if (value <= static_cast<lua_Number>(std::numeric_limits<Integer>::min()))
    return std::numeric_limits<Integer>::min();
  if (value >= static_cast<lua_Number>(std::numeric_limits<Integer>::max()))
    return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}
} // namespace

QString ToText(lua_State* L, int index)
{
  size_t length = 0;
  char const* text = lua_tolstring(L, index, &length);
  // The length is passed so embedded zero bytes are kept. For a value that is neither string nor
  // number, lua_tolstring gives NULL and the result is a null QString.
  return text ? QString::fromUtf8(text, static_cast<int>(length)) : QString();
}

void PushText(lua_State* L, QString const& text)
{
  QByteArray const bytes = text.toUtf8();
  lua_pushlstring(L, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString ToTextLikeLua(lua_State* L, int index)
{
  if (!IsString(L, index) && !IsNumber(L, index))
    return QString();
  // Converted on a copy so that the argument itself keeps its type.
  lua_pushvalue(L, index);
  QString const text = ToText(L, -1);
  lua_pop(L, 1);
  return text;
}

lua_Integer TruncateToInteger(lua_State* L, int index)
{
  return TruncateClamped<lua_Integer>(L, index);
}

int TruncateToInt(lua_State* L, int index)
{
  return TruncateClamped<int>(L, index);
}

QString NumberToText(lua_State* L, int index)
{
  if (lua_isinteger(L, index))
    return QString::number(static_cast<qlonglong>(lua_tointeger(L, index)));
  // With 'g', a float 2.0 gives "2", unlike Lua's own "2.0", and 3.14159265 gives "3.14159".
  return QString::number(lua_tonumber(L, index), 'g', 6);
}

unsigned int TextToUInt(QString const& text)
{
  return CLASS_UTILS::StringVectorToUIntVector({text}).front();
}

void TraceError(lua_State* L, QString const& message)
{
  KyTracesLuaLevelError(L, message, TRACES_MESSAGE_M);
}

bool TraceRefusal(lua_State* L, QString const& refusal)
{
  if (refusal.isEmpty())
    return false;
  TraceError(L, refusal);
  return true;
}

void ClearAndCollect(lua_State* L)
{
  lua_settop(L, 0);
  // LUA_GCCOLLECT runs a full cycle, so every native call that ends here pays for one.
  lua_gc(L, LUA_GCCOLLECT, 0);
}

bool ReadIndexArguments(lua_State* L, int first, QString const& badIndexTrace, std::vector<unsigned int>& index)
{
  bool valid = true;
  int const last = lua_gettop(L);
  for (int argument = first; argument <= last; ++argument) {
    if (IsString(L, argument)) {
      QString const text = ToText(L, argument);
      // For example, 9 then "1,2" gives {1, 2}, dropping the 9 read earlier, while "1,2" then 5
      // gives {1, 2, 5}.
      if (text.contains(QLatin1Char(',')))
        index = CLASS_UTILS::StringVectorToUIntVector(CLASS_UTILS::Explode(text, QStringLiteral(",")));
      else
        index.push_back(TextToUInt(text));
    } else if (IsNumber(L, argument)) {
      index.push_back(static_cast<unsigned int>(static_cast<unsigned long long>(TruncateToInteger(L, argument))));
    } else {
      TraceError(L, badIndexTrace);
      valid = false;
    }
  }
  return valid;
}

} // namespace LuaNative
