#pragma once

// Loading a device script file into an interpreter state.

#include "lua.h"

#include <QString>

namespace LuaScriptFile
{

// Loads the file as a chunk, as luaL_loadfilex would: named "@" + path in Lua's messages, a
// UTF-8 byte-order mark and a first line starting with "#" left out (the line count kept),
// text or precompiled. Only a regular file is read (a link to one is followed: the
// installation may link its scripts into place); anything else leaves the message
// "cannot open <path>: <why>" and LUA_ERRFILE, as a file Lua cannot open does.
int Load(lua_State* L, QString const& path);

} // namespace LuaScriptFile
