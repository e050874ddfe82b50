#pragma once

// A loaded model with everything that leaves it recorded in one log, in order: actions,
// script requests and runs, sequencer notices, value reports and error texts.

#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "vars/var_sources.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(QString const& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

// The four description files of a fixture device, in the order the simulation core gives.
QStringList DeviceFiles(QString const& device);
QString FixtureFile(QString const& device, QString const& file);

class RecordingAction : public CLASS_ACTION
{
public:
  explicit RecordingAction(QStringList* log) : m_log(log) {}
  bool LaunchAction(QString const& name, QString const& indexes, QString const& newValue,
                    QString const& oldValue) override
  {
    m_log->append(QStringLiteral("action %1|%2|%3|%4").arg(name, indexes, newValue, oldValue));
    return true;
  }

private:
  QStringList* m_log;
};

class FakeScript : public CLASS_ABSTRACT_LUA_FILE
{
public:
  explicit FakeScript(QStringList* log) : m_log(log) {}
  void AddOneRunningLeft(QString const& kind, QString const& first, QString const& second,
                         QString const& third) override
  {
    m_log->append(QStringLiteral("request %1 %2|%3|%4").arg(kind, first, second, third));
    ++queued;
  }
  bool GetRunning() const override { return running; }
  void run() override
  {
    m_log->append(QStringLiteral("run"));
    queued = 0;
  }

  bool running = false;
  int queued = 0;

private:
  QStringList* m_log;
};

class ModelHarness
{
public:
  ModelHarness();

  bool Load(QString const& device, QMap<QString, QString> const& scripts = {});
  // Every variable gets a recording action and a fake script in place of its own.
  void InstrumentAllVariables();
  CLASS_VARS* Var(QString const& name) { return manager.GetVariablesContainer()->FindVariableByName(name); }
  // The stored value, read without hooks.
  QVariant Stored(QString const& name, unsigned int linearIndex = 0);
  // Delivers what the model queued (the items of a '#' report and its end).
  void DeliverQueued();

  CLASS_MODEL_VARIABLES_MANAGER manager;
  CLASS_EXTERNAL_VARIABLES_LOADER loader{&manager};
  QStringList log;
  QMap<QString, QSharedPointer<FakeScript>> scripts;

private:
  QObject m_context;
};

QString ReportText(QString const& name, std::vector<unsigned int> const& index, QVariant const& value);
