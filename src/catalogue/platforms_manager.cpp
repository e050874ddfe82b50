/*
 * Builds and queries the platform catalogue. InitPlatformsInformations lists the sub-folders, and
 * AddPlatformInfoFolder keeps a record for each folder whose PlatformDescriptor.json
 * ParsePlatformDescriptorJSONFile can read. Unlike the device catalogue, every readable descriptor
 * is accepted; missing or non-text members only leave empty texts. The three ...FromDevice queries
 * all pass through GetInformationAboutPlatform and Find, so an unknown platform gives an empty
 * text rather than an error.
 */
#include "catalogue/platforms_manager.h"

#include "catalogue/catalogue_files.h"
#include "traces/traces.h"
#include "utils/install_paths.h"

namespace
{
QString const kDescriptorFileName = QStringLiteral("PlatformDescriptor.json");
}

CLASS_SIMULATOR_PLATFORMS_MANAGER::CLASS_SIMULATOR_PLATFORMS_MANAGER(QObject* parent) : QObject(parent) {}

void CLASS_SIMULATOR_PLATFORMS_MANAGER::InitPlatformsInformations(QString const& folderPath)
{
  QStringList names;
  if (!CatalogueFiles::ListDescriptorFolders(folderPath, names))
    return;
  for (QString const& name : names)
    AddPlatformInfoFolder(name);
}

void CLASS_SIMULATOR_PLATFORMS_MANAGER::AddPlatformInfoFolder(QString folderName)
{
  CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS record;
  // Built from the installation folder whatever folder was listed, as the paths of the
  // whole program are.
  QString const folderPath = InstallPaths::PlatformsFolder() + "/" + folderName;
  record.SetPlatformFolderName(folderName);
  record.SetPlatformFolderPath(folderPath);
  // The only failures here are Missing and Empty from ReadDescriptor, and a missing file is traced
  // only by this line.
  if (ParsePlatformDescriptorJSONFile(folderPath + "/" + kDescriptorFileName, &record))
    m_platforms.append(record);
  else
    KY_TRACE_ERROR("Cannot parse " + folderPath + "/" + kDescriptorFileName);
}

bool CLASS_SIMULATOR_PLATFORMS_MANAGER::ParsePlatformDescriptorJSONFile(
    QString const& filePath, CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS* record)
{
  QJsonObject descriptor;
  // No member is required: a descriptor without platform_id or version still yields a record,
  // which only a lookup with empty texts can match.
  if (CatalogueFiles::ReadDescriptor(filePath, descriptor) != CatalogueFiles::DescriptorRead::Read)
    return false;
  using CatalogueFiles::TextMember;
  record->SetPlatformId(TextMember(descriptor, "platform_id"));
  record->SetPlatformLabel(TextMember(descriptor, "platform_label"));
  record->SetTooltip(TextMember(descriptor, "tooltip"));
  record->SetVersion(TextMember(descriptor, "version"));
  record->SetUpdaterVersion(TextMember(descriptor, "updater"));
  return true;
}

CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const*
CLASS_SIMULATOR_PLATFORMS_MANAGER::Find(QString const& platformId, QString const& version) const
{
  // The pointer aims into m_platforms and is valid only until the list changes, which is why Find
  // stays private and callers get copies.
  for (CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const& record : m_platforms)
    if (record.GetPlatformId() == platformId && record.GetVersion() == version)
      return &record;
  return nullptr;
}

CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS
CLASS_SIMULATOR_PLATFORMS_MANAGER::GetInformationAboutPlatform(QString const& platformId, QString const& version) const
{
  auto const* record = Find(platformId, version);
  // The record is copied so that no caller holds a pointer into the list.
  return record ? *record : CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS();
}

QString CLASS_SIMULATOR_PLATFORMS_MANAGER::GetPlatformUpdaterVersionWithPlatformAndVersionFromDevice(
    QString const& platformId, QString const& version) const
{
  // An empty text both for an unknown platform and for a descriptor without an "updater" text;
  // callers cannot tell the two apart.
  return GetInformationAboutPlatform(platformId, version).GetUpdaterVersion();
}

QString CLASS_SIMULATOR_PLATFORMS_MANAGER::GetPlatformPathWithPlatformAndVersionFromDevice(QString const& platformId,
                                                                                           QString const& version) const
{
  // The path built in AddPlatformInfoFolder, or empty when the pair is unknown.
  return GetInformationAboutPlatform(platformId, version).GetPlatformFolderPath();
}

QString
CLASS_SIMULATOR_PLATFORMS_MANAGER::GetPlatformLabelWithPlatformAndVersionFromDevice(QString const& platformId,
                                                                                    QString const& version) const
{
  return GetInformationAboutPlatform(platformId, version).GetPlatformLabel();
}
