#pragma once

// Builds every JSON message the front-end receives: one static operation per message,
// values in, indented UTF-8 JSON text out. Nothing here sends or remembers anything.

#include "catalogue/device_folder_informations.h"
#include "gateway/simulation_status.h"
#include "gateway/updater_state.h"
#include "sessions/session_information.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class CLASS_SIMULATOR_DEVICES_MANAGER;
class CLASS_SIMULATOR_PLATFORMS_MANAGER;

class CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER : public QObject
{
  Q_OBJECT

public:
  using TextMaps = QVector<QMap<QString, QString>>;

  static QByteArray GetStartSimulationInterfaceMessage(QString const& state);
  static QByteArray GetStopSimulationInterfaceMessage(QString const& state);
  // Also writes the text as an error trace, so every error the front-end sees is logged.
  static QByteArray GetErrorInterfaceMessage(int const& code, QString const& message);
  static QByteArray GetSimulationStateInterfaceMessage(SIMULATION_STATUS status, SessionInformation const& session);
  static QByteArray GetSimulatorVersionInterfaceMessage(QString const& version);
  static QByteArray GetReachableAddressesInterfaceMessage(QStringList const& addresses);
  static QByteArray GetSessionUpgradeInterfaceMessage(bool state, QString const& sessionName, bool status);
  static QByteArray GetSessionsArchiveStateInterfaceMessage(QString const& archiveAction, QString const& archiveName,
                                                            int const& archiveState);
  // Labels come from the catalogues; a session whose device or platform they lack is
  // listed with empty labels.
  static QByteArray GetSessionsUpdateInfoInterfaceMessage(QList<SessionInformation> const& sessions,
                                                          CLASS_SIMULATOR_DEVICES_MANAGER const* devices,
                                                          CLASS_SIMULATOR_PLATFORMS_MANAGER const* platforms);
  static QByteArray GetPlatformsInterfaceMessage(TextMaps const& platforms);
  // platformLabels holds one label per device record, in the same order.
  static QByteArray GetDevicesInterfaceMessage(QList<CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS> const& devices,
                                               QStringList const& platformLabels);
  static QByteArray GetUpdaterState(UPDATER_STATE const& state);
  static QByteArray GetUpdaterVersion(QString const& version);
  static QByteArray GetSlowPerformanceValue(bool const& slowPerformance);
  static QByteArray GetDownloadLogsMessage(bool status, QString const& fileName);

  static void GenerateJsonData(QJsonObject& object, QString const& key, QStringList const& list);
  static void GenerateJsonData(QJsonObject& object, QString const& key, TextMaps const& list);

  // One-line messages of the session input and signal settings; nothing sends them yet.
  // A request name they do not know gives an empty text.
  static QByteArray GetSessionInputsSettingsMessage(QString const& request, QVariant const& status);
  static QByteArray GetSessionInputsSettingsMessage(QString const& request, QVariant const& status,
                                                    QVariant const& i_DataInfo);
  static QByteArray GetSignalMessage(QString const& request, QVariant const& statusOrData);
  static QByteArray GetSignalMessage(QString const& request, QVariant const& status, QVariant const& i_DataInfo);
  // "simu_state" with the first entry of each map as a member; nothing sends it.
  static QByteArray GetSimulationStateInterfaceMessage(TextMaps const& entries);
};
