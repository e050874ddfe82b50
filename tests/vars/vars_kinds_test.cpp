// The behaviour shared by the six kinds, run once per kind.

#include "hook_recorder.h"
#include "kinds.h"
#include "support/trace_capture.h"

#include "vars/var_sources.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"

#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Fixture run once per kind K, which supplies the variable type, its Make factory, the typed
// values Default, Other, Min and Error, and V, which turns a typed value into its variant form.
// Each test starts with fresh dimensions, index, hook recorder and trace capture. It also gets a
// six-element variable built by K::Make over that index with the recorder's hook table.
template <class K> class VarsKindTest : public ::testing::Test
{
protected:
  // Two dimensions 1..3 and 0..1: six elements, (row, col) at linear (row - 1) * 2 + col.
  CLASS_VARS_DIM rows{"Row", 1, 3, nullptr};
  CLASS_VARS_DIM cols{"Col", 0, 1, nullptr};
  // Declared after rows and cols because it takes their addresses; members are built in
  // declaration order.
  CLASS_VARS_INDEX index{"Idx", {&rows, &cols}};
  HookRecorder hooks;
  TraceCapture traces;
  // Built last, after the index it refers to, and so destroyed first.
  std::unique_ptr<typename K::Var> var{K::Make(&index, HookRecorder::Table())};

  // Reads one element, of the default cache or of a named instance, without going through the get
  // hooks, so checks of stored values add nothing to hooks.calls.
  QVariant Stored(unsigned int linear, QString const& key = QString())
  {
    return var->LinearGetValue(SRC_INIT_REF, linear, key);
  }
};

using Kinds = ::testing::Types<BoolKind, ByteKind, WordKind, DWordKind, FloatKind, StringKind>;
// What follows the source path of each error trace: "<function>() Line <n> <message>".
QStringList TraceSites(QStringList const& errors)
{
  QStringList sites;
  for (QString const& error : errors)
    sites << error.section(' ', 1);
  return sites;
}

// KindNames gives each instantiation a readable name in the test output.
TYPED_TEST_SUITE(VarsKindTest, Kinds, KindNames);

TYPED_TEST(VarsKindTest, BuiltFromFieldsReportsItsLayoutLimitsAndDefaults)
{
  using K = TypeParam;
  auto* v = this->var.get();
  EXPECT_TRUE(v->IsValid());
  EXPECT_EQ(v->GetVarName(), "Name");
  EXPECT_EQ(v->GetVarID(), 7);
  EXPECT_EQ(v->GetCommID(), 8);
  EXPECT_EQ(v->GetCmdStr(), "CMD");
  EXPECT_EQ(v->GetRespStr(), "RESP");
  EXPECT_EQ(v->GetItemType(), K::Word());
  EXPECT_EQ(v->GetItemSize(), K::Size());
  // Dimensions of three and two values give six elements, so the last linear index is 5 and the
  // total size is six items.
  EXPECT_EQ(v->GetItemCount(), 6u);
  EXPECT_EQ(v->GetMaxLinearIndex(), 5u);
  EXPECT_EQ(v->GetItemTotalSize(), 6u * K::Size());
  EXPECT_TRUE(v->HasCache());
  EXPECT_TRUE(v->HasADefaultValue());
  EXPECT_FALSE(v->HasMultipleDefaultValues());
  // The minimum's variant type is checked too, since QVariant equality alone would accept another
  // numeric type.
  EXPECT_EQ(v->GetMinValue(), K::MinVariant());
  EXPECT_EQ(v->GetMinValue().userType(), K::MinVariant().userType());
  EXPECT_EQ(v->GetMaxValue(), K::MaxVariant());
  for (unsigned int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v->LinearGetDefaultValue(i), K::V(K::Default()));
    EXPECT_EQ(this->Stored(i), K::V(K::Default()));
    EXPECT_EQ(this->Stored(i).userType(), K::VariantType());
  }
  // (3, 1) ends with VARS_INDEX_END and addresses linear (3 - 1) * 2 + 1 = 5, the last element.
  EXPECT_EQ(v->GetDefaultValue(QVariant(), 3u, 1u, VARS_INDEX_END), K::V(K::Default()));
  EXPECT_EQ(K::DefaultT(v, 3u, 1u, VARS_INDEX_END), K::Default());
  EXPECT_TRUE(this->traces.errors().isEmpty());
}

