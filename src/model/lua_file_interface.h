#pragma once

// What the variable model asks of a device script: its "LuaRequest" entry is queued after
// a command write and the queue is worked off when the script is not already doing so.
// The script host implements it; the model holds scripts through shared pointers.

#include <QString>

class CLASS_ABSTRACT_LUA_FILE
{
public:
  virtual ~CLASS_ABSTRACT_LUA_FILE() = default;

  // Appends one pending call of the script's global function named by kind.
  virtual void AddOneRunningLeft(QString const& kind, QString const& first, QString const& second,
                                 QString const& third) = 0;
  // True while run() is working the queue off.
  virtual bool GetRunning() const = 0;
  // Works the queue off in the caller's thread.
  virtual void run() = 0;
};
