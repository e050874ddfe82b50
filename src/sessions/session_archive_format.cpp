/*
 * Reads the installed program's version and derives the upload work folder and the archive base
 * name that session archive packing and import use.
 */
#include "sessions/session_archive_format.h"

#include "traces/traced_ini.h"
#include "utils/install_paths.h"
#include "utils/utils.h"

namespace SessionArchiveFormat
{

QString ReadProgramVersion(QString const& programFolder)
{
  return TracedIni::ReadKey(InstallPaths::VersionFile(programFolder), QStringLiteral("version"), QString(),
                            QStringLiteral("XX.XX.XX"))
      .toString();
}

QString UploadWorkFolder(QString const& sessions)
{
  return InstallPaths::UploadWorkFolderBeside(sessions);
}

QString ArchiveBaseName(QDateTime const& utcTime)
{
  QString stamp = CLASS_UTILS::ConvertToTraceFormatTime(utcTime);
  // Each space, dash and colon of the formatted time becomes an underscore, so the stamp holds
  // none of them.
  stamp.replace(' ', '_').replace('-', '_').replace(':', '_');
  return "vadadedozir_sessions_" + stamp;
}

} // namespace SessionArchiveFormat
