#pragma once

// One device on the real data controller, as a simulation start makes it, without the
// servers: the real description loader fills the controller's variable model, script
// variables get their instances from the controller, the controller's sequencers load the
// triggers and every script request is served by the controller itself. The rig only stands
// in for the core manager: it keeps the protocol map, passes a client's requests to the model
// with the "EXTERN" source and records what the controller hands on to the protocols.

#include "core/data_controller.h"
#include "model/external_variables_loader.h"
#include "protocols/protocol_data.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <vector>

class DeviceRig
{
public:
  DeviceRig();
  ~DeviceRig();
  DeviceRig(DeviceRig const&) = delete;
  DeviceRig& operator=(DeviceRig const&) = delete;

  // The scripts of a folder, by base name.
  static QMap<QString, QString> ScriptsIn(QString const& luaFolder);
  // The four description files of a folder laid out as a platform folder (Variables/).
  static QStringList PlatformDescriptions(QString const& folder);

  // Loads description files, each script variable getting the script of its name in
  // luaFolder.
  bool LoadDescriptions(QStringList const& descriptions, QString const& luaFolder);
  // Loads a Triggers.json with the scripts of the loaded descriptions' folder.
  bool LoadTriggers(QString const& triggers);
  // The description files, the scripts and Triggers.json of a folder laid out as a platform
  // folder (Variables/, Lua/, Triggers/).
  bool LoadPlatform(QString const& folder);
  // A new session runs its "INIT_POST_INIT" scripts first; a saved one finishes its
  // initialisation at once.
  void Launch(bool isNewSession);

  // A client's request, as the protocol servers pass it on: a read when value is null.
  int Command(QString const& name, QStringList const& indexes, QString const& value = QString());
  // A client's write; the command path's error code (0: accepted).
  int Write(QString const& name, QStringList const& indexes, QVariant const& value);
  // The value of one item, read as the scripts read it (index values, not positions).
  QVariant Value(QString const& name, std::vector<unsigned int> const& index = {});
  // The value at one linear position.
  QVariant LinearValue(QString const& name, unsigned int linear);
  // The reports since the last call, each as "NAME index,index=value".
  QStringList TakeReports();

  CLASS_DATA_CONTROLLER controller;
  CLASS_MODEL_VARIABLES_MANAGER& model = *controller.GetVariablesManager();
  CLASS_SEQUENCERS_CONTROLLER& sequencers = *controller.GetSequencersController();
  CLASS_EXTERNAL_VARIABLES_LOADER loader{&model};
  QMap<QString, ProtocolData> protocolMap;
  QMap<QString, QString> scriptFiles;

private:
  QString m_luaFolder;
  QStringList m_reports;
  QObject m_context; // first to go: no recording after the rig has begun to end
};
