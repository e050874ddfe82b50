#include "scripting/lua_file.h"

#include "scripting/lua_native_support.h"
#include "scripting/lua_script_file.h"
#include "traces/traces.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <QDir>

namespace
{
QString const kLuaProcess = QStringLiteral("LuaProcess");
QString const kLuaRequest = QStringLiteral("LuaRequest");
QString const kLuaCreation = QStringLiteral("LuaCreation");

// The interpreter's default module paths begin with the current folder ("./?.lua",
// "./?/init.lua", "./?.so"), and so may a LUA_PATH of the environment. The current folder
// is the program's own, often the partition, where clients copy files: a module found there
// would run with the program's rights at the next `require`. Every template that does not
// start at the root is relative to that folder, and is left out of the field of the
// "package" table on top of the stack.
void KeepAbsoluteTemplatesOnly(lua_State* L, char const* field)
{
  lua_getfield(L, -1, field);
  QStringList const templates = QString::fromUtf8(lua_tostring(L, -1)).split(QLatin1Char(';'));
  lua_pop(L, 1);
  QStringList kept;
  for (QString const& entry : templates)
    if (entry.startsWith(QLatin1Char('/')))
      kept.append(entry);
  lua_pushstring(L, kept.join(QLatin1Char(';')).toUtf8().constData());
  lua_setfield(L, -2, field);
}
} // namespace

// Counts the instance's own calls on the stack; the outermost one carries out a destruction
// that was asked for meanwhile, as its very last action.
class CLASS_LUA_FILE::T_BUSY_SCOPE
{
public:
  explicit T_BUSY_SCOPE(CLASS_LUA_FILE* instance) : m_instance(instance) { ++m_instance->m_busyDepth; }
  ~T_BUSY_SCOPE()
  {
    if (--m_instance->m_busyDepth == 0 && m_instance->m_destroyWhenIdle)
      delete m_instance;
  }
  T_BUSY_SCOPE(T_BUSY_SCOPE const&) = delete;
  T_BUSY_SCOPE& operator=(T_BUSY_SCOPE const&) = delete;

private:
  CLASS_LUA_FILE* m_instance;
};

CLASS_LUA_FILE::CLASS_LUA_FILE(QString const& baseName, QString const& path, QString const& typedefFolder)
    : QObject(nullptr), m_baseName(baseName), m_path(path), m_typedefFolder(typedefFolder), m_luaState(luaL_newstate())
{
  CreateLuaState();
}

QSharedPointer<CLASS_LUA_FILE> CLASS_LUA_FILE::Create(QString const& baseName, QString const& path,
                                                      QString const& typedefFolder)
{
  return QSharedPointer<CLASS_LUA_FILE>(new CLASS_LUA_FILE(baseName, path, typedefFolder), &CLASS_LUA_FILE::Release);
}

void CLASS_LUA_FILE::Release(CLASS_LUA_FILE* instance)
{
  if (instance->m_busyDepth == 0) {
    delete instance;
    return;
  }
  // The script is inside one of its own calls: make every further instruction of this
  // state fail, so the call unwinds at once, and let the outermost call delete the instance.
  instance->m_destroyWhenIdle = true;
  lua_sethook(instance->m_luaState, &CLASS_LUA_FILE::AbortHook, LUA_MASKCOUNT, 1);
}

void CLASS_LUA_FILE::AbortHook(lua_State* L, lua_Debug*)
{
  lua_pushliteral(L, "Script abortion.");
  lua_error(L);
}

CLASS_LUA_FILE::~CLASS_LUA_FILE()
{
  m_destroyWhenIdle = true; // nothing queued runs any more
  m_calls.clear();
  m_pendingTextSize = 0;
  lua_State* const L = m_luaState;
  lua_sethook(L, nullptr, 0, 0);
  if (m_init) {
    lua_getglobal(L, "LuaClose");
    if (!CallProtected(0))
      KY_TRACE_ERROR("Error in destruction of " + m_path + " : " + PopMessage());
  }
  m_baseName.clear();
  m_path.clear();
  m_typedefFolder.clear();
  m_running = false;
  lua_settop(L, 0);
  lua_close(L);
  m_luaState = nullptr;
}

