/*
 * Two value classes, each filled once by its constructor and read through getters. A file item
 * pairs a type bit with the web folder it fills, the name of its zip in the import working folder
 * and whether it may be uploaded. A filter item pairs a mask with the groups of variables it
 * covers; the importer searches the filters to decide whether a variable is written.
 */
#pragma once

// The two tables of the Tarnivox family: the kinds of content a backup can hold, and the
// groups of variables an import of the variable memory can select.

#include <QString>
#include <QStringList>

class CLASS_TARNIVOX_FILE_BACKUP_ITEM
{
public:
  CLASS_TARNIVOX_FILE_BACKUP_ITEM(unsigned int const& fileType, QString const& filesPath, QString const& zipName,
                                  bool const& canBeUploaded)
      : m_fileType(fileType), m_filesPath(filesPath), m_zipName(zipName), m_canBeUploaded(canBeUploaded)
  {
  }

  unsigned int GetFileType() const { return m_fileType; }
  QString const& GetFilesPath() const { return m_filesPath; }
  QString const& GetZipName() const { return m_zipName; }
  bool GetCanBeUploaded() const { return m_canBeUploaded; }

private:
  // Tested as a bit set against the available and user masks, and then matched exactly against the
  // category cases of ApplyImportPlatforms.
  unsigned int m_fileType;
  QString m_filesPath;
  // The importer appends it to the import working folder to get the unpack folder, and adds ".zip"
  // to that for the archive path.
  QString m_zipName;
  // ApplyImportPlatforms skips a category whose flag is false, even when it is available and
  // selected.
  bool m_canBeUploaded;
};

class CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS
{
public:
  CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS(QString const& name, int const& mask, bool const& isOthers,
                                          bool const& isSettings, bool const& factoryResetKeep,
                                          QStringList const& groups)
      : m_name(name), m_mask(mask), m_isOthers(isOthers), m_isSettings(isSettings),
        m_factoryResetKeep(factoryResetKeep), m_groups(groups)
  {
  }

  QString const& GetName() const { return m_name; }
  int GetMask() const { return m_mask; }
  bool GetIsOthers() const { return m_isOthers; }
  bool GetIsSettings() const { return m_isSettings; }
  bool GetFactoryResetKeep() const { return m_factoryResetKeep; }
  QStringList const& GetGroups() const { return m_groups; }

private:
  QString m_name;
  // All of these bits must be set in the import mask for a variable of these groups to be written.
  int m_mask;
  bool m_isOthers;
  bool m_isSettings;
  bool m_factoryResetKeep;
  // Searched in filter order: a group listed by two filters takes the mask of the earlier one.
  QStringList m_groups;
};
