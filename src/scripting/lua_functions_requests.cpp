// Native functions for raw output, shutdown, backup import and export, the end of the
// initialisation, script traces and folder listings.

#include "scripting/lua_functions.h"
#include "scripting/lua_native_support.h"
#include "scripting/script_file_access.h"

#include "traces/traced_ini.h"
#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/utils.h"

#include "lauxlib.h"
#include "lua.h"

#include <QCoreApplication>
#include <QDir>

using namespace LuaNative;

// Takes exactly two arguments, a raw data string and a port number. Both are checked before
// anything is refused, so a call with two bad arguments writes both traces. The port is truncated
// toward zero and clamped to int, so 4.9 gives port 4. The script gets no result in any case.
int CLASS_LUA_FUNCTIONS::SendRawData(lua_State* L)
{
  if (lua_gettop(L) != 2) {
    TraceError(L, QStringLiteral("Number of invalid parameters for SendRawData function."));
    ClearAndCollect(L);
    return 0;
  }
  bool const textValid = IsString(L, 1);
  if (!textValid)
    TraceError(L, QStringLiteral("Invalid rawData during raw data traitment."));
  bool const portValid = IsNumber(L, 2);
  if (!portValid)
    TraceError(L, QStringLiteral("Invalid portNumber during raw data traitment."));
  if (textValid && portValid && m_pLuaFunctions)
    emit m_pLuaFunctions->signal_RawData(ToText(L, 1), TruncateToInt(L, 2));
  ClearAndCollect(L);
  return 0;
}

int CLASS_LUA_FUNCTIONS::Shutdown(lua_State* L)
{
  // The script's exit status is ignored; a script that cannot even start is a fault to see.
  QString const settings = InstallPaths::SettingsFile(QCoreApplication::applicationDirPath());
  QString settingsNotRead;
  // Whatever ShutdownVirtualMachine leaves in settingsNotRead is passed to TellNotRead under
  // shutdownScript, even when the start failed.
  if (!CLASS_UTILS::ShutdownVirtualMachine(settings, &settingsNotRead))
    KY_TRACE_ERROR(QStringLiteral("The shutdown script could not be started"));
  TracedIni::TellNotRead(settings, QStringLiteral("shutdownScript"), settingsNotRead);
  ClearAndCollect(L);
  return 0;
}

// The request is chosen by the argument count. One argument (a file name) unpacks and returns the
// status code and error text left by the slot, or 0 and empty text when no object is connected.
// Two arguments cancel, whatever their values. Three apply with three file types. Any other count
// returns false alone.
int CLASS_LUA_FUNCTIONS::ImportRequests(lua_State* L)
{
  // The file types are read from the arguments' text, so the float 3.0 ("3.0") gives 0.
  auto fileType = [L](int argument) { return ToTextLikeLua(L, argument).toInt(); };
  switch (lua_gettop(L)) {
  case 1: {
    QString const fileName = ToTextLikeLua(L, 1);
    qint32 statusCode = 0;
    QString errorText;
    if (m_pLuaFunctions)
      emit m_pLuaFunctions->signal_ImportUnpackRequests(fileName, statusCode, errorText);
    ClearAndCollect(L);
    // Results are pushed only after ClearAndCollect, because it empties the stack and would drop
    // anything pushed before it.
    lua_pushinteger(L, statusCode);
    PushText(L, errorText);
    return 2;
  }
  case 2:
    if (m_pLuaFunctions)
      emit m_pLuaFunctions->signal_ImportCancelRequests();
    ClearAndCollect(L);
    return 0;
  case 3: {
    bool applied = false;
    qint32 const userFileType = fileType(1);
    qint32 const plumoxFileType = fileType(2);
    qint32 const varMemoryFileType = fileType(3);
    if (m_pLuaFunctions)
      emit m_pLuaFunctions->signal_ImportApplyRequests(userFileType, plumoxFileType, varMemoryFileType, applied);
    ClearAndCollect(L);
    return 0;
  }
  default:
    ClearAndCollect(L);
    lua_pushboolean(L, false);
    return 1;
  }
}