TYPED_TEST(VarsKindTest, AcceptedWriteRunsHooksAndSignalsTheReadBackValue)
{
  using K = TypeParam;
  auto* v = this->var.get();
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  QStringList const sources{"EXTERN", "ORIGIN"};

  // Linear 3 is row 2, column 1: (2 - 1) * 2 + 1.
  v->LinearSet(sources, K::V(K::Other()), 3, QString());

  // An accepted change calls DoNotFilter between the before and after hooks, even though the new
  // value differs from the stored one.
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeSet", "DoNotFilter", "OnAfterChange"}));
  HookCall const change = this->hooks.Calls("OnAfterChange").value(0);
  EXPECT_EQ(change.sources, sources);
  EXPECT_EQ(change.linearIndex, 3u);
  EXPECT_EQ(change.value, K::V(K::Other()));
  EXPECT_EQ(change.value.userType(), K::VariantType());
  ASSERT_EQ(spy.count(), 1);
  // Signal arguments in order: the variable, the sources of the write, the linear index, the value
  // read back.
  QList<QVariant> const signal = spy.at(0);
  EXPECT_EQ(qvariant_cast<CLASS_VARS*>(signal.at(0)), v);
  EXPECT_EQ(signal.at(1).toStringList(), sources);
  EXPECT_EQ(signal.at(2).toUInt(), 3u);
  EXPECT_EQ(signal.at(3), K::V(K::Other()));

  this->hooks.calls.clear();
  // Reads from the internal source still pass through both get hooks, which receive the index and
  // the sources.
  EXPECT_EQ(v->LinearGet(SRC_INTERNAL_REF, 3, QString()), K::V(K::Other()));
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeGet", "OnAfterGet"}));
  EXPECT_EQ(this->hooks.Calls("OnAfterGet").value(0).linearIndex, 3u);
  EXPECT_EQ(this->hooks.Calls("OnAfterGet").value(0).sources, SRC_INTERNAL_REF);
  // The same element by per-dimension indexes; its neighbours are untouched.
  EXPECT_EQ(v->Get(SRC_INIT_REF, 2u, 1u, VARS_INDEX_END), K::V(K::Other()));
  EXPECT_EQ(K::GetT(v, SRC_INIT_REF, 2u, 1u, VARS_INDEX_END), K::Other());
  // Linear 2 is (2, 0) and linear 4 is (3, 0), the elements on either side of linear 3.
  EXPECT_EQ(this->Stored(2), K::V(K::Default()));
  EXPECT_EQ(this->Stored(4), K::V(K::Default()));
}

TYPED_TEST(VarsKindTest, RefusingHooksKeepTheValueAndReportTheStoredOne)
{
  using K = TypeParam;
  auto* v = this->var.get();
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  // A refusing OnBeforeSet ends the write at once: no DoNotFilter, no signal, and OnAfterNotChange
  // gets the default still stored.
  this->hooks.allowSet = false;
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 1, QString());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));
  EXPECT_EQ(this->hooks.Calls("OnAfterNotChange").value(0).value, K::V(K::Default()));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(this->Stored(1), K::V(K::Default()));

  this->hooks.calls.clear();
  // Reads are now refused while writes are allowed, so element 1 takes Other but a hooked read
  // cannot see it.
  this->hooks.allowGet = false;
  this->hooks.allowSet = true;
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 1, QString());
  // Cleared again so only the refused read's hooks are compared.
  this->hooks.calls.clear();
  QVariant const refused = v->LinearGet(SRC_EXTERN_REF, 1, QString());
  // A refused read gives the kind's error value in the kind's own variant type, and no after-get
  // hook runs.
  EXPECT_EQ(refused, K::V(K::Error()));
  EXPECT_EQ(refused.userType(), K::VariantType());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeGet"}));
  // The hook-free read still sees the stored value.
  EXPECT_EQ(this->Stored(1), K::V(K::Other()));
  // A refused whole-variable report reads nothing.
  this->hooks.calls.clear();
  v->LinearGetAll(SRC_EXTERN_REF, false, QString());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeGet"}));
  EXPECT_TRUE(this->traces.errors().isEmpty()) << this->traces.errors().join("\n").toStdString();
}

