#pragma once

// Runs one device the way a simulation does, without the servers: the real description
// loader fills the real data controller's variable model, the controller's sequencers load
// the triggers, every script runs in a real interpreter and every script request is
// served by the controller itself. The bench only stands in for the core manager: it
// keeps the protocol map, passes a client's requests to the model and records what the
// controller hands on to the protocols.

#include "core/data_controller.h"
#include "model/external_variables_loader.h"
#include "protocols/protocol_data.h"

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

  // A client's request, as the protocol servers pass it on.
  int Command(QString const& name, QStringList const& indexes, QString const& value = QString());
  // The value of one item, read as the scripts read it (index values, not positions).
  QVariant Value(QString const& name, std::vector<unsigned int> const& index = {});
  // The reports since the last call, each as "NAME index,index=value".
  QStringList TakeReports();

  CLASS_DATA_CONTROLLER controller;
  CLASS_MODEL_VARIABLES_MANAGER& model = *controller.GetVariablesManager();
  CLASS_SEQUENCERS_CONTROLLER& sequencers = *controller.GetSequencersController();
  CLASS_EXTERNAL_VARIABLES_LOADER loader{&model};
  QMap<QString, ProtocolData> protocolMap;
  QMap<QString, QString> scriptFiles;

private:
  QStringList m_reports;
};
