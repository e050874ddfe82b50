#pragma once

// Small helpers shared by the scripting tests.

#include "support/script_log.h"
#include "support/wait.h"

#include <QFile>
#include <QString>
#include <QStringList>

inline QString const kHostLua = QStringLiteral(VDD_FIXTURES_DIR "/scripting/host/Lua");
inline QString const kSequencersFolder = QStringLiteral(VDD_FIXTURES_DIR "/scripting/sequencers");

inline bool WriteText(QString const& path, QByteArray const& content)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
