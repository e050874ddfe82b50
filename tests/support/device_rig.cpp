/*
 * Wires a real data controller and description loader together as one test device. Loader signals
 * fill the rig's protocol map and ask the controller for script variable instances, and every send
 * from the controller to the protocols is recorded as a text report. Loading goes descriptions
 * first, then triggers, which reuse the script map and Lua folder that the description load
 * stored. Client requests enter the model as EXTERN commands, and values are read back through the
 * internal source.
 */
#include "device_rig.h"

#include "support/index_text.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFileInfo>

DeviceRig::DeviceRig()
{
  using Controller = CLASS_DATA_CONTROLLER;
  // Each connection uses m_context as its context object, so it is cut as soon as m_context is
  // destroyed. Being declared last, m_context goes before the other members.
  QObject::connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_InsertNameCommandResponseConnection, &m_context,
                   [this](QString const& name, QString const& command, QString const& response, bool const& kpl) {
                     protocolMap.insert(name, ProtocolData(command, response, kpl));
                   });
  QObject::connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, &controller,
                   &Controller::slot_RequestLuaVariableInstanceCreation);
  QObject::connect(&controller,
                   QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
                       &Controller::signal_SendDataToProtocols),
                   &m_context,
                   [this](QString const& name, std::vector<unsigned int> const& index, QVariant const& value) {
                     // Example: a send for GAIN with index {1,2} and value 5 records "GAIN 1,2=5";
                     // an empty index drops the space and the index part.
                     m_reports << name + (index.empty() ? QString() : ' ' + IndexText(index)) + '=' + value.toString();
                   });
  // The single-string overload carries an error text, which is recorded as it is.
  QObject::connect(&controller, QOverload<QString const&>::of(&Controller::signal_SendDataToProtocols), &m_context,
                   [this](QString const& error) { m_reports << error; });
}

DeviceRig::~DeviceRig()
{
  // As a simulation stops: the scripts go before the model they write to.
  controller.ClearData();
}

QMap<QString, QString> DeviceRig::ScriptsIn(QString const& luaFolder)
{
  QMap<QString, QString> scripts;
  // Only regular files matching *.lua, in name order; completeBaseName drops only the last suffix,
  // so a.b.lua is keyed "a.b".
  for (QFileInfo const& file : QDir(luaFolder).entryInfoList({"*.lua"}, QDir::Files, QDir::Name))
    scripts.insert(file.completeBaseName(), file.absoluteFilePath());
  return scripts;
}

QStringList DeviceRig::PlatformDescriptions(QString const& folder)
{
  QString const variables = folder + "/Variables/";
  return {variables + "GENERIC_ENUM.json", variables + "GENERIC_DIM.json", variables + "GENERIC_INDEXES.json",
          variables + "GENERIC_VAR.json"};
}

bool DeviceRig::LoadDescriptions(QStringList const& descriptions, QString const& luaFolder)
{
  // Both are kept for LoadTriggers, so it has to come after LoadDescriptions.
  m_luaFolder = luaFolder;
  scriptFiles = ScriptsIn(luaFolder);
  return loader.InitXMLReader(descriptions, scriptFiles, luaFolder);
}

bool DeviceRig::LoadTriggers(QString const& triggers)
{
  // A nonzero result from the trigger initialisation counts as success.
  return controller.SequencersTriggersInitialization(triggers, scriptFiles, m_luaFolder, protocolMap) != 0;
}

bool DeviceRig::LoadPlatform(QString const& folder)
{
  // The && stops early: the triggers are loaded only if the descriptions loaded.
  return LoadDescriptions(PlatformDescriptions(folder), folder + "/Lua") &&
         LoadTriggers(folder + "/Triggers/Triggers.json");
}

void DeviceRig::Launch(bool isNewSession)
{
  if (isNewSession)
    controller.LaunchDeviceLuaInitialization();
  else
    controller.SLOT_InitFinished();
}

int DeviceRig::Command(QString const& name, QStringList const& indexes, QString const& value)
{
  if (!value.isNull())
    return Write(name, indexes, value);
  // A read goes through the same command path with the read flag set and "-1" as the value.
  return model.CommandManager(name, indexes, true, QVariant(QStringLiteral("-1")), SRC_EXTERN_REF, false);
}

int DeviceRig::Write(QString const& name, QStringList const& indexes, QVariant const& value)
{
  return model.CommandManager(name, indexes, false, value, SRC_EXTERN_REF, false);
}

QVariant DeviceRig::Value(QString const& name, std::vector<unsigned int> const& index)
{
  CLASS_VARS* variable = model.GetVariablesContainer()->FindVariableByName(name);
  if (variable == nullptr)
    return QVariant();
  // An unindexed variable asked with an empty index is read at position 0. Otherwise the index
  // values go through GetLinearIndex, whose ok flag chooses between the item's value and a null
  // QVariant.
  bool ok = index.empty() && variable->GetIndex() == nullptr;
  unsigned int const linear = ok ? 0 : variable->GetLinearIndex(QList<unsigned int>(index.begin(), index.end()), &ok);
  return ok ? variable->LinearGet(SRC_INTERNAL_REF, linear, QString()) : QVariant();
}

QVariant DeviceRig::LinearValue(QString const& name, unsigned int linear)
{
  CLASS_VARS* variable = model.GetVariablesContainer()->FindVariableByName(name);
  return variable != nullptr ? variable->LinearGet(SRC_INTERNAL_REF, linear, QString()) : QVariant();
}

QStringList DeviceRig::TakeReports()
{
  QStringList reports;
  // The swap also empties m_reports, so each report is returned only once.
  reports.swap(m_reports);
  return reports;
}
