/*
 * Keeps one script instance per base name: a lookup by base name returns the existing instance,
 * otherwise a new one is created and appended.
 */
#include "scripting/lua_container.h"

CLASS_LUA_CONTAINER::~CLASS_LUA_CONTAINER()
{
  ClearData();
}

QString CLASS_LUA_CONTAINER::BaseName(QString const& luaFilePath)
{
  int const start = luaFilePath.lastIndexOf(QLatin1Char('/')) + 1;
  // With no dot the length is negative and the rest is kept; "a.b/c": start 4, dot 1, length -3,
  // giving "c"; "Lua/MAIN.lua": start 4, dot 8, giving "MAIN".
  int const length = luaFilePath.lastIndexOf(QLatin1Char('.')) - start;
  return length < 0 ? luaFilePath.mid(start) : luaFilePath.mid(start, length);
}

QSharedPointer<CLASS_LUA_FILE> CLASS_LUA_CONTAINER::CreateLuaFileInstance(QString const& luaFilePath,
                                                                          QString const& typedefFolder,
                                                                          bool& alreadyExists)
{
  QString const baseName = BaseName(luaFilePath);
  for (QSharedPointer<CLASS_LUA_FILE> const& instance : m_luaFiles) {
    if (instance->GetFileName() == baseName) {
      alreadyExists = true;
      return instance;
    }
  }
  m_luaFiles.append(CLASS_LUA_FILE::Create(baseName, luaFilePath, typedefFolder));
  return m_luaFiles.last();
}

void CLASS_LUA_CONTAINER::ClearData()
{
  // Swapped out first: a script's closing entry point may reach the container again.
  QList<QSharedPointer<CLASS_LUA_FILE>> released;
  // The instances are released when the local list goes out of scope, after m_luaFiles is already
  // empty.
  released.swap(m_luaFiles);
}
