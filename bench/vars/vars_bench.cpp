// Cost of one write and one read of a word variable with hooks, for a variable of one
// item and one of 100,000 items, and the memory one item takes in the default cache.

#include "vars/var_sources.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kinds.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace
{
// Hooks that do what the variable model's do on this path: test the source and the flags.
bool Filter(CLASS_VARS* variable, QStringList const& sources)
{
  return (variable->GetFlags() & 0x1u) == 0 || sources.at(0) == QLatin1String("INIT");
}
bool Gate(CLASS_VARS* variable, QStringList const& sources)
{
  return sources.at(0) == QLatin1String("EXTERN") ? (variable->GetFlags() & 0x18u) != 0 : true;
}
bool After(CLASS_VARS*, QStringList const& sources, QVariant const& value, unsigned int)
{
  benchmark::DoNotOptimize(value);
  return sources.isEmpty();
}
CLASS_VARS::_VARS_INIT_DESC const hooks{Filter, Gate, After, nullptr, Gate, After, After};

struct WordVariable {
  explicit WordVariable(unsigned int items)
      : dim("D", 0, items - 1, nullptr), index("I", {&dim}),
        var(1, 1, "T", "G", "Bench", 0x1Fu, "item", 0, 65535, quint16(0), true, &index, nullptr, "C", "R", 0, 0, "NONE",
            nullptr, nullptr, nullptr, nullptr, &hooks)
  {
  }
  CLASS_VARS_DIM dim;
  CLASS_VARS_INDEX index;
  CLASS_VARS_WORD var;
};

void LinearSetGet(benchmark::State& state)
{
  unsigned int const items = static_cast<unsigned int>(state.range(0));
  WordVariable word(items);
  QString const defaultCache;
  unsigned int linear = 0;
  unsigned long long writes = 0;
  for (auto _ : state) {
    // Stride through the whole array (7919 is prime to the sizes measured) so that a large
    // variable is not measured on one hot element; every pass writes the other value, so
    // every write is a change that runs the whole path: store, read back, hook, signal.
    linear = (linear + 7919u) % items;
    int const value = 1 + static_cast<int>((writes++ / items) % 2);
    word.var.LinearSet(SRC_EXTERN_REF, QVariant(value), linear, defaultCache);
    benchmark::DoNotOptimize(word.var.LinearGet(SRC_EXTERN_REF, linear, defaultCache));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LinearSetGet)->Arg(1)->Arg(100000);

void BytesPerItem(benchmark::State& state)
{
  unsigned int const items = static_cast<unsigned int>(state.range(0));
  double bytesPerItem = 0;
  for (auto _ : state) {
    size_t const before = mallinfo2().uordblks;
    auto word = std::make_unique<WordVariable>(items);
    size_t const after = mallinfo2().uordblks;
    bytesPerItem = static_cast<double>(after - before) / items;
    benchmark::DoNotOptimize(word);
  }
  state.counters["bytes_per_item"] = bytesPerItem;
}
BENCHMARK(BytesPerItem)->Arg(100000)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