TYPED_TEST(VarsKindTest, ValueOutsideTheRangeIsRefused)
{
  using K = TypeParam;
  // K::OutOfRange() is empty for a kind with no value outside its limits; otherwise it gives one
  // such value.
  if (!K::OutOfRange())
    GTEST_SKIP() << "false and true are both within the range";
  auto* v = this->var.get();
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  EXPECT_FALSE(v->VerifyVarValue(*K::OutOfRange()));
  EXPECT_TRUE(v->VerifyVarValue(K::Other()));
  // The range check refuses after OnBeforeSet but before DoNotFilter, which is never called here.
  v->LinearSet(SRC_EXTERN_REF, K::V(*K::OutOfRange()), 0, QString());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));
  EXPECT_EQ(this->hooks.Calls("OnAfterNotChange").value(0).value, K::V(K::Default()));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(this->Stored(0), K::V(K::Default()));
}

TYPED_TEST(VarsKindTest, SameValueIsFilteredUnlessTheHookLiftsTheFilter)
{
  using K = TypeParam;
  auto* v = this->var.get();
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  // Writing the value already stored asks DoNotFilter; while the recorder answers false, the write
  // counts as unchanged and no signal goes out.
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Default()), 2, QString());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeSet", "DoNotFilter", "OnAfterNotChange"}));
  EXPECT_EQ(this->hooks.Calls("OnAfterNotChange").value(0).value, K::V(K::Default()));
  EXPECT_EQ(spy.count(), 0);

  this->hooks.calls.clear();
  // With the filter lifted, the same value counts as a change, and its signal carries the sources
  // of this write.
  this->hooks.doNotFilter = true;
  v->LinearSet(SRC_INIT_REF, K::V(K::Default()), 2, QString());
  EXPECT_EQ(this->hooks.Names(), QStringList({"OnBeforeSet", "DoNotFilter", "OnAfterChange"}));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(1).toStringList(), SRC_INIT_REF);
}

TYPED_TEST(VarsKindTest, LinearIndexBeyondTheItemsIsRefusedBeforeAnyHook)
{
  using K = TypeParam;
  auto* v = this->var.get();
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  // Linear 6 is one past the last element, 5; the trace quotes Max=6, the item count.
  QVariant const read = v->LinearGet(SRC_EXTERN_REF, 6, QString());
  EXPECT_EQ(read, K::V(K::Error()));
  EXPECT_EQ(read.userType(), K::VariantType());
  EXPECT_EQ(v->LinearGetValue(SRC_EXTERN_REF, 6, QString()), K::V(K::Error()));
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 6, QString());
  // The bounds check comes before every hook, so the recorder stays empty.
  EXPECT_TRUE(this->hooks.calls.isEmpty());
  EXPECT_EQ(spy.count(), 0);
  // One trace each for the get, the get of the stored value and the set.
  EXPECT_EQ(this->traces.errors().size(), 3);
  EXPECT_TRUE(this->traces.hasError("Linear index 6 (Max=6) refused for Name"));
  // Each trace names the read or write that refused and carries its line, not the line of
  // the shared helper that writes the trace.
  QStringList const at = TraceSites(this->traces.errors());
  ASSERT_EQ(at.size(), 3);
  EXPECT_TRUE(at[0].startsWith("InternalGet() Line ")) << at[0].toStdString();
  EXPECT_TRUE(at[1].startsWith("InternalGetValue() Line ")) << at[1].toStdString();
  EXPECT_TRUE(at[2].startsWith("InternalSet() Line ")) << at[2].toStdString();
  // Three distinct sites: no two traces share a function name and line.
  EXPECT_EQ(QSet<QString>(at.begin(), at.end()).size(), 3);
}

