/*
 * Builds a test model in which the manager, its loader and its variable container all report into
 * one ordered text log. The constructor connects both overloads of the manager's protocol report
 * signal, and the container's sequencer request, to lambdas that append formatted lines. Each of
 * those connections uses m_context as its context object. Load passes a fixture device's four
 * description files to the loader. InstrumentAllVariables then gives every loaded variable a
 * recording action and a fake script, and DeliverQueued pumps the event loop so queued reports
 * reach the log.
 */
#include "model_harness.h"

#include "vars/var_sources.h"

#include <QCoreApplication>

QString FixtureFile(QString const& device, QString const& file)
{
  // VDD_FIXTURES_DIR is a string literal joined at compile time. For example, device
  // "diese_device" and file "GENERIC_VAR.json" give "<dir>/model/diese_device/GENERIC_VAR.json".
  return QStringLiteral(VDD_FIXTURES_DIR "/model/") + device + QLatin1Char('/') + file;
}

QStringList DeviceFiles(QString const& device)
{
  return {FixtureFile(device, "GENERIC_ENUM.json"), FixtureFile(device, "GENERIC_DIM.json"),
          FixtureFile(device, "GENERIC_INDEXES.json"), FixtureFile(device, "GENERIC_VAR.json")};
}

QString ReportText(QString const& name, std::vector<unsigned int> const& index, QVariant const& value)
{
  QStringList numbers;
  for (unsigned int i : index)
    numbers.append(QString::number(i));
  // For example, name "VOL", index {2,3} and value 7 give "answer VOL [2,3] 7", and an empty index
  // gives "[]".
  return QStringLiteral("answer %1 [%2] %3").arg(name, numbers.join(','), value.toString());
}

ModelHarness::ModelHarness()
{
  using ValueReport =
      void (CLASS_MODEL_VARIABLES_MANAGER::*)(QString const&, std::vector<unsigned int> const&, QVariant const&);
  using ErrorReport = void (CLASS_MODEL_VARIABLES_MANAGER::*)(QString const&);
  // The signal is overloaded, so the static_cast to a member-function pointer type picks one
  // overload; without it the connect call is ambiguous.
  QObject::connect(&manager, static_cast<ValueReport>(&CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols),
                   &m_context,
                   [this](QString const& name, std::vector<unsigned int> const& index, QVariant const& value) {
                     log.append(ReportText(name, index, value));
                   });
  QObject::connect(&manager, static_cast<ErrorReport>(&CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols),
                   &m_context, [this](QString const& error) { log.append("error " + error); });
  // Each sequencer request becomes one "notice sequencer|name|value|index" line.
  QObject::connect(manager.GetVariablesContainer(), &CLASS_VARIABLES_CONTAINER::SIGNAL_CallSequencerByLuaRequest,
                   &m_context,
                   [this](QString const& sequencer, QString const& name, QString const& value, QString const& index) {
                     log.append(QStringLiteral("notice %1|%2|%3|%4").arg(sequencer, name, value, index));
                   });
}

bool ModelHarness::Load(QString const& device, QMap<QString, QString> const& scriptMap)
{
  // The "typedefs" folder is passed along with the script map; tests expect to see it again in the
  // loader's script-creation requests.
  return loader.InitXMLReader(DeviceFiles(device), scriptMap, QStringLiteral("typedefs"));
}

void ModelHarness::InstrumentAllVariables()
{
  // The harness keeps its own shared reference to each fake script, keyed by variable name, so
  // tests can inspect or drop it. The manager's Lua table holds the other reference.
  for (QSharedPointer<CLASS_VARS> const& variable : *manager.GetVariablesContainer()->GetVariables()) {
    manager.GetActionVariablesAssociationContainer()->insert(variable.data(),
                                                             QSharedPointer<CLASS_ACTION>(new RecordingAction(&log)));
    QSharedPointer<FakeScript> script(new FakeScript(&log));
    scripts.insert(variable->GetVarName(), script);
    manager.GetLuaVariablesAssociationContainer()->insert(variable.data(), script);
  }
}

QVariant ModelHarness::Stored(QString const& name, unsigned int linearIndex)
{
  CLASS_VARS* variable = Var(name);
  // An unknown name yields an invalid QVariant instead of dereferencing null.
  return variable == nullptr ? QVariant() : variable->LinearGetValue(SRC_INIT_REF, linearIndex, QString());
}

void ModelHarness::DeliverQueued()
{
  // Two rounds: the end of a report posts the reset report in turn.
  for (int round = 0; round < 3; ++round)
    QCoreApplication::processEvents();
}
