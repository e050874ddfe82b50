/*
 * Puts a device description and its scripts to work through the data controller and records what
 * reaches the protocols. The constructor connects the loader and controller before anything loads.
 * Load then gathers the Lua files, reads the four description files and builds the sequencers from
 * Triggers.json. Launch starts the session. Afterwards Command and Value drive and inspect the
 * model, and TakeReports drains the reports the controller sent on.
 */
#include "device_bench.h"

#include "support/index_text.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFileInfo>

DeviceBench::DeviceBench()
{
  using Controller = CLASS_DATA_CONTROLLER;
  // Each variable the loader declares adds its KYP command and response to protocolMap, keyed by
  // variable name.
  connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_InsertNameCommandResponseConnection, this,
          [this](QString const& name, QString const& command, QString const& response, bool const& kpl) {
            protocolMap.insert(name, ProtocolData(command, response, kpl));
          });
  connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, &controller,
          &Controller::slot_RequestLuaVariableInstanceCreation);
  connect(&controller,
          QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
              &Controller::signal_SendDataToProtocols),
          this, [this](QString const& name, std::vector<unsigned int> const& index, QVariant const& value) {
            // Becomes "ROUTE 2=7" for an indexed write, or "TOUR_DWELL=3" when the index is empty.
            m_reports << name + (index.empty() ? QString() : ' ' + IndexText(index)) + '=' + value.toString();
          });
  connect(&controller, QOverload<QString const&>::of(&Controller::signal_SendDataToProtocols), this,
          [this](QString const& error) { m_reports << error; });
}

DeviceBench::~DeviceBench()
{
  // As a simulation stops: the scripts go before the model they write to.
  controller.ClearData();
}

bool DeviceBench::Load(QString const& folder)
{
  QString const luaFolder = folder + "/Lua";
  // Files are keyed by name without the extension, so "TOUR.lua" becomes "TOUR", and they are
  // taken in name order.
  for (QFileInfo const& file : QDir(luaFolder).entryInfoList({"*.lua"}, QDir::Files, QDir::Name))
    scriptFiles.insert(file.fileName().remove(".lua"), file.filePath());
  QString const variables = folder + "/Variables/";
  QStringList const descriptions{variables + "GENERIC_ENUM.json", variables + "GENERIC_DIM.json",
                                 variables + "GENERIC_INDEXES.json", variables + "GENERIC_VAR.json"};
  // Triggers are read only if the descriptions loaded. A zero result from the trigger set-up
  // counts as a failure.
  return loader.InitXMLReader(descriptions, scriptFiles, luaFolder) &&
         controller.SequencersTriggersInitialization(folder + "/Triggers/Triggers.json", scriptFiles, luaFolder,
                                                     protocolMap) != 0;
}

void DeviceBench::Launch(bool isNewSession)
{
  if (isNewSession)
    controller.LaunchDeviceLuaInitialization();
  else
    controller.SLOT_InitFinished();
}

int DeviceBench::Command(QString const& name, QStringList const& indexes, QString const& value)
{
  // Only a null value means a read, so an empty but non-null string is still written.
  bool const isRead = value.isNull();
  return model.CommandManager(name, indexes, isRead, isRead ? QVariant(QStringLiteral("-1")) : QVariant(value),
                              SRC_EXTERN_REF, false);
}

QVariant DeviceBench::Value(QString const& name, std::vector<unsigned int> const& index)
{
  CLASS_VARS* variable = model.GetVariablesContainer()->FindVariableByName(name);
  if (variable == nullptr)
    return QVariant();
  // A variable without an index given no index reads linear position 0. Any other case depends on
  // GetLinearIndex clearing ok, which returns an invalid QVariant.
  bool ok = index.empty() && variable->GetIndex() == nullptr;
  unsigned int const linear = ok ? 0 : variable->GetLinearIndex(QList<unsigned int>(index.begin(), index.end()), &ok);
  return ok ? variable->LinearGet(SRC_INTERNAL_REF, linear, QString()) : QVariant();
}

QStringList DeviceBench::TakeReports()
{
  QStringList reports;
  // The swap empties the list, so each report is returned once.
  reports.swap(m_reports);
  return reports;
}
