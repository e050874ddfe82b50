#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the catalogue knows of one device folder beneath "Devices": the contents of its
// DeviceDescriptor.json and where the folder lies. The three slot lists run in parallel:
// entry i of each belongs to the same card slot.
class CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS
{
public:
  // An option a slot accepts: first its id, then its label.
  using _OPTION_INFO = QPair<QString, QString>;

  QString const& GetDeviceLabel() const { return m_deviceLabel; }
  void SetDeviceLabel(QString const& value) { m_deviceLabel = value; }
  QString const& GetDeviceId() const { return m_deviceId; }
  void SetDeviceId(QString const& value) { m_deviceId = value; }
  QString const& GetPlatformId() const { return m_platformId; }
  void SetPlatformId(QString const& value) { m_platformId = value; }
  QString const& GetTooltip() const { return m_tooltip; }
  void SetTooltip(QString const& value) { m_tooltip = value; }
  QString const& GetVersion() const { return m_version; }
  void SetVersion(QString const& value) { m_version = value; }
  quint32 const& GetDev() const { return m_dev; }
  void SetDev(quint32 const& value) { m_dev = value; }
  quint32 GetIndex() const { return m_index; }
  void SetIndex(quint32 value) { m_index = value; }
  QString const& GetDeviceFolderPath() const { return m_folderPath; }
  void SetDeviceFolderPath(QString const& value) { m_folderPath = value; }
  QString const& GetDeviceFolderName() const { return m_folderName; }
  void SetDeviceFolderName(QString const& value) { m_folderName = value; }
  QStringList const& GetDeviceSlotsIdList() const { return m_slotIds; }
  void SetDeviceSlotsIdList(QStringList const& value) { m_slotIds = value; }
  QStringList const& GetDeviceSlotsLabelList() const { return m_slotLabels; }
  void SetDeviceSlotsLabelList(QStringList const& value) { m_slotLabels = value; }
  QList<QList<_OPTION_INFO>> const& GetDeviceSlotOptionsList() const { return m_slotOptions; }
  void SetDeviceSlotOptionsList(QList<QList<_OPTION_INFO>> const& value) { m_slotOptions = value; }

  // Lookups compare exactly. A slot id listed twice is searched in both slots, the earlier
  // first; nothing found gives the empty text or false.
  QString GetSlotLabel(QString const& slotId) const;
  QString GetOptionLabel(QString const& slotId, QString const& optionId) const;
  bool IsSlotIdExist(QString const& slotId) const;
  bool IsOptionIdExist(QString const& slotId, QString const& optionId) const;

private:
  _OPTION_INFO const* FindOption(QString const& slotId, QString const& optionId) const;

  QString m_deviceLabel;
  QString m_deviceId;
  QString m_platformId;
  QString m_tooltip;
  QString m_version;
  quint32 m_dev = 0;
  quint32 m_index = 0;
  QString m_folderPath;
  QString m_folderName;
  QStringList m_slotIds;
  QStringList m_slotLabels;
  QList<QList<_OPTION_INFO>> m_slotOptions;
};
