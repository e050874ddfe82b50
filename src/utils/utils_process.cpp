#include "utils/install_paths.h"
#include "utils/process_runner.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace
{
// The script is expected to power the machine off or hand the job over quickly; the
// program must not hang for ever on a script that never ends.
constexpr int kShutdownScriptTimeoutMs = 60000;
} // namespace

bool CLASS_UTILS::ShutdownVirtualMachine()
{
  return ShutdownVirtualMachine(InstallPaths::SettingsFile(QCoreApplication::applicationDirPath()));
}

bool CLASS_UTILS::ShutdownVirtualMachine(QString const& settingsPath, QString* settingsNotRead)
{
  QString const script =
      InstallPaths::ReadIniKey(settingsPath, QStringLiteral("shutdownScript"), QVariant(), QVariant(), settingsNotRead)
          .toString();
  // The whole value names the script; it is never parsed as a command line, so a value
  // with arguments appended names no file and nothing runs.
  QFileInfo const info(script);
  if (script.isEmpty() || !info.isFile())
    return true;
  return ProcessRunner::RunScript(info.absoluteFilePath(), {}, kShutdownScriptTimeoutMs).started;
}
