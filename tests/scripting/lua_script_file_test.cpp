// Device scripts are loaded through the program's own reader of regular files, and must load
// exactly as Lua's own file loader loads them: same chunk name in messages, the same line
// numbers after an interpreter line or a byte-order mark, precompiled chunks accepted. What
// is not a regular file is refused at once, as a file Lua cannot open.

#include "scripting/lua_script_file.h"

#include "support/temp_folder.h"
#include "support/test_files.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct Loaded {
  int status = -1;
  QString message; // the error, or what the chunk returns ("(nothing)" for no text)
};

// Loads with `load`, then runs a loaded chunk; its one result, or the error, as text.
template <class Load> Loaded LoadAndRun(Load load)
{
  lua_State* const L = luaL_newstate();
  luaL_openlibs(L);
  Loaded loaded;
  loaded.status = load(L);
  if (loaded.status == LUA_OK && lua_pcall(L, 0, 1, 0) != LUA_OK)
    loaded.status = -2;
  loaded.message = lua_isstring(L, -1) ? QString::fromUtf8(lua_tostring(L, -1)) : QStringLiteral("(nothing)");
  lua_close(L);
  return loaded;
}

// A precompiled chunk, as luac writes it.
QByteArray Precompiled(char const* source)
{
  lua_State* const L = luaL_newstate();
  QByteArray bytes;
  if (luaL_loadstring(L, source) == LUA_OK)
    lua_dump(
        L,
        [](lua_State*, void const* data, size_t size, void* out) {
          static_cast<QByteArray*>(out)->append(static_cast<char const*>(data), static_cast<int>(size));
          return 0;
        },
        &bytes, 0);
  lua_close(L);
  return bytes;
}

using LuaScriptFileTest = TempFolderTest;

TEST_F(LuaScriptFileTest, ARegularFileLoadsAsLuaItselfLoadsIt)
{
  QByteArray const bom("\xEF\xBB\xBF");
  struct Row {
    char const* label;
    QByteArray content;
    int status;          // LUA_OK when the chunk runs, else the load's status
    char const* message; // its result, or the end of its error
  };
  Row const rows[] = {
      {"a chunk", "return 1 + 1", LUA_OK, "2"},
      {"a syntax error on line 2", "x = 1\nx = = 2\n", LUA_ERRSYNTAX, ":2: unexpected symbol near '='"},
      {"an interpreter line keeps the line count", "#!/usr/bin/lua\nx = 1\nx = = 2\n", LUA_ERRSYNTAX,
       ":3: unexpected symbol near '='"},
      {"a byte-order mark", bom + "return 7", LUA_OK, "7"},
      {"a byte-order mark and an interpreter line", bom + "#!/usr/bin/lua\nreturn 8", LUA_OK, "8"},
      {"an interpreter line alone", "#!/usr/bin/lua", LUA_OK, "(nothing)"},
      {"a precompiled chunk", Precompiled("return 'compiled'"), LUA_OK, "compiled"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QString const path = this->path("SCRIPT.lua");
    ASSERT_TRUE(WriteFile(path, row.content));
    Loaded const ours = LoadAndRun([&](lua_State* L) { return LuaScriptFile::Load(L, path); });
    Loaded const luas = LoadAndRun([&](lua_State* L) { return luaL_loadfilex(L, path.toUtf8().constData(), nullptr); });
    EXPECT_EQ(ours.status, row.status) << ours.message.toStdString();
    EXPECT_TRUE(ours.message.endsWith(row.message)) << ours.message.toStdString();
    if (row.status != LUA_OK) {
      EXPECT_TRUE(ours.message.startsWith(path + ":")) << ours.message.toStdString();
    }
    EXPECT_EQ(ours.status, luas.status);
    EXPECT_EQ(ours.message, luas.message);
  }
}

TEST_F(LuaScriptFileTest, WhatIsNotARegularFileIsRefusedAsAFileLuaCannotOpen)
{
  ASSERT_TRUE(WriteFile(path("REAL.lua"), "return 'linked'"));
  ASSERT_TRUE(QFile::link(path("REAL.lua"), path("LINKED.lua")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("FIFO.lua")).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkdir(path("FOLDER.lua")));
  struct Row {
    char const* name;
    int status;
    QString message;
  };
  Row const rows[] = {
      {"LINKED.lua", LUA_OK, "linked"}, // the installation may link its scripts into place
      {"FIFO.lua", LUA_ERRFILE, "cannot open " + path("FIFO.lua") + ": is not a regular file"},
      {"FOLDER.lua", LUA_ERRFILE, "cannot open " + path("FOLDER.lua") + ": is not a regular file"},
      {"MISSING.lua", LUA_ERRFILE, "cannot open " + path("MISSING.lua") + ": No such file or directory"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString const script = path(row.name);
    // Aside, so that a load left waiting on the FIFO fails the test instead of hanging it.
    auto load = std::async(std::launch::async,
                           [&] { return LoadAndRun([&](lua_State* L) { return LuaScriptFile::Load(L, script); }); });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the load waits on a FIFO";
      int const writer = ::open(QFile::encodeName(path("FIFO.lua")).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
    }
    Loaded const loaded = load.get();
    EXPECT_EQ(loaded.status, row.status);
    EXPECT_EQ(loaded.message, row.message);
  }
}

} // namespace
