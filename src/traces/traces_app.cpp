// Application glue of the trace library: start-up, the counter call-back that prunes and
// rotates, pruning of the log folders, and error traces raised by device scripts.
#include "traces/traces.h"
#include "traces/traces_export.h"

#include "utils/install_paths.h"

#include "lua.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

// Rotation period of this program, in info and error lines together.
constexpr unsigned int kTraceRotationLines = 10300;
// A log folder keeps at most this many files of one kind before the oldest goes.
constexpr int kMaxFilesPerKind = 100;

void PruneOldest(QDir const& folder, QString const& pattern)
{
  QFileInfoList const entries = folder.entryInfoList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  if (entries.size() <= kMaxFilesPerKind)
    return;
  // The first minimum in listing order wins a tie. A link reports its target's time, so
  // the CURRENT links are not chosen while older files exist; removing one removes the link only.
  auto const oldest = std::min_element(entries.cbegin(), entries.cend(), [](QFileInfo const& a, QFileInfo const& b) {
    return a.lastModified() < b.lastModified();
  });
  if (!QFile::remove(oldest->absoluteFilePath()))
    KyTracesLevelDebug(KyTracesFormatLocation(__FILE__, __func__, __LINE__, "Cannot delete the oldest logs file"));
}

} // namespace

void TRACES_Init(QCoreApplication& application, QThread* traceThread)
{
  KyTracesInit(application.applicationName(), QStringLiteral("Varudududu"), QDir(InstallPaths::LogRoot()), traceThread,
               nullptr, CallBackEventTraceCounter, kTraceRotationLines, nullptr);
  KyTracesStart(false);
  ControlMaxFile();
  TRACES_InitExport(InstallPaths::LogRoot(), traceThread);
}

void CallBackEventTraceCounter(unsigned int)
{
  ControlMaxFile();
  KyTracesStart(true);
}

void ControlMaxFile()
{
  // Every application's folder under the log root is kept in bounds, not only ours.
  QDir const root(InstallPaths::LogRoot());
  QFileInfoList const folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (QFileInfo const& folder : folders) {
    QDir const dir(folder.absoluteFilePath());
    PruneOldest(dir, QStringLiteral("*ERROR*"));
    PruneOldest(dir, QStringLiteral("*INFO*"));
  }
}

void KyTracesLuaLevelError(lua_State* state, QString const& message, _TRACES_MESSAGE_TYPE type)
{
  // Level 1 is the script function that called the native one. A state without such a
  // level (a call from outside any script) is traced with "?" for file and line.
  QString file = QStringLiteral("?");
  QString line = QStringLiteral("?");
  lua_Debug record{};
  if (state && lua_getstack(state, 1, &record) != 0) {
    lua_getinfo(state, "S", &record);
    lua_getinfo(state, "l", &record);
    QString source = QString::fromUtf8(record.source ? record.source : "");
    // A chunk loaded from a file is named "@path"; the marker is not part of the file name.
    if (source.startsWith(QLatin1Char('@')))
      source.remove(0, 1);
    file = source.section(QLatin1Char('/'), -1);
    line = QString::number(record.currentline);
  }
  QString const text = QStringLiteral("ERROR[%1] [%2] (line %3) - %4").arg(QStringLiteral("LUA"), file, line, message);
  KyTracesLevelError(KyTracesFormatLocation(__FILE__, __func__, __LINE__, text), type);
}
