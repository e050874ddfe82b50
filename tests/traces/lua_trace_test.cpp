/*
 * Checks that errors traced from Lua name the script's file and current line, by registering a C
 * function traceError in a fresh Lua state and catching the traced text through TraceCapture.
 */
#include "support/trace_capture.h"
#include "traces/traces.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Lua-callable wrapper: luaL_checkstring raises a Lua error unless argument 1 is a string or
// number; it returns no values to Lua.
int traceError(lua_State* state)
{
  KyTracesLuaLevelError(state, QString::fromUtf8(luaL_checkstring(state, 1)), TRACES_MESSAGE_M);
  return 0;
}

std::unique_ptr<lua_State, void (*)(lua_State*)> newState()
{
  // The deleter closes the state when the pointer goes out of scope, also after a failed
  // assertion.
  std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), lua_close);
  luaL_openlibs(state.get());
  lua_register(state.get(), "traceError", traceError);
  return state;
}

} // namespace

TEST(LuaTrace, NamesTheScriptFileAndLine)
{
  TraceCapture capture;
  auto const state = newState();
  QByteArray const script = VDD_FIXTURES_DIR "/traces/scripts/main.lua";
  ASSERT_EQ(luaL_dofile(state.get(), script.constData()), LUA_OK) << lua_tostring(state.get(), -1);
  QStringList const errors = capture.errors();
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].endsWith("ERROR[LUA] [main.lua] (line 5) - negative -1")) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].endsWith("ERROR[LUA] [main.lua] (line 12) - bad value")) << errors[1].toStdString();
  // Only the second error is checked for the location prefix naming KyTracesLuaLevelError.
  EXPECT_TRUE(errors[1].contains(" KyTracesLuaLevelError() Line "));
}

TEST(LuaTrace, ChunkNamesAndMissingStackLevels)
{
  struct Row {
    char const* chunkName;
    char const* code;
    QString expected;
  };
  // A chunk name starting with @ is cut to its base name, with or without a folder; one starting
  // with = is kept whole, and % and %1 in the text are written unchanged.
  Row const rows[] = {
      {"@/opt/sim/scripts/main.lua", "\n\ntraceError('bad value')", "ERROR[LUA] [main.lua] (line 3) - bad value"},
      {"@main.lua", "traceError('no folder')", "ERROR[LUA] [main.lua] (line 1) - no folder"},
      {"=inline", "traceError('50% of %1')", "ERROR[LUA] [=inline] (line 1) - 50% of %1"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.chunkName);
    TraceCapture capture;
    auto const state = newState();
    ASSERT_EQ(luaL_loadbuffer(state.get(), row.code, strlen(row.code), row.chunkName), LUA_OK);
    ASSERT_EQ(lua_pcall(state.get(), 0, 0, 0), LUA_OK) << lua_tostring(state.get(), -1);
    EXPECT_TRUE(capture.hasError(row.expected)) << capture.errors().join("|").toStdString();
  }

  // Called from outside any script there is no calling level to read.
  TraceCapture capture;
  auto const state = newState();
  // With no running Lua function, and with no state at all, file and line are written as ?.
  KyTracesLuaLevelError(state.get(), "outside", TRACES_MESSAGE_M);
  KyTracesLuaLevelError(nullptr, "no state", TRACES_MESSAGE_M);
  EXPECT_TRUE(capture.hasError("ERROR[LUA] [?] (line ?) - outside"));
  EXPECT_TRUE(capture.hasError("ERROR[LUA] [?] (line ?) - no state"));
}
