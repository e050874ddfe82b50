#pragma once

#include "catalogue/device_folder_informations.h"
#include "sessions/import_variables.h"
#include "sessions/session_information.h"

#include <QObject>
#include <QString>

class CLASS_VARIABLES_CONTAINER;

// Moves a session (a copy made by the gateway) to another device folder, in practice a
// newer version of its device: rewrites its information file for the target folder and
// writes its saved values into the target device's freshly loaded model. Main thread only.
class CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER(QObject* parent = nullptr);

  // Rewrites sessionFolder/SessionInformationsFile.json for the target device folder:
  // version and name replaced, the folder's slots in its order, each with the session's
  // option of the same position when the folder still offers it, otherwise the platform's
  // default option. Fills `record` and returns true once the file is written; the file is
  // replaced atomically, so a failure leaves it as it was. A session folder that is a link
  // is refused (traced) as a missing one.
  bool UpgradeSessionInformationFile(QString const& sessionName, QString const& sessionFolder,
                                     CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS deviceFolder,
                                     SessionInformation& record);
  // Imports sessionFolder/Conf/Conf.json into the importer's model, leaving out the
  // variables that are not memorised. False (traced) when the import stopped early, for
  // instance on a variable whose revision changed between the two versions.
  bool UpgradeVariableSession(QString const& sessionFolder, CLASS_IMPORT_VARIABLES importer);
  // "none" for the Tarnivox and QEL platforms, the empty text for any other.
  QString GetDefaultOptionId(QString const& platformId) const;
  // Writes the text into every item of the variable "xVER_UPDATER".
  void UpdaterVerUpdaterVariableValue(CLASS_VARIABLES_CONTAINER* variables, QString const& value);
  // Per-family steps of an upgrade; no family needs one yet.
  void TarnivoxSessionUpgradeManager(QString const&, QString const&, QString const&) {}
  void DAXSessionUpgradeManager(QString const&, QString const&, QString const&) {}
};
