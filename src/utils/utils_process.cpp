#include "utils/process_runner.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace
{
// The script is expected to power the machine off or hand the job over quickly; the
// program must not hang for ever on a script that never ends.
constexpr int kShutdownScriptTimeoutMs = 60000;
} // namespace

bool CLASS_UTILS::ShutdownVirtualMachine()
{
  return ShutdownVirtualMachine(QCoreApplication::applicationDirPath() + "/settings.ini");
}

bool CLASS_UTILS::ShutdownVirtualMachine(QString const& settingsPath)
{
  if (!QFileInfo(settingsPath).isFile())
    return true;
  QSettings const settings(settingsPath, QSettings::IniFormat);
  QString const script = settings.value(QStringLiteral("shutdownScript")).toString();
  // The whole value names the script; it is never parsed as a command line, so a value
  // with arguments appended names no file and nothing runs.
  QFileInfo const info(script);
  if (script.isEmpty() || !info.isFile())
    return true;
  return ProcessRunner::RunScript(info.absoluteFilePath(), {}, kShutdownScriptTimeoutMs).started;
}
