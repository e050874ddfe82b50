#pragma once

#include "session_store_fixture.h"

#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "sessions/import_variables.h"
#include "vars/var_sources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(QString const& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

inline QString SavedValuesFixture(QString const& file)
{
  return QStringLiteral(VDD_FIXTURES_DIR "/saved_values/") + file;
}

// The small fixture device's variable model, loaded from its description files the way a
// simulation start loads it.
class LoadedModel
{
public:
  bool Load(QString const& variablesFile = SavedValuesFixture("device/GENERIC_VAR.json"))
  {
    return loader.InitXMLReader({SavedValuesFixture("device/GENERIC_ENUM.json"),
                                 SavedValuesFixture("device/GENERIC_DIM.json"),
                                 SavedValuesFixture("device/GENERIC_INDEXES.json"), variablesFile},
                                {}, QStringLiteral("typedefs"));
  }
  CLASS_VARS* Var(QString const& name) { return manager.GetVariablesContainer()->FindVariableByName(name); }
  // A write as a front-end client sends it; 0 when accepted.
  int Write(QString const& name, QStringList const& indexes, QVariant const& value)
  {
    return manager.CommandManager(name, indexes, false, value, SRC_EXTERN_REF, false);
  }
  // Every item that differs from its default, as "NAME=value" or "NAME[i,j]=value", sorted.
  QStringList ChangedItems()
  {
    QStringList changed;
    for (QSharedPointer<CLASS_VARS> const& variable : *manager.GetVariablesContainer()->GetVariables()) {
      for (unsigned int i = 0; i < variable->GetItemCount(); ++i) {
        QVariant const value = variable->LinearGetValue(SRC_INIT_REF, i, QString());
        if (value == variable->LinearGetDefaultValue(i))
          continue;
        QString item = variable->GetVarName();
        if (variable->GetIndex() != nullptr) {
          QList<unsigned int> indexValues;
          variable->GetIndexInList(i, indexValues);
          QStringList numbers;
          for (unsigned int n : indexValues)
            numbers << QString::number(n);
          item += "[" + numbers.join(',') + "]";
        }
        changed << item + "=" + value.toString();
      }
    }
    changed.sort();
    return changed;
  }
  // The model's own list of variables that differ from their defaults, in its order.
  QStringList DifferingList()
  {
    QStringList names;
    for (CLASS_VARS* variable : *manager.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue())
      names << variable->GetVarName();
    return names;
  }

  CLASS_MODEL_VARIABLES_MANAGER manager;
  CLASS_EXTERNAL_VARIABLES_LOADER loader{&manager};
};

// A running session "Studio" of the fixture device whose store saves the running model's
// values, as the simulation start sets it up.
class SavedValues : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(QDir().mkpath(install.partition() + "/resources/Sessions"));
    store.SetPartitionPath(install.partition());
    ASSERT_TRUE(running.Load());
    store.InitSessionsManager(install.install(), &running.manager);
    ASSERT_TRUE(store.ConfigureNewSession("Studio", "DEV_A", "QEL_Switcher", "1.0", "2016-05-12T10:20:30Z", {}, {}));
    store.CreateSessionInformationsFile();
    ASSERT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
  }

  // What a client changed before the stop, in this order.
  void ChangeValues()
  {
    ASSERT_EQ(running.Write("VOLUME", {}, 42), 0);
    ASSERT_EQ(running.Write("GAIN", {"1", "1"}, 4), 0);
    ASSERT_EQ(running.Write("GAIN", {"2", "3"}, 9), 0);
    ASSERT_EQ(running.Write("NAME", {}, "Studio 7"), 0);
    ASSERT_EQ(running.Write("LEVEL", {}, 123456), 0);
    ASSERT_EQ(running.Write("ENGINEERING", {}, 3), 0);
  }
  QStringList ChangedAtStop() const
  {
    return {"ENGINEERING=3", "GAIN[1,1]=4", "GAIN[2,3]=9", "LEVEL=123456", "NAME=Studio 7", "VOLUME=42"};
  }
  // What the stop of a simulation saves.
  void StopSession()
  {
    store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL);
    store.ClearData();
  }
  // The next launch of the session restores its values into a freshly loaded model.
  bool Relaunch(LoadedModel& model, bool upgrade = false)
  {
    store.ConfigureLaunchedSession("Studio");
    return CLASS_IMPORT_VARIABLES(&model.manager)
        .ImportVariables(store.GetCurrentSessionPath() + "/Conf/Conf.json", upgrade);
  }
  QString confFile() const { return install.partition() + "/resources/Sessions/Studio/Conf/Conf.json"; }
  QString errors() const { return traces.errors().join("\n"); }

  TempInstall install;
  TraceCapture traces;
  LoadedModel running;
  CLASS_SIMULATOR_SESSIONS_MANAGER store;
};
