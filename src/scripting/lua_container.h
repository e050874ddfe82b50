#pragma once

// The script instances of one simulation, one per script base name, in order of creation.

#include "scripting/lua_file.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class CLASS_LUA_CONTAINER
{
public:
  CLASS_LUA_CONTAINER() = default;
  ~CLASS_LUA_CONTAINER();
  CLASS_LUA_CONTAINER(CLASS_LUA_CONTAINER const&) = delete;
  CLASS_LUA_CONTAINER& operator=(CLASS_LUA_CONTAINER const&) = delete;

  // The instance of the path's base name: the existing one (alreadyExists set to true;
  // a second file of the same base name in another folder gets the first one's instance)
  // or a new one appended to the list.
  QSharedPointer<CLASS_LUA_FILE> CreateLuaFileInstance(QString const& luaFilePath, QString const& typedefFolder,
                                                       bool& alreadyExists);
  QList<QSharedPointer<CLASS_LUA_FILE>>& GetLuaFile() { return m_luaFiles; }
  void ClearData();

  // The file name without folder and extension: "Lua/MAIN.lua" gives "MAIN", "A.B.lua" "A.B".
  static QString BaseName(QString const& luaFilePath);

private:
  QList<QSharedPointer<CLASS_LUA_FILE>> m_luaFiles;
};
