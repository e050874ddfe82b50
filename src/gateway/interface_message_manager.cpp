/*
 * Turns values into the JSON text sent to the front-end. Each public builder starts from Message,
 * which seeds an object with the "id" naming the message kind, then adds its own members and
 * renders the object through Text. SessionObject and DeviceObject expand a session or a device
 * record into nested objects, looking labels up in the device and platform catalogues.
 * GenerateJsonData turns string lists and vectors of text maps into arrays. The builders share no
 * state, and GetErrorInterfaceMessage is the only one with a side effect, its trace.
 */
#include "gateway/interface_message_manager.h"

#include "catalogue/devices_manager.h"
#include "catalogue/platforms_manager.h"
#include "traces/traces.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

using Self = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

// Every builder below calls this first and then inserts its own members; a later insert under "id"
// would replace this value.
QJsonObject Message(QString const& id)
{
  QJsonObject object;
  object.insert(QStringLiteral("id"), id);
  return object;
}

// The indented form: four blanks per level, keys in ascending order, a final line feed.
QByteArray Text(QJsonObject const& object)
{
  return QJsonDocument(object).toJson();
}

// Keeps order and duplicates; an empty list gives an empty array, never a missing member.
QJsonArray StringArray(QStringList const& list)
{
  QJsonArray array;
  for (QString const& text : list)
    array.append(text);
  return array;
}

// Either catalogue pointer may be null. A null devices pointer gives a default device record, so
// every device, slot and option label is empty, and a null platforms pointer gives an empty
// platform label.
QJsonObject SessionObject(SessionInformation const& session, CLASS_SIMULATOR_DEVICES_MANAGER const* devices,
                          CLASS_SIMULATOR_PLATFORMS_MANAGER const* platforms)
{
  // The record is found by the session's device id, platform id and version, and the same record
  // answers the slot and option label lookups in the loop below.
  CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const device =
      devices ? devices->GetInformationAboutDevice(session.deviceId, session.platformId, session.version)
              : CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS();
  QString const platformLabel =
      platforms ? platforms->GetInformationAboutPlatform(session.platformId, session.version).GetPlatformLabel()
                : QString();

  QJsonObject object;
  object.insert(QStringLiteral("name"), session.name);
  object.insert(QStringLiteral("device_id"), session.deviceId);
  object.insert(QStringLiteral("platform_id"), session.platformId);
  object.insert(QStringLiteral("version"), session.version);
  object.insert(QStringLiteral("lastModified"), session.lastModified);
  object.insert(QStringLiteral("device_label"), device.GetDeviceLabel());
  object.insert(QStringLiteral("platform_label"), platformLabel);

  // One entry per slot id; a hand-edited file may list fewer option ids than slot ids,
  // and the missing ones are written as empty texts.
  QJsonArray slotIds;
  QJsonArray slotLabels;
  QJsonArray optionIds;
  QJsonArray optionLabels;
  // The slot ids set the length of all four arrays, so option ids beyond them are dropped: with
  // slot ids [A, B] and option ids [x], options_id_array is [x, ""] and B's option label is asked
  // for with an empty id.
  for (int i = 0; i < session.slotIds.size(); ++i) {
    QString const& slotId = session.slotIds.at(i);
    QString const optionId = session.optionIds.value(i);
    slotIds.append(slotId);
    slotLabels.append(device.GetSlotLabel(slotId));
    optionIds.append(optionId);
    optionLabels.append(device.GetOptionLabel(slotId, optionId));
  }
  object.insert(QStringLiteral("slot_id_array"), slotIds);
  object.insert(QStringLiteral("slot_label_array"), slotLabels);
  object.insert(QStringLiteral("options_id_array"), optionIds);
  object.insert(QStringLiteral("options_label_array"), optionLabels);
  return object;
}

