#pragma once

// What scripts wrote, read back from the captured traces: the messages of
// simulator_KyTraceLuaLevel(0, ...) ("... LUA[INFO] [file] (line n) - message") and of the
// script-level errors ("... ERROR[LUA] [file] (line n) - message"), in order.

#include <QLatin1String>
#include <QString>
#include <QStringList>

inline QStringList ScriptMessagesMarked(QStringList const& traces, QLatin1String marker)
{
  QStringList messages;
  for (QString const& trace : traces) {
    int const kind = trace.indexOf(marker);
    int const separator = trace.indexOf(QLatin1String(") - "), kind);
    if (kind >= 0 && separator >= 0)
      messages << trace.mid(separator + 4);
  }
  return messages;
}

inline QStringList ScriptLog(QStringList const& infoTraces)
{
  return ScriptMessagesMarked(infoTraces, QLatin1String("LUA[INFO] ["));
}

inline QStringList LuaErrorMessages(QStringList const& errorTraces)
{
  return ScriptMessagesMarked(errorTraces, QLatin1String("ERROR[LUA] ["));
}
