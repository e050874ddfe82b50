#include "sessions/session_archive_tar.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/process_runner.h"

#include <QStringList>

namespace SessionArchiveTar
{

namespace
{

bool RunTar(QStringList const& arguments, QString const& workingFolder, QByteArray* output = nullptr)
{
  ProcessResult const result = ProcessRunner::Run(QStringLiteral("tar"), arguments, workingFolder, kTimeoutMs);
  if (!result.ok()) {
    QString const why = !result.started   ? QStringLiteral("could not be started")
                        : result.timedOut ? QStringLiteral("timed out")
                        : result.crashed  ? QStringLiteral("crashed")
                                          : "ended with the exit code " + QString::number(result.exitCode);
    KY_TRACE_ERROR(TraceFormat::EscapeControlCharacters("tar " + arguments.join(' ') + " " + why + ": " +
                                                        QString::fromLocal8Bit(result.standardError.left(500))));
    return false;
  }
  if (output != nullptr)
    *output = result.standardOutput;
  return true;
}

} // namespace

bool Pack(QString const& parentFolder, QString const& folderName, QString const& output)
{
  return RunTar({"-c", "-z", "-f", output, "--", folderName}, parentFolder);
}

bool List(QString const& archive, QByteArray& names, QByteArray& verbose)
{
  QStringList const common{"--quoting-style=escape", "-z", "-f", archive};
  // Numeric owners keep the size in the third field whatever names the archive gives.
  return RunTar(QStringList{"-t"} + common, QString(), &names) &&
         RunTar(QStringList{"-t", "-v", "--numeric-owner"} + common, QString(), &verbose);
}

bool Extract(QString const& archive, QString const& targetFolder)
{
  return RunTar({"-x", "-z", "--no-same-owner", "--no-same-permissions", "-f", archive, "-C", targetFolder}, QString());
}

} // namespace SessionArchiveTar
