/*
 * Builds the device catalogue in three steps. InitDevicesInformations lists the sub-folders,
 * AddDeviceInfoFolder makes a record for each one, and ParseDeviceDescriptorJSONFile fills that
 * record from DeviceDescriptor.json. ReadSlots and ReadOptions turn the descriptor's "options"
 * array into the record's three parallel slot lists. A record joins m_devices only when its file
 * was read and every slot and option parsed. GetInformationAboutDevice then searches that list in
 * scan order.
 */
#include "catalogue/devices_manager.h"

#include "catalogue/catalogue_files.h"
#include "traces/traces.h"
#include "utils/install_paths.h"

#include <QJsonArray>

namespace
{

QString const kDescriptorFileName = QStringLiteral("DeviceDescriptor.json");

using OptionList = QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::_OPTION_INFO>;

// Slots are collected here before anything is stored on the record, so a malformed slot half way
// through leaves the record untouched. Entry i of each list belongs to the same slot.
struct SlotLists {
  QStringList ids;
  QStringList labels;
  QList<OptionList> options;
};

// An element that is not an object counts as an empty object, and an empty object is
// malformed like a missing id.
bool ReadOptions(QJsonValue const& value, OptionList& options)
{
  // toArray() on a missing or non-array member gives an empty array, so a slot without
  // "slot_options" is accepted with no options.
  for (QJsonValue const element : value.toArray()) {
    QJsonObject const option = element.toObject();
    if (option.isEmpty() || !option.value("id").isString() || !option.value("label").isString())
      return false;
    options.append({option.value("id").toString(), option.value("label").toString()});
  }
  return true;
}

bool ReadSlots(QJsonValue const& value, SlotLists& lists)
{
  // The same rule holds one level up: a descriptor without an "options" array has no slots but is
  // still accepted.
  for (QJsonValue const element : value.toArray()) {
    QJsonObject const slot = element.toObject();
    if (slot.isEmpty() || !slot.value("slot_id").isString() || !slot.value("slot_label").isString())
      return false;
    OptionList options;
    if (!ReadOptions(slot.value("slot_options"), options))
      return false;
    lists.ids.append(slot.value("slot_id").toString());
    lists.labels.append(slot.value("slot_label").toString());
    lists.options.append(options);
  }
  return true;
}

} // namespace

CLASS_SIMULATOR_DEVICES_MANAGER::CLASS_SIMULATOR_DEVICES_MANAGER(QObject* parent) : QObject(parent) {}

void CLASS_SIMULATOR_DEVICES_MANAGER::InitDevicesInformations(QString const& folderPath)
{
  QStringList names;
  if (!CatalogueFiles::ListDescriptorFolders(folderPath, names))
    return;
  for (QString const& name : names)
    AddDeviceInfoFolder(name);
}

void CLASS_SIMULATOR_DEVICES_MANAGER::AddDeviceInfoFolder(QString folderName)
{
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS record;
  // The path comes from InstallPaths::DevicesFolder(), not from the folder InitDevicesInformations
  // was given, so a scan of another folder still looks for descriptors beneath the installation's.
  QString const folderPath = InstallPaths::DevicesFolder() + "/" + folderName;
  record.SetDeviceFolderName(folderName);
  record.SetDeviceFolderPath(folderPath);
  // A missing descriptor is traced only by this line; the other failures have already traced their
  // own reason.
  if (ParseDeviceDescriptorJSONFile(folderPath + "/" + kDescriptorFileName, &record))
    m_devices.append(record);
  else
    KY_TRACE_ERROR("Cannot parse " + folderPath + "/" + kDescriptorFileName);
}

bool CLASS_SIMULATOR_DEVICES_MANAGER::ParseDeviceDescriptorJSONFile(QString const& filePath,
                                                                    CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS* record)
{
  QJsonObject descriptor;
  if (CatalogueFiles::ReadDescriptor(filePath, descriptor) != CatalogueFiles::DescriptorRead::Read)
    return false;
  SlotLists lists;
  // Slots are parsed before any setter runs, so a rejected file leaves the record with only its
  // folder name and path.
  if (!ReadSlots(descriptor.value("options"), lists)) {
    KY_TRACE_ERROR("Error: Failed to parse file " + filePath);
    return false;
  }
  using CatalogueFiles::TextMember;
  record->SetDeviceId(TextMember(descriptor, "device_id"));
  record->SetDeviceLabel(TextMember(descriptor, "device_label"));
  record->SetPlatformId(TextMember(descriptor, "platform_id"));
  record->SetTooltip(TextMember(descriptor, "tooltip"));
  record->SetVersion(TextMember(descriptor, "version"));
  // For example, "dev": 7.5 stores 0 and "dev": -2 stores 4294967294.
  record->SetDev(CatalogueFiles::WholeNumberMember(descriptor, "dev"));
  record->SetIndex(CatalogueFiles::WholeNumberMember(descriptor, "index"));
  record->SetDeviceSlotsIdList(lists.ids);
  record->SetDeviceSlotsLabelList(lists.labels);
  record->SetDeviceSlotOptionsList(lists.options);
  return true;
}

CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS
CLASS_SIMULATOR_DEVICES_MANAGER::GetInformationAboutDevice(QString const& deviceId, QString const& platformId,
                                                           QString const& version) const
{
  // The match is returned by value, so changing it does not touch m_devices.
  for (CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const& record : m_devices)
    if (record.GetDeviceId() == deviceId && record.GetPlatformId() == platformId && record.GetVersion() == version)
      return record;
  return CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS();
}