TYPED_TEST(VarsKindTest, PerDimensionIndexListsAreCheckedBeforeAnyAccess)
{
  using K = TypeParam;
  auto* v = this->var.get();
  // (3, 0) is linear 4 and (1, 1) is linear 1; both are set first so the end can show that no
  // refused write reached them.
  K::SetT(v, SRC_EXTERN_REF, K::Other(), 3u, 0u, VARS_INDEX_END);
  EXPECT_EQ(this->Stored(4), K::V(K::Other()));
  v->Set(SRC_EXTERN_REF, K::V(K::Other()), 1u, 1u, VARS_INDEX_END);
  EXPECT_EQ(this->Stored(1), K::V(K::Other()));

  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  this->hooks.calls.clear();
  struct Row {
    char const* name;
    VarsIndexArgs indexes;
  };
  // Rejected lists are never clipped or partly used: the row must lie in 1..3, and exactly two
  // indexes must precede the end marker.
  Row const refused[] = {
      {"above the first dimension", {4u, 1u, VARS_INDEX_END}},
      {"below the first dimension", {0u, 1u, VARS_INDEX_END}},
      {"no end marker after the last dimension", {2u, 1u, 0u, VARS_INDEX_END}},
      {"one index short", {2u, VARS_INDEX_END}},
      {"nothing at all", {}},
  };
  for (Row const& row : refused) {
    SCOPED_TRACE(row.name);
    this->traces.clear();
    // The bad-list value is kind-specific, and its variant type is checked as well, on a second
    // call.
    EXPECT_EQ(v->Get(SRC_EXTERN_REF, row.indexes), K::BadListVariant());
    EXPECT_EQ(v->Get(SRC_EXTERN_REF, row.indexes).userType(), K::BadListVariant().userType());
    v->Set(SRC_EXTERN_REF, K::V(K::Default()), row.indexes);
    v->ResetIndex(SRC_EXTERN_REF, row.indexes);
    v->InitIndex(0, row.indexes);
    EXPECT_EQ(v->GetDefaultValue(QVariant(), row.indexes), K::BadListVariant());
    EXPECT_EQ(v->MultiCacheGet(SRC_EXTERN_REF, QString(), row.indexes), K::BadListVariant());
    v->MultiCacheSet(SRC_EXTERN_REF, K::V(K::Default()), QString(), row.indexes);
    // The eight accesses above, with Get counted twice, each leave one trace.
    EXPECT_EQ(this->traces.errors().size(), 8);
    EXPECT_TRUE(this->traces.hasError("Index error for Name"));
  }
  // The typed forms, on one bad list: each trace names the kind's own operation.
  this->traces.clear();
  // Typed calls return the kind's bad-list value in its typed form rather than as a variant.
  EXPECT_EQ(K::GetT(v, SRC_EXTERN_REF, 4u, 1u, VARS_INDEX_END), K::BadListValue());
  EXPECT_EQ(K::DefaultT(v, 4u, 1u, VARS_INDEX_END), K::BadListValue());
  EXPECT_EQ(K::MultiGetT(v, SRC_EXTERN_REF, QString(), 4u, 1u, VARS_INDEX_END), K::BadListValue());
  K::SetT(v, SRC_EXTERN_REF, K::Default(), 4u, 1u, VARS_INDEX_END);
  K::MultiSetT(v, SRC_EXTERN_REF, K::Default(), QString(), 4u, 1u, VARS_INDEX_END);
  // The typed operation names are not uniform: Bool's multi-cache setter and Float's multi-cache
  // getter follow their own patterns, so the expected names are built per kind.
  QString const word = K::Word();
  QString const multiSet = word == "Bool" ? "MultiCacheSetBool" : "Set" + word + "MultiCache";
  QString const multiGet = word == "Float" ? "GetFloatMultiCache" : "MultiCacheGet" + word;
  QStringList names;
  // Keeps what precedes "() Line " in each site, the operation's name.
  for (QString const& site : TraceSites(this->traces.errors()))
    names << site.section("() Line ", 0, 0);
  EXPECT_EQ(names, QStringList({"Get" + word, "Get" + word + "DefaultValue", multiGet, "Set" + word, multiSet}));
  // Every trace of the typed forms carries the kinds header as its source file.
  for (QString const& error : this->traces.errors())
    EXPECT_TRUE(error.contains("vars_kinds.h ")) << error.toStdString();
  EXPECT_TRUE(this->hooks.calls.isEmpty());
  EXPECT_EQ(spy.count(), 0);
  // Elements 1 and 4 still hold the Other written before the refusals.
  EXPECT_EQ(this->Stored(1), K::V(K::Other()));
  EXPECT_EQ(this->Stored(4), K::V(K::Other()));
}

