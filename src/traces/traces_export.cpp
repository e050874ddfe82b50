#include "traces/traces_export.h"

#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/install_paths.h"
#include "utils/process_runner.h"
#include "utils/utils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

CLASS_TRACES_EXPORT* TracesExportObj = nullptr;

namespace
{

constexpr int kToolTimeoutMs = 30000;
constexpr unsigned short kLogsFileType = 127;
constexpr unsigned short kDownloadDeviceCode = 1024;
char const* const kLogsFolder = "VADadedozir_Logs";
char const* const kPackageXml = "package.xml";

// Stored name of a log file: its name up to the first "." ("X.log" -> "X"), with the
// rotation number kept for a continuation ("X.log.001" -> "X.001"), so that every part of
// a rotated log has a name of its own in the package.
QString PackedName(QString const& fileName)
{
  static QRegularExpression const rotation(QStringLiteral("\\.[^.]+\\.(\\d{3})$"));
  QString const base = fileName.section(QLatin1Char('.'), 0, 0);
  QRegularExpressionMatch const match = rotation.match(fileName);
  return match.hasMatch() ? base + "." + match.captured(1) : base;
}

// Adds one member (a file or a folder, relative to the folder) to the archive and deletes it
// from disk. The child works in that folder; the process's own current folder stays.
bool ZipMember(QString const& zipPath, QString const& member, QString const& folder)
{
  ProcessResult const result = ProcessRunner::Run(
      QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-m"), zipPath, member}, folder, kToolTimeoutMs);
  if (result.ok())
    return true;
  QString const outcome = !result.started   ? QStringLiteral("could not be started")
                          : result.timedOut ? QStringLiteral("did not finish in time")
                                            : "ended with code " + QString::number(result.exitCode);
  KY_TRACE_ERROR("The log package cannot be built: zip of " + member + " " + outcome + ": " +
                 QString::fromLocal8Bit(result.standardOutput + result.standardError).trimmed());
  return false;
}

// Copies the folder's plain log files (no links, no hidden files) under their packed names;
// the first of two files with one packed name wins. A file that cannot be copied is left out.
void StageLogFiles(QString const& sourceFolder, QString const& targetFolder)
{
  QFileInfoList const files =
      QDir(sourceFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (QFileInfo const& file : files) {
    if (file.isSymLink())
      continue;
    QFile::copy(file.absoluteFilePath(), targetFolder + "/" + PackedName(file.fileName()));
  }
}

// A private folder of its own for each export: nothing stale is packed, and two exports
// never share a file. It goes, with whatever is left in it, when the export returns.
std::unique_ptr<QTemporaryDir> MakeWorkFolder()
{
  QString const root = InstallPaths::PrivateTempFolder(InstallPaths::kLogExportTempFolder);
  auto work = root.isEmpty() ? nullptr : std::make_unique<QTemporaryDir>(root + "/export-XXXXXX");
  if (!work || !work->isValid()) {
    KY_TRACE_ERROR(QStringLiteral("No private working folder for the log export"));
    return nullptr;
  }
  return work;
}

} // namespace

CLASS_TRACES_EXPORT::CLASS_TRACES_EXPORT(QString const& logRoot, QObject* parent) : QObject(parent), m_logRoot(logRoot)
{
}

void CLASS_TRACES_EXPORT::RemoveOthersExportLogsFile(QString const& i_ExportLogsPath)
{
  RemoveOthersExportLogsFile(i_ExportLogsPath, QString());
}

void CLASS_TRACES_EXPORT::RemoveOthersExportLogsFile(QString const& i_ExportLogsPath, QString const& i_KeptFileName)
{
  QDir const folder(i_ExportLogsPath);
  QStringList const names = folder.entryList({QStringLiteral("*.kyc")}, QDir::Files | QDir::System);
  for (QString const& name : names)
    if (name != i_KeptFileName && !QFile::remove(folder.filePath(name)))
      KY_TRACE_ERROR("Cannot delete the file \"" + name + "\" in directory \"" + folder.absolutePath() + "\"");
}

QString CLASS_TRACES_EXPORT::BuildZip(QString const& workFolder, QString const& baseName,
                                      PackageDescription const& description) const
{
  // Taken once, before anything is packed. Linked folders are left out, as linked files are:
  // only what lies inside the log folder is packed.
  QStringList logFolders = CLASS_UTILS::FindAllSubdirectories(m_logRoot.absolutePath());
  logFolders.erase(
      std::remove_if(logFolders.begin(), logFolders.end(),
                     [this](QString const& name) { return QFileInfo(m_logRoot.absoluteFilePath(name)).isSymLink(); }),
      logFolders.end());

  QString const stage = workFolder + "/stage";
  QString const zipPath = workFolder + "/" + baseName + ".zip";
  if (!QDir().mkpath(stage))
    return QString();
  if (!WritePackageXml(stage + "/" + kPackageXml, baseName, kLogsFileType, description.deviceCode, description.cardId,
                       description.updaterVersion, description.variablesVersion))
    return QString();
  if (!ZipMember(zipPath, kPackageXml, stage))
    return QString();

  for (QString const& logFolder : logFolders) {
    QString const member = QString(kLogsFolder) + "/" + logFolder;
    QDir().mkpath(stage + "/" + member);
    StageLogFiles(m_logRoot.absoluteFilePath(logFolder), stage + "/" + member);
    if (!ZipMember(zipPath, member, stage))
      return QString();
  }
  return zipPath;
}

bool CLASS_TRACES_EXPORT::ExportLogs(QString const& i_ExportLogsPath, unsigned int cardId, unsigned short deviceCode,
                                     unsigned int updaterVersion, unsigned short variablesVersion)
{
  QString const baseName = "VADadedozir_BackupFile_" + QString::number(cardId) + "_" +
                           QDateTime::currentDateTime().toString(QStringLiteral("dd_MM_yyyy_HH_mm_ss"));
  std::unique_ptr<QTemporaryDir> const work = MakeWorkFolder();
  if (!work)
    return false;
  QString const zipPath = BuildZip(work->path(), baseName, {deviceCode, cardId, updaterVersion, variablesVersion});
  if (zipPath.isEmpty())
    return false;
  // Copied beside the target and renamed into place when whole (a rename within one folder
  // takes no room): a full disk leaves no partial package under its name.
  QString const target = i_ExportLogsPath + "/" + baseName + ".zip";
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink() ||
      !CLASS_UTILS::ReplaceFileWithCopy(zipPath, target)) {
    KY_TRACE_ERROR("Cannot move the log package to " + target);
    return false;
  }
  return true;
}

bool CLASS_TRACES_EXPORT::ExportLogs(QString const& i_ExportLogsPath, QString const& i_SimulatorVersion,
                                     QString& i_ExportLogsFileName)
{
  QString const baseName =
      "VADadedozir_BackupFile_0_" + QDateTime::currentDateTime().toString(QStringLiteral("dd_MM_yyyy_HH_mm_ss"));
  std::unique_ptr<QTemporaryDir> const work = MakeWorkFolder();
  if (!work)
    return false;
  QString const zipPath =
      BuildZip(work->path(), baseName, {kDownloadDeviceCode, 0, EncodeUpdaterVersion(i_SimulatorVersion), 0});
  if (zipPath.isEmpty())
    return false;

  QString const encryptedName = baseName + ".kyc";
  i_ExportLogsFileName = encryptedName;
  // Encrypted straight beside the target and renamed into place when whole: a full disk
  // leaves neither a partial package under its name nor the temporary file.
  QString const target = i_ExportLogsPath + "/" + encryptedName;
  if (!AesCipher::EncryptFile(zipPath, target, m_key.key, m_key.iv)) {
    KY_TRACE_ERROR("The log package cannot be encrypted into " + target);
    return false;
  }
  return true;
}

void TRACES_InitExport(QString const& logRoot, QThread* thread)
{
  // Nothing is ever queued to the export object (it is called directly), so the old one
  // can go at once.
  delete TracesExportObj;
  TracesExportObj = new CLASS_TRACES_EXPORT(logRoot);
  if (thread)
    TracesExportObj->moveToThread(thread);
}

bool TRACES_ExportLogs(QString const& i_ExportLogsPath, QString const& i_SimulatorVersion,
                       QString& i_ExportLogsFileName)
{
  if (!TracesExportObj) {
    KY_TRACE_ERROR(QStringLiteral("The log export is not set up"));
    return false;
  }
  // The earlier packages go only once the new one stands: a failed export keeps them.
  if (!TracesExportObj->ExportLogs(i_ExportLogsPath, i_SimulatorVersion, i_ExportLogsFileName))
    return false;
  TracesExportObj->RemoveOthersExportLogsFile(i_ExportLogsPath, i_ExportLogsFileName);
  return true;
}
