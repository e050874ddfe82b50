// Whether a variable's default cache holds its defaults, told from the count its item
// keeps rather than by reading every element: checked against reading them after each
// step of a long run of random changes through every path that touches a cache.

#include "kinds.h"
#include "support/trace_capture.h"

#include "vars/var_sources.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
using State = CLASS_VARS::DefaultsState;

// What reading every element of the default cache and comparing it with its default tells.
State ReadState(CLASS_VARS* var)
{
  for (unsigned int i = 0; i < var->GetItemCount(); ++i)
    if (var->LinearGetValue(SRC_INIT_REF, i, QString()) != var->LinearGetDefaultValue(i))
      return State::SomeDiffer;
  return State::AllDefault;
}

using Kinds = ::testing::Types<BoolKind, ByteKind, WordKind, DWordKind, FloatKind, StringKind>;

template <class K> std::vector<typename K::Value> Pool()
{
  if constexpr (std::is_same<K, StringKind>::value)
    return {K::Default(), K::Other(), K::Min(), QString()};
  else
    return {K::Default(), K::Other(), K::Min(), K::Max()};
}

template <class K> class DefaultStateTest : public ::testing::Test
{
protected:
  // Two dimensions 1..3 and 0..1: six elements.
  CLASS_VARS_DIM rows{"Row", 1, 3, nullptr};
  CLASS_VARS_DIM cols{"Col", 0, 1, nullptr};
  CLASS_VARS_INDEX index{"Idx", {&rows, &cols}};
  // Writes to a missing instance and refused instance changes trace.
  TraceCapture traces;

  // Element 0 and 2 have Other as their own default; the cache starts with element 1 away
  // from its default. Built from JSON, so the item's count starts unknown.
  std::unique_ptr<typename K::Var> WithDefaultTable()
  {
    std::unique_ptr<typename K::Var> source(K::Make(&index, nullptr));
    source->LinearSet(SRC_INIT_REF, K::V(K::Other()), 0, QString());
    source->LinearSet(SRC_INIT_REF, K::V(K::Other()), 2, QString());
    QJsonObject json = source->ToJson();
    QJsonObject item = json.value("ItemObj").toObject();
    item.insert("TabDefault", item.value("Values"));
    item.remove("SingleDefault");
    source->LinearSet(SRC_INIT_REF, K::V(K::Other()), 1, QString());
    item.insert("Values", source->ToJson().value("ItemObj").toObject().value("Values"));
    json.insert("ItemObj", item);
    return std::make_unique<typename K::Var>(json);
  }

  void RunRandomChanges(typename K::Var* var, unsigned int seed)
  {
    using Item = typename K::Var::Item;
    std::vector<typename K::Value> const pool = Pool<K>();
    std::mt19937 random(seed);
    bool hasDefault = true;
    bool hasNamed = false;
    int allDefault = 0;
    int someDiffer = 0;
    for (int step = 0; step < 800; ++step) {
      unsigned int const i = random() % 6;
      typename K::Value const value = pool[random() % pool.size()];
      int const operation = static_cast<int>(random() % 24);
      SCOPED_TRACE(testing::Message() << "step " << step << " operation " << operation << " element " << i);
      if (operation < 6) {
        var->LinearSet(SRC_INIT_REF, K::V(value), i, QString());
      } else if (operation < 8) {
        var->LinearSet(SRC_INIT_REF, K::V(value), i, QStringLiteral("B"));
      } else if (operation < 10) {
        // Behind the variable's back, straight into the item.
        static_cast<Item*>(var->GetVarsItemObj())->SetCacheValue(i, value, operation == 8 ? QString() : "B");
      } else if (operation < 12) {
        var->LinearInitIndex(i);
      } else if (operation < 14) {
        var->InitVar();
      } else if (operation < 17) {
        var->LinearResetIndex(SRC_INIT_REF, i);
      } else if (operation < 20) {
        // Never the last instance: the default cache could not come back then.
        if (hasNamed && hasDefault) {
          var->RemoveCacheInstance("B");
          hasNamed = false;
        } else if (!hasNamed) {
          var->AddCacheInstance("B");
          hasNamed = true;
        }
      } else if (operation == 20) {
        // Only while another instance stays, so that the default cache can come back.
        if (hasDefault && hasNamed) {
          var->RemoveCacheInstance(QString());
          hasDefault = false;
        }
      } else if (!hasDefault) {
        // Filled from the minimum or the per-element defaults, not from the single default.
        var->AddCacheInstance(QString());
        hasDefault = true;
      }
      State const told = var->DefaultCacheState();
      if (!hasDefault) {
        ASSERT_EQ(told, State::Unknown);
        continue;
      }
      State const read = ReadState(var);
      ASSERT_EQ(told, read);
      (read == State::AllDefault ? allDefault : someDiffer) += 1;
    }
    // Both answers were given many times, so the run proved something either way.
    EXPECT_GT(allDefault, 20);
    EXPECT_GT(someDiffer, 20);
  }
};

