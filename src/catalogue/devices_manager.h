#pragma once

#include "catalogue/device_folder_informations.h"

#include <QList>
#include <QObject>

// The devices installed beneath "Devices", scanned once at start-up and only looked up
// afterwards. A device names the platform it runs on by platform id and version.
class CLASS_SIMULATOR_DEVICES_MANAGER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_SIMULATOR_DEVICES_MANAGER(QObject* parent = nullptr);

  // Appends one record per sub-folder whose descriptor is accepted, in name order ignoring
  // case. A second scan appends again.
  void InitDevicesInformations(QString const& folderPath);
  void AddDeviceInfoFolder(QString folderName);
  // False, with the record untouched, when the file is missing, empty, or a slot or option
  // is malformed; top-level members of the wrong type only leave their field empty.
  bool ParseDeviceDescriptorJSONFile(QString const& filePath, CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS* record);

  QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS>& GetDevicesInfoList() { return m_devices; }
  QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> const& GetDevicesInfoList() const { return m_devices; }

  // The first record with all three texts equal, or a default-constructed record.
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS
  GetInformationAboutDevice(QString const& deviceId, QString const& platformId, QString const& version) const;

private:
  QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> m_devices;
};
