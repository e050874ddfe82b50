#pragma once

// The Tarnivox importer: an uploaded ".kyc" is decrypted and unpacked into the import
// working folder and checked against the simulated device (unpack); then its categories
// are put back (apply), or it is left alone (cancel).

#include "backup/tarnivox/import_export_tarnivox.h"

#include <QStringList>

class CLASS_IMPORT_TARNIVOX : public CLASS_IMPORT_EXPORT_TARNIVOX
{
  Q_OBJECT

public:
  CLASS_IMPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& root);
  ~CLASS_IMPORT_TARNIVOX() override;

  int ImportUnpackPlatforms(QString const& fileName, QString& info) override;
  bool ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType, int const& varMemoryFileType) override;
  bool CancelImportPlatforms() override;

  bool UnCryptImportArchive(QString const& fileName, QString& zipPath);
  bool ExtractPackageXmlFileInformations(QString& info, QString& fileType, QString& dev, QString& id, QString& version,
                                         QString& varVersion);
  bool IsDeviceDevCompatible(QString const& dev);

  bool ImportVarMemory(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, int const& mask);
  QStringList ReadRangeElement();
  bool ImportVariableInTheVariablesContainer(QString const& name, QString const& revision, QString const& values);
  int RecoverMaskValueOfTheGroupOfTheFilteredVariableIfItBelongsToOneOfTheGroupsConcerned(QString const& group,
                                                                                          bool& belongs);

  bool ImportStillLib(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item);
  bool ImportEdidLib(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item);
  bool ImportPlumox(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, int const& mask);

  int GetAvailableCategoriesMask() const { return m_availableMask; }
  QString const& GetImportWorkingFolder() const { return m_importFolder; }
  QString const& GetUploadsFolder() const { return m_uploadsFolder; }

private:
  // The unpack's end on a failure: the reason for the script, the request closed.
  int FailUnpack(QString& info, QString const& reason);
  // Stills and EDIDs: the web folder is emptied, then refilled from the category zip.
  bool ImportFolderCategory(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, QString const& unzipTrace);
  // Reads the children of one "Var" and writes it when its group is selected.
  void ImportOneVar(int const& mask);

  int m_availableMask = 0;
  QString m_importFolder;
  QString m_uploadsFolder;
  // Kept from one Var to the next, as a Var may leave one out.
  QString m_name;
  QString m_group;
  QString m_values;
  QString m_revision;
};