TYPED_TEST_SUITE(DefaultStateTest, Kinds, KindNames);

TYPED_TEST(DefaultStateTest, CountFollowsEveryChangeOfTheDefaultCache)
{
  using K = TypeParam;
  std::unique_ptr<typename K::Var> single(K::Make(&this->index, nullptr));
  EXPECT_EQ(single->DefaultCacheState(), State::AllDefault);
  this->RunRandomChanges(single.get(), 1);

  std::unique_ptr<typename K::Var> table = this->WithDefaultTable();
  ASSERT_TRUE(table->IsValid());
  EXPECT_EQ(table->DefaultCacheState(), State::SomeDiffer);
  table->LinearSet(SRC_INIT_REF, K::V(K::Other()), 0, QString());
  table->LinearSet(SRC_INIT_REF, K::V(K::Default()), 1, QString());
  EXPECT_EQ(table->DefaultCacheState(), State::AllDefault);
  this->RunRandomChanges(table.get(), 2);
}

CLASS_VARS_WORD* MakeWord(CLASS_VARS_INDEX const* index, bool hasCache = true,
                          CLASS_VARS_WORD::ReadFunction read = nullptr)
{
  return new CLASS_VARS_WORD(1, 1, "16", "G", "W", 0, "Item", quint16(0), quint16(100), quint16(15), hasCache, index,
                             nullptr, "W", "W", 1, 1, "CAT", read, nullptr, nullptr, nullptr, nullptr);
}

unsigned short ReadFortyTwo(CLASS_VARS_WORD*, QStringList*, unsigned int)
{
  return 42;
}

bool Identity(void const*, unsigned int*)
{
  return true;
}

TEST(DefaultState, UnknownWhereReadsWouldNotComeFromTheCacheAlone)
{
  TraceCapture traces;
  CLASS_VARS_DIM items{"Items", 1, 4, nullptr};
  CLASS_VARS_INDEX index{"Idx", {&items}};
  CLASS_VARS_INDEX converted{"Conv", {&items}};
  converted.SetIntToExternFct(Identity);

  std::unique_ptr<CLASS_VARS_WORD> const plain(MakeWord(&index));
  EXPECT_EQ(plain->DefaultCacheState(), State::AllDefault);

  // A shorter cache than the index reads past its end.
  QJsonObject json = plain->ToJson();
  QJsonObject item = json.value("ItemObj").toObject();
  item.insert("Count", 3);
  item.insert("Values", QJsonArray{15, 15, 15});
  json.insert("ItemObj", item);

  struct Row {
    char const* name;
    std::unique_ptr<CLASS_VARS> var;
  };
  Row rows[] = {
      {"read function", std::unique_ptr<CLASS_VARS>(MakeWord(&index, true, ReadFortyTwo))},
      {"index conversion", std::unique_ptr<CLASS_VARS>(MakeWord(&converted))},
      {"no cache", std::unique_ptr<CLASS_VARS>(MakeWord(&index, false))},
      {"cache shorter than the index", std::make_unique<CLASS_VARS_WORD>(json)},
      {"no item", std::make_unique<CLASS_VARS_WORD>(QJsonObject())},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.var->DefaultCacheState(), State::Unknown);
  }
  plain->RemoveCacheInstance(QString());
  EXPECT_EQ(plain->DefaultCacheState(), State::Unknown);
}

// The count compares as QVariant equality does, which the differing list was judged by:
// a negative zero equals zero, a NaN differs from everything, itself included.
TEST(DefaultState, FloatElementsCompareAsTheirVariantsDo)
{
  float const nan = std::numeric_limits<float>::quiet_NaN();
  float const defaults[] = {0.0f, nan, 1.5f, 2.0f};
  CLASS_VARS_ITEM_FLOAT item("F", -10.0f, 10.0f, true, defaults, 4);
  auto const variantCount = [&item]() {
    long long count = 0;
    for (unsigned int i = 0; i < 4; ++i)
      count += QVariant(item.GetCacheValue(i, "")) != QVariant(item.GetDefaultValue(i)) ? 1 : 0;
    return count;
  };
  struct Step {
    unsigned int element;
    float value;
    long long differing;
  };
  Step const steps[] = {
      {0, 0.0f, 1}, // the NaN default never equals its own element
      {0, -0.0f, 1}, {2, std::nextafter(1.5f, 2.0f), 2}, {2, 1.5f, 1}, {3, nan, 2}, {1, 1.0f, 2}, {3, 2.0f, 1},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.element);
    item.SetCacheValue(step.element, step.value, QString());
    EXPECT_EQ(item.DefaultCacheDiffering(), step.differing);
    EXPECT_EQ(item.DefaultCacheDiffering(), variantCount());
  }
}
} // namespace