// The single file type is read from the argument's text. So 2 and "2" both give 2, while 2.0 and
// -1 give 0, because toUInt refuses "2.0" and "-1". A wrong argument count, or a failure reported
// by the slot, returns false alone. Success returns true and the file name.
int CLASS_LUA_FUNCTIONS::ExportRequests(lua_State* L)
{
  if (lua_gettop(L) != 1) {
    ClearAndCollect(L);
    lua_pushboolean(L, false);
    return 1;
  }
  quint32 const fileType = ToTextLikeLua(L, 1).toUInt();
  bool success = false;
  QString fileName;
  if (m_pLuaFunctions)
    emit m_pLuaFunctions->signal_ExportRequests(fileType, success, fileName);
  ClearAndCollect(L);
  lua_pushboolean(L, success);
  if (!success)
    return 1;
  PushText(L, fileName);
  return 2;
}

// Ignores its arguments and does not clear the stack; returning 0 gives the script no result
// either way.
int CLASS_LUA_FUNCTIONS::InitFinished(lua_State*)
{
  if (m_pLuaFunctions)
    emit m_pLuaFunctions->SIGNAL_InitFinished();
  return 0;
}

// Takes a level number and a message. Each bad one gets its own trace before the call gives up.
// Levels 0, 1 and 2 write an info, error or debug trace. Any other level writes nothing: -1, for
// example, becomes 4294967295 after the casts and fails the level < 3 test.
int CLASS_LUA_FUNCTIONS::KyTraceLuaLevel(lua_State* L)
{
  bool valid = IsNumber(L, 1);
  if (!valid)
    TraceError(L, QStringLiteral("Invalid parameter."));
  if (!IsString(L, 2)) {
    TraceError(L, QStringLiteral("Invalid parameter."));
    valid = false;
  }
  if (!valid) {
    ClearAndCollect(L);
    return 0;
  }
  auto const level = static_cast<unsigned int>(static_cast<unsigned long long>(TruncateToInteger(L, 1)));
  QString const message = ToText(L, 2);

  QString file = QStringLiteral("?");
  QString line = QStringLiteral("?");
  lua_Debug caller{};
  // Stack level 1 is the script function that called this native one, and "Sl" fills source and
  // currentline. A source starting with '@' is a file name, and only its last '/' part is kept, so
  // "@scripts/boot.lua" gives boot.lua. Without debug information, file and line stay "?".
  if (lua_getstack(L, 1, &caller) != 0 && lua_getinfo(L, "Sl", &caller) != 0) {
    QString source = QString::fromUtf8(caller.source ? caller.source : "");
    if (source.startsWith(QLatin1Char('@')))
      source.remove(0, 1);
    file = source.section(QLatin1Char('/'), -1);
    line = QString::number(caller.currentline);
  }
  static char const* const kKinds[] = {"INFO", "ERROR", "DEBUG"};
  if (level < 3) {
    QString const text = KyTracesFormatLocation(
        __FILE__, __func__, __LINE__,
        QStringLiteral("LUA[%1] [%2] (line %3) - %4").arg(QLatin1String(kKinds[level]), file, line, message));
    if (level == 0)
      KyTracesLevelInfo(text, TRACES_MESSAGE_M);
    else if (level == 1)
      KyTracesLevelError(text, TRACES_MESSAGE_M);
    else
      KyTracesLevelDebug(text);
  }
  ClearAndCollect(L);
  return 0;
}

// Returns a table 1..n of the plain file names in the folder, with no subfolders, sorted by name
// ignoring case. A wrong argument count or a non-string path returns nothing at all, not an empty
// table.
int CLASS_LUA_FUNCTIONS::GetFilesInDirectory(lua_State* L)
{
  if (lua_gettop(L) != 1) {
    TraceError(L, QStringLiteral("Invalid argument number"));
    ClearAndCollect(L);
    return 0;
  }
  if (!IsString(L, 1)) {
    TraceError(L, QStringLiteral("Invalid directory path"));
    ClearAndCollect(L);
    return 0;
  }
  // A folder the scripts may not read lists as a missing one: empty. The folder listed is
  // the one judged, not the text given.
  ScriptFileAccess::JudgedPath const folder = ScriptFileAccess::JudgeRead(ToText(L, 1));
  QStringList const names =
      TraceRefusal(L, folder.refusal)
          ? QStringList()
          : QDir(folder.target).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  ClearAndCollect(L);
  // The table is presized to the name count, and lua_rawseti stores each name at 1, 2, … without
  // metamethods.
  lua_createtable(L, names.size(), 0);
  lua_Integer position = 0;
  for (QString const& name : names) {
    PushText(L, name);
    lua_rawseti(L, -2, ++position);
  }
  return 1;
}
