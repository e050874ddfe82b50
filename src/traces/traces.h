#pragma once

// The process-wide trace library: every component reports failures through
// KyTracesLevelError and a few places report information through KyTracesLevelInfo.
// Lines are formatted in the calling thread and appended to the log files by one
// writer object living in the trace thread.

#include <QDir>
#include <QString>

#include <functional>

class QThread;
class QCoreApplication;
struct lua_State;

enum _TRACES_MESSAGE_TYPE { TRACES_MESSAGE_M = 0, TRACES_MESSAGE_V = 1 };

void KyTracesInit(QString const& applicationName, QString const& label, QDir const& logRoot, QThread* thread,
                  void (*errorCallBack)(), void (*counterCallBack)(unsigned int), unsigned int threshold,
                  unsigned int (*runNumberProvider)());
void KyTracesStart(bool rotate);
void KyTracesStop();
// Stops tracing and releases the writer (when its thread still runs, after the lines already
// queued to it). The program never calls it; tests use it to leave a clean state behind.
void KyTracesRelease();
void KyTracesLevelInfo(QString const& text, _TRACES_MESSAGE_TYPE type);
void KyTracesLevelError(QString const& text, _TRACES_MESSAGE_TYPE type);
void KyTracesLevelDebug(QString const& text);
void KyTracesLuaLevelError(lua_State* state, QString const& message, _TRACES_MESSAGE_TYPE type);

// Start-up glue: log root under the installation folder, rotation every 10300 lines, pruning.
void TRACES_Init(QCoreApplication& application, QThread* traceThread);
void CallBackEventTraceCounter(unsigned int counter);
void ControlMaxFile();

// Builds "<source path> <function>() Line <line> <message>" as every error trace of the program.
QString KyTracesFormatLocation(char const* file, char const* function, int line, QString const& message);

// Observer that sees every info and error text offered to the library, whether or not
// logging is enabled. Used by the tests to check trace texts without reading log files.
using KyTracesObserver = std::function<void(bool isError, QString const& text)>;
void KyTracesSetObserver(KyTracesObserver observer);

#define KY_TRACE_ERROR(message)                                                                                        \
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, __func__, __LINE__, (message)), TRACES_MESSAGE_M)
// The same on behalf of a named function: a helper traces as the entry point that a caller
// sees (a command's traces are CommandManager's even when a helper writes them).
#define KY_TRACE_ERROR_IN(function, message)                                                                           \
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, (function), __LINE__, (message)), TRACES_MESSAGE_M)
#define KY_TRACE_INFO(message) KyTracesLevelInfo((message), TRACES_MESSAGE_M)
