// The model manager: groups, clearing, and the report connections made by its
// constructor.

#include "model_harness.h"
#include "support/trace_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// command_device files three variables under AUDIO. Inserting VOL adds an entry, so the count goes
// from 3 to 4. A null variable is refused with a traced error and leaves the count at 4.
TEST(ModelManager, GroupsKeepEveryInsertionAndRefuseANullVariable)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  CLASS_MODEL_VARIABLES_MANAGER::GroupTable* groups = model.manager.GetVariablesGroups();
  EXPECT_EQ(groups->values("AUDIO").size(), 3);

  // The capture is created after Load, so traces from loading are not among those checked.
  TraceCapture traces;
  model.manager.InsertCombinationOfGroupIdentifierWithItsVariables("AUDIO", model.Var("VOL"));
  EXPECT_EQ(groups->values("AUDIO").size(), 4);
  model.manager.InsertCombinationOfGroupIdentifierWithItsVariables("AUDIO", nullptr);
  EXPECT_EQ(groups->values("AUDIO").size(), 4);
  EXPECT_TRUE(traces.hasError("Cannot insert group-variable combination because the variable is null."));
}

TEST(ModelManager, ClearingEmptiesEverythingAndTheNextDeviceStillReports)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_device"));
  model.InstrumentAllVariables();
  // The weak pointer shows when the last strong share of script "A" goes. Clearing model.scripts
  // leaves the manager's Lua table holding the only one.
  QWeakPointer<FakeScript> script = model.scripts.value("A");
  model.scripts.clear();

  TraceCapture traces;
  // Clearing twice checks that clearing an already empty model traces no error.
  model.manager.ClearAllData();
  model.manager.ClearAllData();
  EXPECT_TRUE(traces.errors().isEmpty());
  EXPECT_TRUE(model.manager.GetVariablesContainer()->GetVariables()->isEmpty());
  EXPECT_TRUE(model.manager.GetVariablesGroups()->isEmpty());
  EXPECT_TRUE(model.manager.GetActionVariablesAssociationContainer()->isEmpty());
  EXPECT_TRUE(model.manager.GetLuaVariablesAssociationContainer()->isEmpty());
  EXPECT_TRUE(model.manager.GetEnumeratorsContainer()->GetEnumsContainer()->isEmpty());
  EXPECT_TRUE(model.manager.GetDimensionsContainer()->GetDimensionsContainer()->isEmpty());
  EXPECT_TRUE(model.manager.GetIndexesContainer()->GetIndexesContainer()->isEmpty());
  // The table held the last share of the script.
  EXPECT_TRUE(script.isNull());
  // A command for a variable that clearing removed is still answered, and the test expects it to
  // return 1.
  EXPECT_EQ(model.manager.CommandManager("A", {}, true, "-1", SRC_EXTERN_REF, false), 1);

  // The log is emptied so that the reloaded device's report is its last line. The '#' query for
  // xDIESE is queued, so it only appears after DeliverQueued, as "answer xDIESE [] 0".
  model.log.clear();
  ASSERT_TRUE(model.Load("diese_device"));
  model.manager.CommandManager("xDIESE", {}, false, "2", SRC_EXTERN_REF, false);
  model.DeliverQueued();
  EXPECT_EQ(model.log.last(), "answer xDIESE [] 0");
}

TEST(ModelManager, ReportSignalsResolveByTheirNormalisedSignatures)
{
  CLASS_MODEL_VARIABLES_MANAGER manager;
  QMetaObject const* meta = manager.metaObject();
  // Both overloads must be found by their normalised string signatures, and std::vector<uint> must
  // be a registered metatype for signature-based connections to carry it.
  EXPECT_GE(meta->indexOfSignal("SIGNAL_SendDataToProtocols(QString)"), 0);
  EXPECT_GE(meta->indexOfSignal("SIGNAL_SendDataToProtocols(QString,std::vector<uint>,QVariant)"), 0);
  EXPECT_NE(QMetaType::type("std::vector<uint>"), QMetaType::UnknownType);
  // Walkable without knowing its type, as a generic receiver does.
  QVariant const index = QVariant::fromValue(std::vector<unsigned int>{4, 1});
  ASSERT_TRUE(index.canConvert<QVariantList>());
  // The vector {4,1} must convert to a QVariantList of {4u,1u}, so a receiver that does not know
  // the type can still walk it.
  EXPECT_EQ(index.value<QVariantList>(), (QVariantList{4u, 1u}));

  // A receiver connected by signature, as the data controller connects, gets the report.
  QSignalSpy values(&manager, SIGNAL(SIGNAL_SendDataToProtocols(QString, std::vector<uint>, QVariant)));
  // isValid is false when the SIGNAL() string matches no signal of the manager.
  ASSERT_TRUE(values.isValid());
  // Calling the slot re-emits the three-argument signal. Argument 1 of the spy's first record
  // carries the index vector.
  manager.slot_SendDataToProtocols("VOL", std::vector<unsigned int>{2, 3}, 7);
  ASSERT_EQ(values.count(), 1);
  EXPECT_EQ(values.at(0).at(1).value<std::vector<unsigned int>>(), (std::vector<unsigned int>{2, 3}));
}
} // namespace
