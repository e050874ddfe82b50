// Loading a large device against parsing its four files alone, and the cost of one
// command on a small and on a large model.

#include "device_generator.h"
#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "vars/var_sources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{
// 1000 indexed x 241 + 9000 plain = 250,000 items, within the loader's limit of 262,144.
constexpr unsigned int itemsPerIndex = 241;

QTemporaryDir& Workspace()
{
  static QTemporaryDir dir;
  return dir;
}

GeneratedDevice const& Device(int variables)
{
  static std::map<int, GeneratedDevice> devices;
  auto found = devices.find(variables);
  if (found == devices.end()) {
    GeneratedDevice device;
    QString const folder = Workspace().filePath(QStringLiteral("device_%1").arg(variables));
    if (!GenerateDevice(folder, variables, 0.1, itemsPerIndex, &device))
      qFatal("cannot generate the device");
    found = devices.emplace(variables, device).first;
  }
  return found->second;
}

void BM_LoadVersusParse(benchmark::State& state)
{
  GeneratedDevice const& device = Device(static_cast<int>(state.range(0)));
  double parseTotal = 0, loadTotal = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (QString const& path : device.files) {
      QFile file(path);
      file.open(QIODevice::ReadOnly | QIODevice::Text);
      QJsonObject const root = QJsonDocument::fromJson(file.readAll()).object();
      benchmark::DoNotOptimize(root);
    }
    double const parse = timer.nsecsElapsed() / 1e9;

    auto manager = std::make_unique<CLASS_MODEL_VARIABLES_MANAGER>();
    CLASS_EXTERNAL_VARIABLES_LOADER loader(manager.get());
    timer.restart();
    bool const ok = loader.InitXMLReader(device.files, {}, QString());
    double const load = timer.nsecsElapsed() / 1e9;
    if (!ok || manager->GetVariablesContainer()->GetVariables()->size() != state.range(0))
      state.SkipWithError("load failed");

    state.SetIterationTime(load);
    parseTotal += parse;
    loadTotal += load;
  }
  state.counters["items"] = static_cast<double>(device.items);
  state.counters["parse_ms"] = parseTotal * 1e3 / state.iterations();
  state.counters["load_ms"] = loadTotal * 1e3 / state.iterations();
  state.counters["load_over_parse"] = loadTotal / parseTotal;
}
// The machine is shared: the figure to read is the median of the repetitions' ratios.
BENCHMARK(BM_LoadVersusParse)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

struct LoadedModel {
  explicit LoadedModel(int variables)
  {
    GeneratedDevice const& device = Device(variables);
    CLASS_EXTERNAL_VARIABLES_LOADER loader(&manager);
    if (!loader.InitXMLReader(device.files, {}, QString()))
      qFatal("cannot load the device");
    for (auto const& var : *manager.GetVariablesContainer()->GetVariables()) {
      names.append(var->GetVarName());
      indexed.append(var->GetIndex() != nullptr);
    }
  }
  CLASS_MODEL_VARIABLES_MANAGER manager;
  QStringList names;
  QList<bool> indexed;
};

// Every command goes to another variable: the next one in load order, or one far away
// (a stride prime to the count, so that every variable is visited once per round). Writes
// alternate each variable between another value and its default, so that the differing
// list grows and shrinks; every variable of both models sees the same sequence.
void BM_Command(benchmark::State& state, bool isRead, bool scattered)
{
  LoadedModel model(static_cast<int>(state.range(0)));
  int const count = model.names.size();
  long long i = 0;
  for (auto _ : state) {
    int const v = static_cast<int>((scattered ? i * 7919 : i) % count);
    // A write sets an item away from its default in one round and back in the next.
    long long const item = isRead ? i : i / count / 2;
    QStringList const indexes =
        model.indexed.at(v) ? QStringList{QString::number(item % itemsPerIndex + 1)} : QStringList();
    QVariant const value =
        isRead ? QVariant(QStringLiteral("-1")) : QVariant(QString::number(v % 100 + 1 - (i / count) % 2));
    int const code = model.manager.CommandManager(model.names.at(v), indexes, isRead, value, SRC_EXTERN_REF, false);
    if (code != 0)
      state.SkipWithError("command failed");
    ++i;
  }
  state.counters["variables"] = count;
}
BENCHMARK_CAPTURE(BM_Command, read_in_turn, true, false)->Arg(10)->Arg(10000);
BENCHMARK_CAPTURE(BM_Command, write_in_turn, false, false)->Arg(10)->Arg(10000);
BENCHMARK_CAPTURE(BM_Command, read_scattered, true, true)->Arg(10)->Arg(10000);
BENCHMARK_CAPTURE(BM_Command, write_scattered, false, true)->Arg(10)->Arg(10000);
} // namespace

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