TYPED_TEST(VarsKindTest, ResetWritesDefaultsThroughTheWritePathAndInitialisationDoesNot)
{
  using K = TypeParam;
  auto* v = this->var.get();
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 0, QString());
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 5, QString());
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);
  this->hooks.calls.clear();

  // ResetVar writes each default through the write path, so only elements 0 and 5, which held
  // Other, change and signal, in index order.
  v->ResetVar(SRC_COM_RESET_REF);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(2).toUInt(), 0u);
  EXPECT_EQ(spy.at(1).at(2).toUInt(), 5u);
  EXPECT_EQ(spy.at(1).at(1).toStringList(), SRC_COM_RESET_REF);
  // The four elements already at their default are filtered as unchanged writes.
  EXPECT_EQ(this->hooks.Calls("OnAfterNotChange").size(), 4);
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_EQ(this->Stored(i), K::V(K::Default())) << i;

  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 3, QString());
  // (2, 1) is linear 3, the element just set.
  v->ResetIndex(SRC_EXTERN_REF, 2u, 1u, VARS_INDEX_END);
  EXPECT_EQ(this->Stored(3), K::V(K::Default()));

  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 1, QString());
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 2, QString());
  spy.clear();
  this->hooks.calls.clear();
  // InitVar puts elements 1 and 2 back to their defaults; only the final loop checks that.
  v->InitVar();
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 4, QString());
  spy.clear();
  this->hooks.calls.clear();
  // (3, 0) is linear 4, the element just set; restoring it must call no hook and send no signal.
  v->InitIndex(0, 3u, 0u, VARS_INDEX_END);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(this->hooks.calls.isEmpty());
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_EQ(this->Stored(i), K::V(K::Default())) << i;
  EXPECT_TRUE(this->traces.errors().isEmpty());
}

TYPED_TEST(VarsKindTest, InitialisationBeyondTheItemsIsRefused)
{
  using K = TypeParam;
  auto* v = this->var.get();
  v->LinearInitIndex(6);
  // One index just past the end and one far past it: each is refused with its own trace, and
  // element 5 keeps its default.
  v->LinearInitIndex(4000000000u);
  EXPECT_EQ(this->traces.errors().size(), 2);
  EXPECT_TRUE(this->traces.hasError("Linear index 6 (Max=6) refused for Name"));
  EXPECT_EQ(this->Stored(5), K::V(K::Default()));
}

TYPED_TEST(VarsKindTest, NamedCacheInstancesAreReadAndWrittenBesideTheDefaultOne)
{
  using K = TypeParam;
  auto* v = this->var.get();
  v->AddCacheInstance("B");
  // A new instance is filled with the minimum, not with the default.
  EXPECT_EQ(v->LinearGetValue(SRC_INIT_REF, 0, "B"), K::V(K::Min()));
  QSignalSpy spy(v, &CLASS_VARS::SIGNAL_NewValueEvent);

  // (3, 1) is linear 5 of instance B: the default instance keeps its default there, but the write
  // still signals with index 5.
  v->MultiCacheSet(SRC_EXTERN_REF, K::V(K::Other()), "B", 3u, 1u, VARS_INDEX_END);
  EXPECT_EQ(v->MultiCacheGet(SRC_EXTERN_REF, "B", 3u, 1u, VARS_INDEX_END), K::V(K::Other()));
  EXPECT_EQ(v->Get(SRC_EXTERN_REF, 3u, 1u, VARS_INDEX_END), K::V(K::Default()));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(2).toUInt(), 5u);
  EXPECT_EQ(spy.at(0).at(3), K::V(K::Other()));

  // (1, 0) is linear 0 of B; linear 0 of the default instance is untouched.
  K::MultiSetT(v, SRC_EXTERN_REF, K::Other(), "B", 1u, 0u, VARS_INDEX_END);
  EXPECT_EQ(K::MultiGetT(v, SRC_EXTERN_REF, "B", 1u, 0u, VARS_INDEX_END), K::Other());
  EXPECT_EQ(this->Stored(0), K::V(K::Default()));

  // Adding B again is refused with a trace and keeps B's contents, as the read of linear 5 shows.
  v->AddCacheInstance("B");
  EXPECT_TRUE(this->traces.hasError("Cache already exist for cache key : B"));
  EXPECT_EQ(v->LinearGetValue(SRC_INIT_REF, 5, "B"), K::V(K::Other()));

  v->RemoveCacheInstance("B");
  this->traces.clear();
  // Once B is removed, a read from it gives the kind's no-cache value with a trace, and removing
  // it again traces too.
  EXPECT_EQ(v->LinearGetValue(SRC_INIT_REF, 5, "B"), K::NoCacheValue());
  EXPECT_TRUE(this->traces.hasError("Failed to get cache for :B"));
  v->RemoveCacheInstance("B");
  EXPECT_TRUE(this->traces.hasError("Failed to removed inexistant cache for cache key : B"));
}

