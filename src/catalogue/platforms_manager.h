#pragma once

#include "catalogue/platform_folder_informations.h"

#include <QList>
#include <QObject>

// The platforms installed beneath "Platforms", scanned once at start-up and only looked
// up afterwards. Lookups compare texts exactly and return the first match in scan order.
class CLASS_SIMULATOR_PLATFORMS_MANAGER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_SIMULATOR_PLATFORMS_MANAGER(QObject* parent = nullptr);

  // Appends one record per sub-folder with a readable descriptor, in name order ignoring
  // case. A second scan appends again.
  void InitPlatformsInformations(QString const& folderPath);
  void AddPlatformInfoFolder(QString folderName);
  bool ParsePlatformDescriptorJSONFile(QString const& filePath, CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS* record);

  QList<CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS>& GetPlatformsInfoList() { return m_platforms; }
  QList<CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS> const& GetPlatformsInfoList() const { return m_platforms; }

  // A default-constructed record when nothing matches.
  CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS GetInformationAboutPlatform(QString const& platformId,
                                                                           QString const& version) const;
  QString GetPlatformUpdaterVersionWithPlatformAndVersionFromDevice(QString const& platformId,
                                                                    QString const& version) const;
  QString GetPlatformPathWithPlatformAndVersionFromDevice(QString const& platformId, QString const& version) const;
  QString GetPlatformLabelWithPlatformAndVersionFromDevice(QString const& platformId, QString const& version) const;

private:
  CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const* Find(QString const& platformId, QString const& version) const;

  QList<CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS> m_platforms;
};
