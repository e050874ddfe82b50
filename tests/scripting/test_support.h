#pragma once

// Small helpers shared by the scripting tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

inline QString const kHostLua = QStringLiteral(VDD_FIXTURES_DIR "/scripting/host/Lua");
inline QString const kSequencersFolder = QStringLiteral(VDD_FIXTURES_DIR "/scripting/sequencers");

inline bool WriteText(QString const& path, QByteArray const& content)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(std::function<bool()> const& condition, int timeoutMs = 2000)
{
  QDeadlineTimer const deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The message part of the script-level error traces ("... ERROR[LUA] [file] (line n) - message").
inline QStringList LuaErrorMessages(QStringList const& errors)
{
  QStringList messages;
  for (QString const& error : errors) {
    int const kind = error.indexOf(QLatin1String("ERROR[LUA] ["));
    int const separator = error.indexOf(QLatin1String(") - "), kind);
    if (kind >= 0 && separator >= 0)
      messages << error.mid(separator + 4);
  }
  return messages;
}
