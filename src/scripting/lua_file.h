#pragma once

// One device script: its own Lua state with the "simulator_" library registered, a
// first-in first-out queue of entry-point calls, and the running and init flags. Every
// call comes from the main thread; a call for a running instance is only queued and the
// running loop picks it up.

#include "model/lua_file_interface.h"
#include "scripting/lua_functions.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

struct lua_State;

class CLASS_LUA_FILE : public QObject, public CLASS_ABSTRACT_LUA_FILE
{
  Q_OBJECT

public:
  struct T_LUA_CALLER {
    QString functionName; // "LuaProcess", "LuaRequest" or "LuaCreation"
    QString firstArgument;
    QString secondArgument;
    QString thirdArgument;
  };

  CLASS_LUA_FILE(QString const& baseName, QString const& path, QString const& typedefFolder);
  ~CLASS_LUA_FILE() override;

  // The shared instance that every owner holds. When the last owner lets go while the
  // script is inside one of its own calls (a script whose request stops the simulation),
  // the running call is aborted with "Script abortion." and the instance is destroyed once
  // that call has returned, never under it.
  static QSharedPointer<CLASS_LUA_FILE> Create(QString const& baseName, QString const& path,
                                               QString const& typedefFolder);

  void CreateLuaState();
  QString const& GetFileName() const { return m_baseName; }
  bool GetRunning() const override { return m_running; }
  bool GetInit() const { return m_init; }
  CLASS_LUA_FUNCTIONS* GetLuaFunctions() { return &m_luaFunctions; }

  // What waits in the queue: the calls, and the characters of their arguments.
  int GetPendingCallCount() const { return m_calls.size(); }
  qint64 GetPendingTextSize() const { return m_pendingTextSize; }

  // Appends one call; never runs it.
  void AddOneRunningLeft(QString const& functionName, QString const& first, QString const& second,
                         QString const& third) override;
  // Runs the script's chunk and "LuaInit" once (with "LuaCreation" queued and drained first
  // for a creation script); a failed chunk is tried again at the next call.
  void LuaFileInitialization(bool creation);

public slots:
  // Drains the queue when the instance is initialised. Callers call it only when
  // GetRunning() is false.
  void run() override;

private:
  class T_BUSY_SCOPE;

  void DrainQueue();
  bool CallProtected(int argumentCount);
  QString PopMessage();
  static void Release(CLASS_LUA_FILE* instance);
  static void AbortHook(lua_State* L, struct lua_Debug* record);

  CLASS_LUA_FUNCTIONS m_luaFunctions;
  QString m_baseName;
  QString m_path;
  QString m_typedefFolder;
  lua_State* m_luaState = nullptr;
  QVector<T_LUA_CALLER> m_calls;
  qint64 m_pendingTextSize = 0;
  bool m_running = false;
  bool m_init = false;
  // How many of this instance's own calls are on the stack, and whether the last owner
  // has let go meanwhile.
  int m_busyDepth = 0;
  bool m_destroyWhenIdle = false;
};

bool operator==(CLASS_LUA_FILE const& first, CLASS_LUA_FILE const& second);
