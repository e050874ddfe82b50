/*
 * Holds the Tarnivox work that the exporter and the importer share. The constructor fills the
 * category table (type, web folder, zip name) and the variable-memory filter table. Zip and unzip
 * run external programs in a given folder and follow each write with a disk sync. A shared XML
 * reader serves the importer's parsing. The four backup operations here only refuse, so a working
 * import or export needs the derived class, and each program failure is traced with its exit code
 * and output.
 */
#include "backup/tarnivox/import_export_tarnivox.h"

#include "backup/zip_archives.h"
#include "traces/traces.h"
#include "utils/install_paths.h"
#include "utils/utils.h"
#include "vars/vars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CLASS_IMPORT_EXPORT_TARNIVOX::CLASS_IMPORT_EXPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager,
                                                           QString const& rootFolder)
    : CLASS_IMPORT_EXPORT_PLATFORMS(manager)
{
  // Categories with an empty path (VarMemory, Logs, Statistics) have no web folder to pack; the
  // others point under the html assets.
  QString const html = rootFolder + QStringLiteral("/html/");
  m_categories = {
      {TYPE_VARMEMORY, QString(), QStringLiteral("Tarnivox_VarMemory"), true},
      {TYPE_STILLS, html + QStringLiteral("assets/Stills"), QStringLiteral("Tarnivox_Stills"), true},
      {TYPE_LOGS, QString(), QStringLiteral("Tarnivox_Logs"), false},
      {TYPE_SNAPSHOTS, html + QStringLiteral("assets/Snapshots"), QStringLiteral("Tarnivox_Snapshots"), false},
      {TYPE_STATISTICS, QString(), QStringLiteral("Tarnivox_Statistics"), false},
      {TYPE_EDIDS, html + QStringLiteral("assets/Edids"), QStringLiteral("Tarnivox_Edids"), true},
      {TYPE_PLUMOX, html + QStringLiteral("assets/Misc"), QStringLiteral("Tarnivox_Plumox"), true},
  };
  m_filters = {
      {QStringLiteral("Device Config"), 3, true, false, false, {}},
      {QStringLiteral("Device Settings"), 2, false, true, false, {}},
      {QStringLiteral("Preset Memories"),
       6,
       false,
       false,
       false,
       {"PC_PRESET_MEMORIES", "PC_PRESET_MEMORIES_3D", "PC_PRESET_MEMORIES_MASK", "PC_MASTER_PRESET_MEMORIES",
        "PC_EMERGENCY_MEMORY"}},
      {QStringLiteral("Monitoring Memories"), 0x10, false, false, false, {"PC_MONITORING_LAYOUT_MEMORIES"}},
      {QStringLiteral("IP Interfaces"), 0x18, false, false, true, {"PC_INTERFACES", "PC_KPL", "PC_WEBSERVER"}},
      {QStringLiteral("Output Custom Format Memories"), 0x34, false, false, false, {"EXT_FORMATS_COMPUTER_CUSTOM"}},
  };
}

CLASS_IMPORT_EXPORT_TARNIVOX::~CLASS_IMPORT_EXPORT_TARNIVOX() = default;