TYPED_TEST(VarsKindTest, WholeVariableReportGoesToTheHooks)
{
  using K = TypeParam;
  auto* v = this->var.get();
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 4, QString());
  this->hooks.calls.clear();

  // With false, all six values go to one OnAfterGetAll call, in linear order.
  v->LinearGetAll(SRC_COM_INTERN_REF, false, QString());
  ASSERT_EQ(this->hooks.Names(), QStringList({"OnBeforeGet", "OnAfterGetAll"}));
  QList<QVariant> const values = this->hooks.Calls("OnAfterGetAll").value(0).values;
  ASSERT_EQ(values.size(), 6);
  EXPECT_EQ(values.at(4), K::V(K::Other()));
  EXPECT_EQ(values.at(0), K::V(K::Default()));

  this->hooks.calls.clear();
  // With true, only element 4, the one not at its default, reaches OnAfterGet.
  v->LinearGetAll(SRC_COM_INTERN_REF, true, QString());
  ASSERT_EQ(this->hooks.Names(), QStringList({"OnBeforeGet", "OnAfterGet"}));
  EXPECT_EQ(this->hooks.Calls("OnAfterGet").value(0).linearIndex, 4u);

  // Without the whole-variable hook, every element goes to OnAfterGet in order.
  std::unique_ptr<typename K::Var> single{K::Make(&this->index, HookRecorder::TableWithoutGetAll())};
  this->hooks.calls.clear();
  single->LinearGetAll(SRC_COM_INTERN_REF, false, QString());
  QList<HookCall> const calls = this->hooks.Calls("OnAfterGet");
  ASSERT_EQ(calls.size(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(calls.at(i).linearIndex, static_cast<unsigned int>(i));
}

TYPED_TEST(VarsKindTest, JsonFormRebuildsTheSameVariableWithoutHooks)
{
  using K = TypeParam;
  auto* v = this->var.get();
  v->LinearSet(SRC_EXTERN_REF, K::V(K::Other()), 4, QString());
  QJsonObject const json = v->ToJson();
  EXPECT_EQ(json.value("ItemType").toString(), K::Word());
  EXPECT_EQ(json.value("ItemObj").toObject().value("Type").toString(), K::Word());

  // Rebuilt from the JSON alone, with no hook table: it makes its own index, and its reads and
  // writes call no hooks.
  typename K::Var copy(json);
  ASSERT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.ToJson(), json) << QJsonDocument(copy.ToJson()).toJson().toStdString();
  EXPECT_EQ(copy.GetVarName(), "Name");
  // TypeText, the flags, revision 3, version 4 and CAT are the values of the original variable,
  // carried over through its JSON.
  EXPECT_EQ(copy.GetVarType(), "TypeText");
  EXPECT_EQ(copy.GetFlags(), K::flags);
  EXPECT_EQ(copy.GetVarRevision(), 3);
  EXPECT_EQ(copy.GetVerVar(), 4);
  EXPECT_EQ(copy.GetExportCategory(), "CAT");
  ASSERT_NE(copy.GetIndex(), nullptr);
  EXPECT_NE(copy.GetIndex(), &this->index);
  EXPECT_EQ(copy.GetItemCount(), 6u);
  EXPECT_EQ(copy.GetMinValue(), K::MinVariant());
  EXPECT_EQ(copy.LinearGetValue(SRC_INIT_REF, 4, QString()), K::V(K::Other()));
  EXPECT_EQ(copy.LinearGetDefaultValue(4), K::V(K::Default()));

  this->hooks.calls.clear();
  copy.LinearSet(SRC_EXTERN_REF, K::V(K::Default()), 4, QString());
  EXPECT_EQ(copy.LinearGet(SRC_EXTERN_REF, 4, QString()), K::V(K::Default()));
  EXPECT_TRUE(this->hooks.calls.isEmpty());
}

