/*
 * Runs the tar tool for session archives, packing a given member list or unpacking an archive,
 * each through ProcessRunner with the shared timeout. Succeeded turns a failed result into one
 * traced line naming the command, why it failed and at most 500 bytes of tar's error output.
 */
#include "sessions/session_archive_tar.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/process_runner.h"

#include <QFile>
#include <QStringList>

namespace SessionArchiveTar
{

namespace
{

bool Succeeded(ProcessResult const& result, QString const& command)
{
  if (!result.ok()) {
    // Checked in this order, so an exit code is reported only for a process that started, did not
    // time out and did not crash.
    QString const why = !result.started   ? QStringLiteral("could not be started")
                        : result.timedOut ? QStringLiteral("timed out")
                        : result.crashed  ? QStringLiteral("crashed")
                                          : "ended with the exit code " + QString::number(result.exitCode);
    KY_TRACE_ERROR(TraceFormat::EscapeControlCharacters(command + " " + why + ": " +
                                                        QString::fromLocal8Bit(result.standardError.left(500))));
    return false;
  }
  return true;
}

} // namespace

bool Pack(QString const& parentFolder, QStringList const& members, QString const& output)
{
  // The names reach tar as they are, one NUL-ended name after the other on its input.
  QByteArray names;
  for (QString const& member : members)
    names += QFile::encodeName(member) + '\0';
  // --no-recursion keeps a listed folder from bringing its content. --null with
  // --verbatim-files-from reads the NUL-ended names from standard input as plain names, even one
  // starting with a dash.
  ProcessResult const result = ProcessRunner::Run(
      QStringLiteral("tar"),
      {"-c", "-z", "-f", output, "--no-recursion", "--null", "--verbatim-files-from", "--files-from", "-"},
      parentFolder, kTimeoutMs, names);
  return Succeeded(result, "tar -c -z -f " + output);
}

bool Extract(QString const& tarFile, QString const& targetFolder)
{
  QStringList const arguments{"-x", "--no-same-owner", "--no-same-permissions", "-f", tarFile, "-C", targetFolder};
  return Succeeded(ProcessRunner::Run(QStringLiteral("tar"), arguments, QString(), kTimeoutMs),
                   "tar " + arguments.join(' '));
}

} // namespace SessionArchiveTar
