/*
 * A plain value record for one platform: each text has a getter returning a reference to its
 * member and a setter that replaces it, with no checks between fields.
 * CLASS_SIMULATOR_PLATFORMS_MANAGER sets the folder name and path first, then the five descriptor
 * texts. A default-constructed record, with every text empty, is what its lookups return when
 * nothing matches.
 */
#pragma once

#include <QString>

// What the catalogue knows of one platform folder beneath "Platforms": the texts of its
// PlatformDescriptor.json and where the folder lies.
class CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS
{
public:
  QString const& GetPlatformId() const { return m_platformId; }
  void SetPlatformId(QString const& value) { m_platformId = value; }
  QString const& GetPlatformLabel() const { return m_platformLabel; }
  void SetPlatformLabel(QString const& value) { m_platformLabel = value; }
  QString const& GetTooltip() const { return m_tooltip; }
  void SetTooltip(QString const& value) { m_tooltip = value; }
  QString const& GetVersion() const { return m_version; }
  void SetVersion(QString const& value) { m_version = value; }
  // Filled from the descriptor's "updater" member.
  QString const& GetUpdaterVersion() const { return m_updaterVersion; }
  void SetUpdaterVersion(QString const& value) { m_updaterVersion = value; }
  // The path is built under the installation's platforms folder; it is not re-read from the
  // descriptor.
  QString const& GetPlatformFolderPath() const { return m_folderPath; }
  void SetPlatformFolderPath(QString const& value) { m_folderPath = value; }
  QString const& GetPlatformFolderName() const { return m_folderName; }
  void SetPlatformFolderName(QString const& value) { m_folderName = value; }

private:
  QString m_platformId;
  QString m_platformLabel;
  QString m_tooltip;
  QString m_version;
  QString m_updaterVersion;
  QString m_folderPath;
  QString m_folderName;
};
