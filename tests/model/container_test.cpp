// The variables container: the differing list kept from change events, and the
// sequencer pass-through.

#include "model_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
class Differing : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(model.Load("command_device")); }
  void Set(QString const& name, int value, unsigned int linear = 0)
  {
    model.Var(name)->LinearSet(SRC_INIT_REF, value, linear, QString());
  }
  QStringList Listed()
  {
    QStringList names;
    for (CLASS_VARS* var : *model.manager.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue())
      names.append(var->GetVarName());
    return names;
  }
  ModelHarness model;
};

TEST_F(Differing, VariableStaysListedUntilItsLastItemIsBack)
{
  Set("GRID", 4, 3);
  Set("GRID", 6, 5);
  Set("VOL", 12);
  EXPECT_EQ(Listed(), (QStringList{"GRID", "VOL"}));
  Set("GRID", 0, 3);
  EXPECT_EQ(Listed(), (QStringList{"GRID", "VOL"}));
  Set("GRID", 0, 5);
  EXPECT_EQ(Listed(), QStringList{"VOL"});
}

TEST_F(Differing, VariableIsListedOnceAndReentersAtTheEnd)
{
  Set("VOL", 12);
  Set("VOL", 13);
  Set("LEVEL", 1);
  EXPECT_EQ(Listed(), (QStringList{"VOL", "LEVEL"}));
  Set("VOL", 15);
  EXPECT_EQ(Listed(), QStringList{"LEVEL"});
  Set("VOL", 11);
  EXPECT_EQ(Listed(), (QStringList{"LEVEL", "VOL"}));
}

TEST_F(Differing, LateEventIsJudgedByTheCurrentValues)
{
  CLASS_VARIABLES_CONTAINER* container = model.manager.GetVariablesContainer();
  CLASS_VARS* vol = model.Var("VOL");
  Set("VOL", 12);
  // A delayed event saying "back at default" while the variable differs again.
  container->SLOT_NewValueEvent(vol, SRC_INTERNAL_REF, 0, 15);
  EXPECT_EQ(Listed(), QStringList{"VOL"});
  // A default-valued event for a variable that is not listed changes nothing.
  container->SLOT_NewValueEvent(model.Var("LEVEL"), SRC_INTERNAL_REF, 0, 40);
  EXPECT_EQ(Listed(), QStringList{"VOL"});
}

TEST_F(Differing, ClearingEmptiesBothLists)
{
  Set("VOL", 12);
  CLASS_VARIABLES_CONTAINER* container = model.manager.GetVariablesContainer();
  container->ClearAllData();
  EXPECT_TRUE(container->GetVariables()->isEmpty());
  EXPECT_TRUE(container->GetVariablesWithDifferentDefaultValue()->isEmpty());
  EXPECT_EQ(container->FindVariableByName("VOL"), nullptr);
}

TEST(Container, SequencerSlotPassesTheNoticeOn)
{
  CLASS_VARIABLES_CONTAINER container;
  QSignalSpy notices(&container, &CLASS_VARIABLES_CONTAINER::SIGNAL_CallSequencerByLuaRequest);
  container.SLOT_CallSequencerByLuaRequest("SEQ", "VOL", "12", "1,");
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices.at(0).at(0).toString(), "SEQ");
  EXPECT_EQ(notices.at(0).at(3).toString(), "1,");
}
} // namespace