// Without the importer's override, any unpack fails with 255 and the package-invalid text, apply
// and cancel answer false, and the export names no archive.
int CLASS_IMPORT_EXPORT_TARNIVOX::ImportUnpackPlatforms(QString const&, QString& info)
{
  info = QStringLiteral("package file is not valid");
  return 255;
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::ApplyImportPlatforms(int const&, int const&, int const&)
{
  return false;
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::CancelImportPlatforms()
{
  return false;
}

QString CLASS_IMPORT_EXPORT_TARNIVOX::ExportPlatforms(int const&)
{
  return QString();
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::ZipArchive(QString const& zipFile, QString const& sourceFolder,
                                              QString const& baseFolder, bool const& removeBaseFolder)
{
  if (!QFileInfo(sourceFolder).isDir()) {
    KY_TRACE_ERROR(QStringLiteral("The folder '%1' doesn't exist.").arg(sourceFolder));
    return false;
  }
  // The source is rewritten relative to the base. A source of /w/Export/Tarnivox_VarMemory/xml/
  // under the base /w/Export/Tarnivox_VarMemory/ becomes ./xml/, and a source equal to its base
  // becomes ./, which packs the whole folder.
  QString relativePath = sourceFolder;
  relativePath.replace(baseFolder, QStringLiteral("./"));
  // The zip runs in the base folder; the program's own current folder never changes.
  ProcessResult const zip = ZipArchives::Zip(zipFile, {relativePath}, baseFolder);
  if (!zip.ok()) {
    KY_TRACE_ERROR(ProgramFailure(zip, QStringLiteral("zip")));
    return false;
  }
  if (!Synchronize(__func__))
    return false;
  // The base folder is removed only after the zip is synced, so zipFile must lie outside it when
  // removeBaseFolder is set, as ExportVarMemory does by writing its zip one level up.
  if (removeBaseFolder && QFileInfo::exists(baseFolder))
    return CLASS_UTILS::RemoveDir(baseFolder);
  return true;
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::UnZipArchive(QString const& zipFile, QString const& destinationFolder,
                                                bool const& removeZipFile)
{
  if (!QFileInfo::exists(zipFile)) {
    KY_TRACE_ERROR(QStringLiteral("The file '%1' doesn't exist.").arg(zipFile));
    return false;
  }
  // A file that unzip cannot read (not a zip, a broken directory) fails as unzip says; the
  // checks after it refuse, in their own words, archives that it reads but we do not take.
  ProcessResult const listing =
      ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-1", zipFile}, QString(), ProcessRunner::kNoTimeout);
  if (!listing.ok()) {
    KY_TRACE_ERROR(ProgramFailure(listing, QStringLiteral("unzip")));
    return false;
  }
  // FitsIn and CheckMembers fill the same refusal text, so the trace carries the reason of
  // whichever check refused first; CheckMembers runs only after the size check passes.
  QString refusal;
  if (!ZipArchives::FitsIn(zipFile, destinationFolder, refusal, ProcessRunner::kNoTimeout) ||
      !ZipArchives::CheckMembers(zipFile, refusal, ProcessRunner::kNoTimeout)) {
    KY_TRACE_ERROR(QStringLiteral("The archive '%1' is refused: %2.").arg(zipFile, refusal));
    return false;
  }
  CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(destinationFolder, false);
  std::optional<ProcessResult> failedRun;
  if (!ZipArchives::Unzip(zipFile, destinationFolder, refusal, ProcessRunner::kNoTimeout, nullptr, &failedRun)) {
    // unzip's own failure is traced as unzip gives it; the bound's refusal in its words.
    KY_TRACE_ERROR(failedRun ? ProgramFailure(*failedRun, QStringLiteral("unzip"))
                             : QStringLiteral("The archive '%1' cannot be unpacked: %2.").arg(zipFile, refusal));
    return false;
  }
  if (!Synchronize(__func__))
    return false;
  // With removeZipFile, success also needs the zip's deletion, done only after the sync; without
  // it, the unpacked and synced archive counts as success.
  return !removeZipFile || QFile::remove(zipFile);
}

// Reads the text of the next element from the shared reader. An end element met first yields empty
// text and is stepped over. A start element yields its text, and the reader then moves past its
// end tag. Other tokens are skipped, and a child element inside makes readElementText set an error
// on the reader.
QString CLASS_IMPORT_EXPORT_TARNIVOX::ReadXMLElementText()
{
  while (!m_xmlReader.atEnd()) {
    if (m_xmlReader.isEndElement()) {
      m_xmlReader.readNext();
      return QString();
    }
    if (m_xmlReader.isStartElement()) {
      QString const text = m_xmlReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
      m_xmlReader.readNext();
      return text;
    }
    m_xmlReader.readNext();
  }
  return QString();
}

QString CLASS_IMPORT_EXPORT_TARNIVOX::ReadXMLAttributeText(QString const& name, bool const& moveToNext)
{
  // Reads from the reader's current token, so the reader must sit on the element's start; a
  // missing attribute gives empty text, and moveToNext advances one token.
  QString const value = m_xmlReader.attributes().value(name).toString();
  if (moveToNext)
    m_xmlReader.readNext();
  return value;
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::IsInVarMemory(CLASS_VARS const& variable)
{
  // Any category other than exactly NONE counts, including an empty one.
  return variable.GetExportCategory() != QLatin1String("NONE");
}

CLASS_TARNIVOX_FILE_BACKUP_ITEM const* CLASS_IMPORT_EXPORT_TARNIVOX::FindCategory(unsigned int fileType) const
{
  for (CLASS_TARNIVOX_FILE_BACKUP_ITEM const& category : m_categories) {
    // The pointer points into m_categories and stays valid while the list is not changed.
    if (category.GetFileType() == fileType)
      return &category;
  }
  return nullptr;
}

bool CLASS_IMPORT_EXPORT_TARNIVOX::Synchronize(char const* function)
{
  ProcessResult const sync = ZipArchives::Sync();
  if (!sync.ok())
    KY_TRACE_ERROR_IN(function, ProgramFailure(sync, QStringLiteral("synchronization")));
  return sync.ok();
}

QString CLASS_IMPORT_EXPORT_TARNIVOX::ProgramFailure(ProcessResult const& result, QString const& step)
{
  return QStringLiteral("Error code: '%1 - Error message: '%2' during the %3.")
      .arg(QString::number(result.exitCode), ZipArchives::Output(result), step);
}

QString CLASS_IMPORT_EXPORT_TARNIVOX::WorkingFolder(QString const& name)
{
  // The shared parent folder is made first, and the named subfolder is made under it only when
  // that succeeds. Export gives <temp>/<parent>/Export/ with its trailing slash, so callers append
  // file names directly.
  if (InstallPaths::PrivateTempFolder(InstallPaths::kTarnivoxBackupTempFolder).isEmpty())
    return QString();
  QString const folder =
      InstallPaths::PrivateTempFolder(QString(InstallPaths::kTarnivoxBackupTempFolder) + QLatin1Char('/') + name);
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}