// Builds one device entry; its "options" member holds one object per slot id, each carrying that
// slot's label and its list of id/label option pairs.
QJsonObject DeviceObject(CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS const& device, QString const& platformLabel)
{
  QJsonObject object;
  object.insert(QStringLiteral("device_id"), device.GetDeviceId());
  object.insert(QStringLiteral("device_label"), device.GetDeviceLabel());
  object.insert(QStringLiteral("tooltip"), device.GetTooltip());
  object.insert(QStringLiteral("platform_id"), device.GetPlatformId());
  object.insert(QStringLiteral("version"), device.GetVersion());
  object.insert(QStringLiteral("platform_label"), platformLabel);
  object.insert(QStringLiteral("index"), static_cast<qint64>(device.GetIndex()));

  // The label and option lists run parallel to the slot ids; a shorter one gives empty
  // entries rather than a read past its end.
  QStringList const& slotIds = device.GetDeviceSlotsIdList();
  QJsonArray slotArray;
  // For slot j the options come from entry j of the options list; when that list is shorter,
  // value(j) yields an empty list and the slot is written with an empty "slot_options" array.
  for (int j = 0; j < slotIds.size(); ++j) {
    QJsonArray options;
    for (CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::_OPTION_INFO const& option :
         device.GetDeviceSlotOptionsList().value(j)) {
      QJsonObject optionObject;
      optionObject.insert(QStringLiteral("id"), option.first);
      optionObject.insert(QStringLiteral("label"), option.second);
      options.append(optionObject);
    }
    QJsonObject slot;
    slot.insert(QStringLiteral("slot_id"), slotIds.at(j));
    slot.insert(QStringLiteral("slot_label"), device.GetDeviceSlotsLabelList().value(j));
    slot.insert(QStringLiteral("slot_options"), options);
    slotArray.append(slot);
  }
  object.insert(QStringLiteral("options"), slotArray);
  return object;
}

} // namespace

// Builders with a "state" member put it beside "id", e.g. {"id": "simu_start", "state": "All
// servers launched"} when the gateway reports its servers opened.
QByteArray Self::GetStartSimulationInterfaceMessage(QString const& state)
{
  QJsonObject object = Message(QStringLiteral("simu_start"));
  object.insert(QStringLiteral("state"), state);
  return Text(object);
}

QByteArray Self::GetStopSimulationInterfaceMessage(QString const& state)
{
  QJsonObject object = Message(QStringLiteral("simu_stop"));
  object.insert(QStringLiteral("state"), state);
  return Text(object);
}

// The trace is written when the message is built, whether or not it is then sent; the code goes
// out as a JSON number.
QByteArray Self::GetErrorInterfaceMessage(int const& code, QString const& message)
{
  KY_TRACE_ERROR(message);
  QJsonObject object = Message(QStringLiteral("simu_error"));
  object.insert(QStringLiteral("code"), code);
  object.insert(QStringLiteral("message"), message);
  return Text(object);
}

// The status goes out as text, not a number: SIMULATION_STOPPED becomes "3". Option ids are padded
// or cut to the number of slot ids, as in SessionObject, so both arrays always have the same
// length.
QByteArray Self::GetSimulationStateInterfaceMessage(SIMULATION_STATUS status, SessionInformation const& session)
{
  QJsonObject object = Message(QStringLiteral("simu_state"));
  object.insert(QStringLiteral("state"), QString::number(static_cast<int>(status)));
  object.insert(QStringLiteral("session"), session.name);
  object.insert(QStringLiteral("device_id"), session.deviceId);
  object.insert(QStringLiteral("platform_id"), session.platformId);
  object.insert(QStringLiteral("version"), session.version);
  QStringList optionIds;
  for (int i = 0; i < session.slotIds.size(); ++i)
    optionIds.append(session.optionIds.value(i));
  GenerateJsonData(object, QStringLiteral("slot_id_array"), session.slotIds);
  GenerateJsonData(object, QStringLiteral("options_id_array"), optionIds);
  return Text(object);
}

QByteArray Self::GetSimulatorVersionInterfaceMessage(QString const& version)
{
  QJsonObject object = Message(QStringLiteral("simu_version"));
  object.insert(QStringLiteral("version"), version);
  return Text(object);
}

QByteArray Self::GetReachableAddressesInterfaceMessage(QStringList const& addresses)
{
  QJsonObject object = Message(QStringLiteral("simu_addr"));
  GenerateJsonData(object, QStringLiteral("addresses"), addresses);
  return Text(object);
}