TYPED_TEST(VarsKindTest, JsonOfAnotherKindOrWithoutItemGivesAnInvalidVariable)
{
  using K = TypeParam;
  QJsonObject json = this->var->ToJson();
  // Lower-casing the type word makes it unknown, since type words match case-sensitively; the
  // variable then keeps neither an item nor its name.
  json.insert("ItemType", QString::fromLatin1(K::Word()).toLower());
  typename K::Var wrongKind(json);
  EXPECT_FALSE(wrongKind.IsValid());
  EXPECT_EQ(wrongKind.GetVarsItemObj(), nullptr);
  EXPECT_TRUE(wrongKind.GetVarName().isEmpty());

  json = this->var->ToJson();
  json.remove("ItemObj");
  typename K::Var noItem(json);
  EXPECT_FALSE(noItem.IsValid());
  EXPECT_TRUE(noItem.GetVarName().isEmpty());

  // An invalid item is kept (and released with the variable), the variable stays invalid.
  json = this->var->ToJson();
  QJsonObject item = json.value("ItemObj").toObject();
  // Removing Max invalidates only the item: unlike the two cases above, the item object and the
  // name are kept.
  item.remove("Max");
  json.insert("ItemObj", item);
  typename K::Var badItem(json);
  EXPECT_FALSE(badItem.IsValid());
  EXPECT_NE(badItem.GetVarsItemObj(), nullptr);
  EXPECT_EQ(badItem.GetVarName(), "Name");
}

TYPED_TEST(VarsKindTest, VariableWithoutItemRefusesEveryAccessWithATrace)
{
  using K = TypeParam;
  // An empty JSON object gives a variable with no item; each access below must be refused with a
  // trace and no signal.
  typename K::Var empty{QJsonObject()};
  ASSERT_EQ(empty.GetVarsItemObj(), nullptr);
  QSignalSpy spy(&empty, &CLASS_VARS::SIGNAL_NewValueEvent);
  EXPECT_EQ(empty.LinearGet(SRC_INIT_REF, 0, QString()), K::V(K::Error()));
  EXPECT_EQ(empty.LinearGetValue(SRC_INIT_REF, 0, QString()), K::V(K::Error()));
  empty.LinearSet(SRC_INIT_REF, K::V(K::Other()), 0, QString());
  empty.LinearGetAll(SRC_INIT_REF, false, QString());
  empty.ResetVar(SRC_INIT_REF);
  empty.LinearInitIndex(0);
  empty.AddCacheInstance("B");
  EXPECT_EQ(empty.LinearGetDefaultValue(0), K::V(K::Error()));
  EXPECT_TRUE(empty.GetItemType().isEmpty());
  EXPECT_FALSE(empty.HasCache());
  EXPECT_FALSE(empty.ToJson().contains("ItemObj"));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(this->traces.hasError("No value item in InternalGet for "));
  EXPECT_TRUE(this->traces.hasError("No value item in InternalSet for "));
  // Only a lower bound on the number of traces is checked.
  EXPECT_GE(this->traces.errors().size(), 9);
}

TYPED_TEST(VarsKindTest, VariableWithoutCacheReadsItsFallbackAndDropsWrites)
{
  using K = TypeParam;
  // No index, no hook table and caching off: the variable has a single element.
  std::unique_ptr<typename K::Var> v{K::Make(nullptr, nullptr, false)};
  EXPECT_FALSE(v->HasCache());
  EXPECT_EQ(v->GetItemCount(), 1u);
  EXPECT_EQ(v->LinearGet(SRC_INIT_REF, 0, QString()), K::NoCacheValue());
  QSignalSpy spy(v.get(), &CLASS_VARS::SIGNAL_NewValueEvent);
  v->LinearSet(SRC_INIT_REF, K::V(K::Other()), 0, QString());
  // The write path runs to its end and reports what the item gives back.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(3), K::NoCacheValue());
  v->AddCacheInstance("B");
  // Exactly one trace in all, from the refused AddCacheInstance: reading and writing without a
  // cache trace nothing.
  EXPECT_EQ(this->traces.errors(), QStringList() << this->traces.errors().value(0));
  EXPECT_TRUE(this->traces.hasError("Cache is forbidden for this variable"));
}
} // namespace
