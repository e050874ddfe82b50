#include "scripting/lua_script_file.h"

#include "utils/regular_file.h"

#include "lauxlib.h"

namespace LuaScriptFile
{

namespace
{

// What Lua's own file loader hands its parser: the bytes after a byte-order mark, and, when
// they start with "#" (an interpreter line), a line end in place of that first line so that
// every later line keeps its number.
QByteArray ChunkText(QByteArray const& content)
{
  static QByteArray const byteOrderMark("\xEF\xBB\xBF");
  int const start = content.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
  if (content.size() <= start || content.at(start) != '#')
    return content.mid(start);
  int const lineEnd = content.indexOf('\n', start);
  return lineEnd < 0 ? QByteArray("\n") : "\n" + content.mid(lineEnd + 1);
}

} // namespace

int Load(lua_State* L, QString const& path)
{
  QByteArray const name = path.toUtf8();
  QByteArray content;
  RegularFile::Outcome const read = RegularFile::Read(path, RegularFile::Links::Follow, content);
  if (!read.ok()) {
    lua_pushfstring(L, "cannot open %s: %s", name.constData(), read.reason.toUtf8().constData());
    return LUA_ERRFILE;
  }
  QByteArray const chunk = ChunkText(content);
  QByteArray const chunkName = "@" + name;
  return luaL_loadbufferx(L, chunk.constData(), static_cast<size_t>(chunk.size()), chunkName.constData(), nullptr);
}

} // namespace LuaScriptFile