QByteArray Self::GetSessionUpgradeInterfaceMessage(bool state, QString const& sessionName, bool status)
{
  QJsonObject object = Message(QStringLiteral("simu_upgrader"));
  object.insert(QStringLiteral("state"), state);
  object.insert(QStringLiteral("name"), sessionName);
  object.insert(QStringLiteral("status"), status);
  return Text(object);
}

QByteArray Self::GetSessionsArchiveStateInterfaceMessage(QString const& archiveAction, QString const& archiveName,
                                                         int const& archiveState)
{
  QJsonObject object = Message(QStringLiteral("simu_sessions_archive"));
  object.insert(QStringLiteral("archiveAction"), archiveAction);
  object.insert(QStringLiteral("archiveName"), archiveName);
  object.insert(QStringLiteral("archiveState"), archiveState);
  return Text(object);
}

// sessions_number is the size of the list, so it always equals the length of the "sessions" array;
// an empty list gives [] and 0.
QByteArray Self::GetSessionsUpdateInfoInterfaceMessage(QList<SessionInformation> const& sessions,
                                                       CLASS_SIMULATOR_DEVICES_MANAGER const* devices,
                                                       CLASS_SIMULATOR_PLATFORMS_MANAGER const* platforms)
{
  QJsonArray array;
  for (SessionInformation const& session : sessions)
    array.append(SessionObject(session, devices, platforms));
  QJsonObject object = Message(QStringLiteral("simu_sessions"));
  object.insert(QStringLiteral("action"), QStringLiteral("update_sessions_info"));
  object.insert(QStringLiteral("sessions"), array);
  object.insert(QStringLiteral("sessions_number"), sessions.size());
  return Text(object);
}

// Each map becomes one object in the "platforms" array, in vector order.
QByteArray Self::GetPlatformsInterfaceMessage(TextMaps const& platforms)
{
  QJsonObject object = Message(QStringLiteral("simu_platforms"));
  GenerateJsonData(object, QStringLiteral("platforms"), platforms);
  return Text(object);
}

// A device past the end of platformLabels gets an empty platform label instead of a read out of
// range.
QByteArray Self::GetDevicesInterfaceMessage(QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> const& devices,
                                            QStringList const& platformLabels)
{
  QJsonArray array;
  for (int i = 0; i < devices.size(); ++i)
    array.append(DeviceObject(devices.at(i), platformLabels.value(i)));
  QJsonObject object = Message(QStringLiteral("simu_devices"));
  object.insert(QStringLiteral("devices"), array);
  return Text(object);
}

// The updater state goes out as its integer value.
QByteArray Self::GetUpdaterState(UPDATER_STATE const& state)
{
  QJsonObject object = Message(QStringLiteral("updater_state"));
  object.insert(QStringLiteral("state"), static_cast<int>(state));
  return Text(object);
}

QByteArray Self::GetUpdaterVersion(QString const& version)
{
  QJsonObject object = Message(QStringLiteral("updater_version"));
  object.insert(QStringLiteral("version"), version);
  return Text(object);
}

QByteArray Self::GetSlowPerformanceValue(bool const& slowPerformance)
{
  QJsonObject object = Message(QStringLiteral("simu_slowPerformance"));
  object.insert(QStringLiteral("slowPerformance"), slowPerformance);
  return Text(object);
}

QByteArray Self::GetDownloadLogsMessage(bool status, QString const& fileName)
{
  QJsonObject object = Message(QStringLiteral("simu_downloadLogs"));
  object.insert(QStringLiteral("status"), status);
  object.insert(QStringLiteral("fileName"), fileName);
  return Text(object);
}

void Self::GenerateJsonData(QJsonObject& object, QString const& key, QStringList const& list)
{
  object.insert(key, StringArray(list));
}

// The keys of each QMap come out in ascending order, each once per object; an empty map yields an
// empty object, still counted in the array.
void Self::GenerateJsonData(QJsonObject& object, QString const& key, TextMaps const& list)
{
  QJsonArray array;
  for (QMap<QString, QString> const& map : list) {
    QJsonObject entry;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
      entry.insert(it.key(), it.value());
    array.append(entry);
  }
  object.insert(key, array);
}