void CLASS_LUA_FILE::CreateLuaState()
{
  lua_State* const L = m_luaState;
  luaL_openlibs(L);

  if (LuaScriptFile::Load(L, m_path) != LUA_OK)
    KY_TRACE_ERROR("Couldn't load file: " + m_path + " - Status: " + PopMessage());
  else
    lua_pop(L, 1); // only a check: the chunk runs at the initialisation

  // Registered whether or not the file loaded: a file fixed before the initialisation
  // must find its library.
  for (luaL_Reg const& global : CLASS_LUA_FUNCTIONS::GlobalFunctions()) {
    lua_pushcclosure(L, global.func, 0);
    lua_setglobal(L, global.name);
  }
  for (CLASS_LUA_FUNCTIONS::T_METATABLE const& type : CLASS_LUA_FUNCTIONS::Metatables()) {
    luaL_newmetatable(L, type.registryName);
    luaL_setfuncs(L, type.functions.data(), 0);
    lua_setglobal(L, type.globalName);
  }

  lua_getglobal(L, "package");
  KeepAbsoluteTemplatesOnly(L, "path");
  KeepAbsoluteTemplatesOnly(L, "cpath");
  lua_pop(L, 1);

  QDir const typedefDir(m_typedefFolder);
  if (!typedefDir.exists()) {
    KY_TRACE_ERROR("The typedef Lua folder (" + m_typedefFolder + ") don't exists !");
    return;
  }
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  QString const path = QString::fromUtf8(lua_tostring(L, -1)) + ";" + typedefDir.path() + "/?.lua;" +
                       typedefDir.path() + "/typedef/?.lua";
  lua_pop(L, 1);
  lua_pushstring(L, path.toUtf8().constData());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

void CLASS_LUA_FILE::AddOneRunningLeft(QString const& functionName, QString const& first, QString const& second,
                                       QString const& third)
{
  if (functionName == kLuaProcess)
    m_calls.append({kLuaProcess, QString(), QString(), QString()});
  else if (functionName == kLuaRequest) {
    m_calls.append({kLuaRequest, first, second, third});
    m_pendingTextSize += first.size() + second.size() + third.size();
  } else if (functionName == kLuaCreation)
    m_calls.append({kLuaCreation, QString(), QString(), QString()});
  else
    KY_TRACE_ERROR("Unrecognized script function to call ( " + functionName + ")");
}

void CLASS_LUA_FILE::run()
{
  if (!m_init || m_destroyWhenIdle)
    return;
  T_BUSY_SCOPE const busy(this);
  lua_State* const L = m_luaState;
  // The stack below this level belongs to whoever called us (a native function when the
  // drain is nested in a script's library call).
  int const base = lua_gettop(L);
  while (!m_calls.isEmpty()) {
    m_running = true;
    T_LUA_CALLER const call = m_calls.first();
    lua_getglobal(L, call.functionName.toUtf8().constData());
    int arguments = 0;
    if (call.functionName == kLuaRequest) {
      for (QString const* argument : {&call.firstArgument, &call.secondArgument, &call.thirdArgument})
        LuaNative::PushText(L, *argument);
      arguments = 3;
    }
    if (!CallProtected(arguments))
      KyTracesLevelDebug(KyTracesFormatLocation(__FILE__, __func__, __LINE__,
                                                "Error function call '" + call.functionName +
                                                    "' for the script: " + m_baseName + ". Error : " + PopMessage()));
    lua_settop(L, base);
    if (m_destroyWhenIdle)
      break; // the queue goes with the instance
    m_pendingTextSize -= call.firstArgument.size() + call.secondArgument.size() + call.thirdArgument.size();
    m_calls.removeFirst();
  }
  m_running = false;
}

void CLASS_LUA_FILE::LuaFileInitialization(bool creation)
{
  if (m_init || m_destroyWhenIdle)
    return;
  T_BUSY_SCOPE const busy(this);
  lua_State* const L = m_luaState;
  int const base = lua_gettop(L);

  if (LuaScriptFile::Load(L, m_path) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    KY_TRACE_ERROR("Error in file " + m_path + " : " + PopMessage());
    lua_settop(L, base);
    return;
  }
  lua_settop(L, base);
  if (m_destroyWhenIdle)
    return;
  m_init = true;

  if (creation) {
    AddOneRunningLeft(kLuaCreation, QString(), QString(), QString());
    run();
    if (m_destroyWhenIdle)
      return;
  }

  lua_getglobal(L, "LuaInit");
  if (!CallProtected(0))
    KY_TRACE_ERROR("Error in initialization of " + m_path + " : " + PopMessage());
  lua_settop(L, base);
}

bool CLASS_LUA_FILE::CallProtected(int argumentCount)
{
  return lua_pcall(m_luaState, argumentCount, 0, 0) == LUA_OK;
}

QString CLASS_LUA_FILE::PopMessage()
{
  size_t length = 0;
  char const* text = lua_tolstring(m_luaState, -1, &length);
  QString const message =
      text ? QString::fromUtf8(text, static_cast<int>(length))
           : QStringLiteral("(error object is a %1 value)").arg(QString::fromUtf8(luaL_typename(m_luaState, -1)));
  lua_pop(m_luaState, 1);
  return message;
}

bool operator==(CLASS_LUA_FILE const& first, CLASS_LUA_FILE const& second)
{
  return first.GetFileName() == second.GetFileName();
}
