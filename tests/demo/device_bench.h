#pragma once

// Runs one device the way a simulation does, without the servers: the real description
// loader fills a real variable model, the real triggers loader fills real sequencers,
// and every script runs in a real interpreter. The bench stands in for the data
// controller: it creates the script instances, answers the scripts' variable, timer and
// flag requests from the model and the sequencers, routes the model's change notices to
// the sequencers, finishes the initialisation, and records what the model reports.

#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "protocols/protocol_data.h"
#include "scripting/lua_container.h"
#include "scripting/sequencers_controller.h"

#include <QMap>
#include <QObject>
#include <QStringList>

class DeviceBench : public QObject
{
  Q_OBJECT

public:
  DeviceBench();
  ~DeviceBench() override;

  // Loads the description files, the scripts' attachments and Triggers.json of a folder
  // laid out as a platform folder (Variables/, Lua/, Triggers/).
  bool Load(QString const& folder);
  // A new session runs its "INIT_POST_INIT" scripts first; a saved one finishes its
  // initialisation at once.
  void Launch(bool isNewSession);
  void InitFinished();

  // A client's request, as the protocol servers pass it on.
  int Command(QString const& name, QStringList const& indexes, QString const& value = QString());
  // The value of one item, read as the scripts read it (index values, not positions).
  QVariant Value(QString const& name, std::vector<unsigned int> const& index = {});
  // The reports since the last call, each as "NAME index,index=value".
  QStringList TakeReports();

  CLASS_MODEL_VARIABLES_MANAGER model;
  CLASS_EXTERNAL_VARIABLES_LOADER loader{&model};
  CLASS_LUA_CONTAINER scripts;
  CLASS_SEQUENCERS_CONTROLLER sequencers;
  QMap<QString, ProtocolData> protocolMap;
  QMap<QString, QString> scriptFiles;
  bool initialising = true;

private:
  QSharedPointer<CLASS_LUA_FILE> Create(QString const& path, QString const& typedefFolder);
  void Wire(CLASS_LUA_FUNCTIONS* library);
  CLASS_VARS* Item(QString const& name, std::vector<unsigned int> const& index, unsigned int* linear);

  QStringList m_reports;
};
