#pragma once

// What the Tarnivox exporter and importer share: the category and filter tables, the
// default answers of the four backup operations, zip and unzip, and the XML reader.

#include "backup/import_export_platforms.h"
#include "backup/tarnivox/tarnivox_backup_items.h"
#include "utils/archive_key.h"
#include "utils/process_runner.h"

#include <QList>
#include <QXmlStreamReader>

class CLASS_IMPORT_EXPORT_TARNIVOX : public CLASS_IMPORT_EXPORT_PLATFORMS
{
  Q_OBJECT

public:
  // Category type numbers; 22, 50 and 100 are decimal and share bits with the others.
  enum : unsigned int {
    TYPE_VARMEMORY = 1,
    TYPE_STILLS = 2,
    TYPE_LOGS = 4,
    TYPE_SNAPSHOTS = 8,
    TYPE_STATISTICS = 22,
    TYPE_EDIDS = 50,
    TYPE_PLUMOX = 100,
  };

  CLASS_IMPORT_EXPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& rootFolder);
  ~CLASS_IMPORT_EXPORT_TARNIVOX() override;

  int ImportUnpackPlatforms(QString const& fileName, QString& info) override;
  bool ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType, int const& varMemoryFileType) override;
  bool CancelImportPlatforms() override;
  QString ExportPlatforms(int const& mask) override;

  // Packs sourceFolder into zipFile with paths relative to baseFolder (the zip runs there).
  bool ZipArchive(QString const& zipFile, QString const& sourceFolder, QString const& baseFolder,
                  bool const& removeBaseFolder);
  // Unpacks zipFile into destinationFolder once its members are known to be plain files
  // and folders that stay inside it.
  bool UnZipArchive(QString const& zipFile, QString const& destinationFolder, bool const& removeZipFile);

  QString ReadXMLElementText();
  QString ReadXMLAttributeText(QString const& name, bool const& moveToNext);

  QList<CLASS_TARNIVOX_FILE_BACKUP_ITEM> const& GetCategories() const { return m_categories; }
  QList<CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS> const& GetFilters() const { return m_filters; }
  // The key and IV of the encrypted archives (a setting; tests may hand another pair).
  void SetArchiveKey(ArchiveKey const& key) { m_archiveKey = key; }

  // Whether the variable memory of a backup holds the variable: the export writes only
  // these, and the import writes back no other.
  static bool IsInVarMemory(CLASS_VARS const& variable);

protected:
  // The first category of that type, or null.
  CLASS_TARNIVOX_FILE_BACKUP_ITEM const* FindCategory(unsigned int fileType) const;
  // Runs "sync" so that what was just written reaches the disk; false when it fails, traced
  // on behalf of the calling function.
  static bool Synchronize(char const* function);
  // "Error code: '<code> - Error message: '<output>' during the <step>."
  static QString ProgramFailure(ProcessResult const& result, QString const& step);
  // A private working folder under the temporary folder, ending with "/"; empty when it
  // cannot be made safely.
  static QString WorkingFolder(QString const& name);

  QList<CLASS_TARNIVOX_FILE_BACKUP_ITEM> m_categories;
  QList<CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS> m_filters;
  QXmlStreamReader m_xmlReader;
  ArchiveKey m_archiveKey;
};
