// Native functions that start and poll timers and raise flags.

#include "scripting/lua_functions.h"
#include "scripting/lua_native_support.h"

#include "lua.h"

using namespace LuaNative;

// Expects a name string and a duration number; the duration is truncated to int. One text is
// always returned: the name the slot writes into timerName, or empty text when an argument is bad
// or no object is connected. Only a wrong argument count returns nothing.
int CLASS_LUA_FUNCTIONS::LaunchTimer(lua_State* L)
{
  if (lua_gettop(L) != 2) {
    TraceError(L, QStringLiteral("Error has been encountered during the launch of a timer."));
    ClearAndCollect(L);
    return 0;
  }
  QString timerName;
  bool const nameValid = IsString(L, 1);
  if (!nameValid)
    TraceError(L, QStringLiteral("Invalid timer name during the launch of a counter."));
  if (IsNumber(L, 2)) {
    int const duration = TruncateToInt(L, 2);
    if (nameValid && m_pLuaFunctions)
      emit m_pLuaFunctions->signal_LaunchTimer(ToText(L, 1), duration, timerName);
  } else {
    TraceError(L, QStringLiteral("Invalid timer time during the launch of a counter."));
  }
  ClearAndCollect(L);
  PushText(L, timerName);
  return 1;
}

// Returns false whenever the argument is not a string or no object answers; only a wrong argument
// count returns no value.
int CLASS_LUA_FUNCTIONS::TimerIsElapsed(lua_State* L)
{
  if (lua_gettop(L) != 1) {
    TraceError(L, QStringLiteral("Error has been encountered while checking the timer is completed."));
    ClearAndCollect(L);
    return 0;
  }
  bool elapsed = false;
  if (IsString(L, 1)) {
    if (m_pLuaFunctions)
      emit m_pLuaFunctions->signal_TimerIsElapsed(ToText(L, 1), elapsed);
  } else {
    TraceError(L, QStringLiteral("Invalid timer ID during the application end of a counter."));
  }
  ClearAndCollect(L);
  lua_pushboolean(L, elapsed);
  return 1;
}

// The checks are chained, so only the first failing one is traced.
int CLASS_LUA_FUNCTIONS::SetFlag(lua_State* L)
{
  if (lua_gettop(L) != 1)
    TraceError(L, QStringLiteral("Error has been encountered during setting a flag."));
  else if (!IsString(L, 1))
    TraceError(L, QStringLiteral("Invalid flag name during flag raising."));
  else if (m_pLuaFunctions)
    emit m_pLuaFunctions->signal_SetFlag(ToText(L, 1));
  ClearAndCollect(L);
  return 0;
}
