// The one-line messages of the session input and signal settings, and the state message
// built from text maps. They are ready for the front-end's input and signal pages; nothing
// sends them yet.

#include "gateway/interface_message_manager.h"

#include "traces/traces.h"

#include <QJsonDocument>

namespace
{

using Self = CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER;

// simplified() joins the indented text into one line by turning each run of whitespace, the line
// feeds included, into one blank and trimming both ends.
QByteArray OneLine(QJsonObject const& object)
{
  return QJsonDocument(object).toJson().simplified();
}

// A status that does not convert is reported and sent as 0.
int StatusOf(QVariant const& status)
{
  // A status of 2 or "2" converts to 2; "ok", or a QVariant holding nothing, fails and gives 0
  // after the trace.
  bool converted = false;
  int const value = status.toInt(&converted);
  if (!converted) {
    KY_TRACE_ERROR(QStringLiteral("Les informations sur le statut non pas plus être convertis"));
    return 0;
  }
  return value;
}

// Only a QJsonObject or a QVariantMap is accepted; anything else is traced, and the caller returns
// an empty byte array instead of a message.
bool ObjectOf(QVariant const& data, QJsonObject& object)
{
  if (data.userType() == QMetaType::QJsonObject) {
    object = data.toJsonObject();
    return true;
  }
  if (data.userType() == QMetaType::QVariantMap) {
    object = QJsonObject::fromVariantMap(data.toMap());
    return true;
  }
  KY_TRACE_ERROR(QStringLiteral("i_DataInfo are not of type QJsonObject"));
  return false;
}

QByteArray StatusMessage(QString const& request, QVariant const& status)
{
  QJsonObject object;
  object.insert(QStringLiteral("id"), request);
  object.insert(QStringLiteral("status"), StatusOf(status));
  return OneLine(object);
}

QByteArray DataMessage(QString const& request, QVariant const& data)
{
  QJsonObject object;
  if (!ObjectOf(data, object))
    return QByteArray();
  // Inserted after the data is copied, so an "id" already in the data is replaced by the request
  // name.
  object.insert(QStringLiteral("id"), request);
  return OneLine(object);
}

QByteArray DataStatusMessage(QString const& request, QVariant const& status, QVariant const& data)
{
  QJsonObject object;
  if (!ObjectOf(data, object))
    return QByteArray();
  object.insert(QStringLiteral("id"), request);
  // Likewise, a "status" member of the data gives way to the converted status.
  object.insert(QStringLiteral("status"), StatusOf(status));
  return OneLine(object);
}

} // namespace

// Each overload knows one request name; any other name, even one another builder accepts, gives an
// empty text.
QByteArray Self::GetSessionInputsSettingsMessage(QString const& request, QVariant const& status)
{
  if (request == QLatin1String("simu_createInputsLink"))
    return StatusMessage(request, status);
  return QByteArray();
}

QByteArray Self::GetSessionInputsSettingsMessage(QString const& request, QVariant const& status,
                                                 QVariant const& i_DataInfo)
{
  if (request == QLatin1String("simu_getInputsAvailable"))
    return DataStatusMessage(request, status, i_DataInfo);
  return QByteArray();
}

QByteArray Self::GetSignalMessage(QString const& request, QVariant const& status, QVariant const& i_DataInfo)
{
  if (request == QLatin1String("simu_changeSelectedSignal"))
    return DataStatusMessage(request, status, i_DataInfo);
  return QByteArray();
}

// The one value is a status or a data object, depending on which list holds the request:
// "simu_saveSignal" with 1 gives {"id": "simu_saveSignal", "status": 1}, while
// "simu_getAllNameSignal" expects an object and copies its members.
QByteArray Self::GetSignalMessage(QString const& request, QVariant const& statusOrData)
{
  static QStringList const statusRequests{QStringLiteral("simu_checkSignalSettings"), QStringLiteral("simu_saveSignal"),
                                          QStringLiteral("simu_deleteSignal")};
  static QStringList const dataRequests{
      QStringLiteral("simu_getAllNameSignal"), QStringLiteral("simu_getFormatVideoSignal"),
      QStringLiteral("simu_getColorDepthSignal"), QStringLiteral("simu_getColorSpaceSignal")};
  if (statusRequests.contains(request))
    return StatusMessage(request, statusOrData);
  if (dataRequests.contains(request))
    return DataMessage(request, statusOrData);
  return QByteArray();
}

// Each non-empty map gives only its smallest key and that key's value. A later map with the same
// key overwrites an earlier one, and a map whose first key is "id" replaces "simu_state". The text
// stays indented.
QByteArray Self::GetSimulationStateInterfaceMessage(TextMaps const& entries)
{
  QJsonObject object;
  object.insert(QStringLiteral("id"), QStringLiteral("simu_state"));
  // A map without entries has nothing to contribute.
  for (QMap<QString, QString> const& map : entries)
    if (!map.isEmpty())
      object.insert(map.firstKey(), map.first());
  return QJsonDocument(object).toJson();
}
