// The categories that are folders of the web folder: stills, EDIDs and the Plumox files.

#include "backup/tarnivox/import_tarnivox.h"

#include "traces/traces.h"
#include "utils/utils.h"

// Stills and EDIDs differ only in the trace text given to ImportFolderCategory.
bool CLASS_IMPORT_TARNIVOX::ImportStillLib(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item)
{
  return ImportFolderCategory(item, QStringLiteral("Cannot unzip Stills archive on: "));
}

bool CLASS_IMPORT_TARNIVOX::ImportEdidLib(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item)
{
  return ImportFolderCategory(item, QStringLiteral("Cannot unzip Edids archive on : "));
}

// The zip is unzipped on each call, without the existence check that ImportVarMemory makes. The
// web folder is emptied only after the unzip has succeeded. It is then refilled from the unpacked
// folder, so a failed copy leaves it emptied or partly filled.
bool CLASS_IMPORT_TARNIVOX::ImportFolderCategory(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, QString const& unzipTrace)
{
  QString const unpackFolder = m_importFolder + item.GetZipName();
  QString const zipFile = unpackFolder + QStringLiteral(".zip");
  if (!UnZipArchive(zipFile, unpackFolder, true)) {
    KY_TRACE_ERROR(unzipTrace + zipFile + QStringLiteral(" to: ") + item.GetFilesPath());
    return false;
  }
  if (!ClearDir(item.GetFilesPath())) {
    KY_TRACE_ERROR(QStringLiteral("Cannot clear directory: %1 during import.").arg(item.GetFilesPath()));
    return false;
  }
  if (!CLASS_UTILS::CopyRecursively(unpackFolder, item.GetFilesPath())) {
    KY_TRACE_ERROR(QStringLiteral("Cannot copy recursively from: %1 to: %2").arg(unpackFolder, item.GetFilesPath()));
    return false;
  }
  return true;
}

// Each mask bit selects one subfolder: 0x1 Settings, 0x2 Shortcuts, 0x4 SequenceMacros. Example: a
// mask of 5 restores Settings and SequenceMacros. A subfolder that fails is traced and passed
// over, so the result is true once the unzip succeeded.
bool CLASS_IMPORT_TARNIVOX::ImportPlumox(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, int const& mask)
{
  QString const unpackFolder = m_importFolder + item.GetZipName();
  QString const zipFile = unpackFolder + QStringLiteral(".zip");
  if (!UnZipArchive(zipFile, unpackFolder, true)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot unzip Plumox archive on: %1 to: %2").arg(zipFile, item.GetFilesPath()));
    return false;
  }
  struct SubFolder {
    int bit;
    char const* name;
  };
  static SubFolder const subFolders[] = {{0x1, "Settings"}, {0x2, "Shortcuts"}, {0x4, "SequenceMacros"}};
  for (SubFolder const& subFolder : subFolders) {
    if ((mask & subFolder.bit) == 0)
      continue;
    QString const destination = item.GetFilesPath() + QLatin1Char('/') + QLatin1String(subFolder.name);
    QString const source = unpackFolder + QLatin1Char('/') + QLatin1String(subFolder.name);
    if (!ClearDir(destination)) {
      KY_TRACE_ERROR(QStringLiteral("Cannot clear directory: %1 during import.").arg(destination));
      // A destination that cannot be emptied is not copied into.
      continue;
    }
    if (!CLASS_UTILS::CopyRecursively(source, destination))
      KY_TRACE_ERROR(QStringLiteral("Cannot copy recursively from: %1 to: %2").arg(source, destination));
  }
  return true;
}
