// The variables container: the differing list kept from change events, and the
// sequencer pass-through.

#include "model_harness.h"
#include "support/trace_capture.h"

#include "model/var_hooks.h"
#include "model/vars_helpers.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_kinds.h"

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

// As while a backup runs: the events arrive after all the writes, and each one that says
// "back at default" is judged by the values of that later moment.
TEST_F(Differing, QueuedEventsAreJudgedByTheValuesWhenTheyArrive)
{
  CLASS_VARIABLES_CONTAINER* container = model.manager.GetVariablesContainer();
  CLASS_VARS* grid = model.Var("GRID");
  QObject::disconnect(grid, &CLASS_VARS::SIGNAL_NewValueEvent, container,
                      &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
  QObject::connect(grid, &CLASS_VARS::SIGNAL_NewValueEvent, container, &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent,
                   Qt::QueuedConnection);

  Set("GRID", 4, 3);
  Set("GRID", 6, 5);
  Set("GRID", 0, 3);
  Set("VOL", 12);
  model.DeliverQueued();
  // VOL's event came at once; item 3's return found item 5 still away.
  EXPECT_EQ(Listed(), (QStringList{"VOL", "GRID"}));

  Set("GRID", 0, 5);
  Set("GRID", 7, 3);
  Set("GRID", 0, 3);
  model.DeliverQueued();
  // Item 5's return found everything back: GRID left, came back with the late 7 and left
  // again with the last event.
  EXPECT_EQ(Listed(), QStringList{"VOL"});

  Set("GRID", 0, 5);
  Set("GRID", 8, 2);
  model.DeliverQueued();
  EXPECT_EQ(Listed(), (QStringList{"VOL", "GRID"}));
}

// An initialisation puts defaults back without an event: the next event of the variable
// sees them.
TEST_F(Differing, ValuesSetWithoutAnEventCountForTheNextEvent)
{
  CLASS_VARIABLES_CONTAINER* container = model.manager.GetVariablesContainer();
  Set("GRID", 4, 3);
  Set("GRID", 6, 5);
  Set("VOL", 12);
  model.Var("GRID")->LinearInitIndex(5);
  EXPECT_EQ(Listed(), (QStringList{"GRID", "VOL"}));
  Set("GRID", 0, 3);
  EXPECT_EQ(Listed(), QStringList{"VOL"});

  Set("GRID", 4, 3);
  model.Var("GRID")->InitVar();
  // A late "back at default" event for an item that was put back silently.
  container->SLOT_NewValueEvent(model.Var("GRID"), SRC_INTERNAL_REF, 3, 0);
  EXPECT_EQ(Listed(), QStringList{"VOL"});
}

// Writes to another cache instance raise events too, but only the default cache tells
// whether a variable is back at its defaults.
TEST_F(Differing, OnlyTheDefaultCacheDecidesTheReturn)
{
  CLASS_VARS* grid = model.Var("GRID");
  grid->AddCacheInstance("B");
  grid->LinearSet(SRC_INIT_REF, 9, 3, "B");
  EXPECT_EQ(Listed(), QStringList{"GRID"});
  grid->LinearSet(SRC_INIT_REF, 0, 3, "B");
  EXPECT_EQ(Listed(), QStringList{});

  Set("GRID", 4, 3);
  grid->LinearSet(SRC_INIT_REF, 9, 5, "B");
  Set("GRID", 0, 3);
  EXPECT_EQ(Listed(), QStringList{});
  EXPECT_EQ(grid->LinearGetValue(SRC_INIT_REF, 5, "B"), 9);

  // The other way round: the default cache still away, a write to B back to the default.
  Set("GRID", 4, 2);
  grid->LinearSet(SRC_INIT_REF, 0, 5, "B");
  EXPECT_EQ(Listed(), QStringList{"GRID"});
}

// Variables that the description loader does not build: their items are read through
// the hooks and the read function, as every item of a variable used to be.
class DifferingByHookedReads : public ::testing::Test
{
protected:
  CLASS_VARS_WORD* Add(unsigned int flags, CLASS_VARS_WORD::ReadFunction read = nullptr)
  {
    auto* var =
        new CLASS_VARS_WORD(1, 1, "16", "G", "W", flags, "Item", quint16(0), quint16(100), quint16(15), true, nullptr,
                            nullptr, "W", "W", 1, 1, "CAT", read, nullptr, nullptr, nullptr, VarHooksOf("Word"));
    container.GetVariables()->append(QSharedPointer<CLASS_VARS>(var));
    QObject::connect(var, &CLASS_VARS::SIGNAL_NewValueEvent, &container,
                     &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
    return var;
  }
  int Listed() { return container.GetVariablesWithDifferentDefaultValue()->size(); }

  TraceCapture traces;
  CLASS_VARIABLES_CONTAINER container;
};

// A variable that may not be read with the source "INTERNAL" reads as the refusal value,
// which is no default: it stays listed.
TEST_F(DifferingByHookedReads, ReadRefusedByTheHooksKeepsTheVariableListed)
{
  CLASS_VARS_WORD* var = Add(VarsFlags::WriteByInternal);
  var->LinearSet(SRC_INIT_REF, 9, 0, QString());
  var->LinearSet(SRC_INIT_REF, 15, 0, QString());
  EXPECT_EQ(Listed(), 1);
  ASSERT_EQ(traces.errors().size(), 1);
  EXPECT_TRUE(traces.errors().at(0).endsWith("Read access not allowed on W by INTERNAL"));
}

quint16 externalValue = 0;
quint16 ReadExternal(CLASS_VARS_WORD*, QStringList*, unsigned int)
{
  return externalValue;
}

// With a read function the items are what it gives, whatever the cache holds.
TEST_F(DifferingByHookedReads, ReadFunctionGivesTheItemsJudged)
{
  CLASS_VARS_WORD* var = Add(VarsFlags::ReadByInternal | VarsFlags::WriteByInternal, ReadExternal);
  externalValue = 9;
  var->LinearSet(SRC_INIT_REF, 9, 0, QString());
  EXPECT_EQ(Listed(), 1);
  // The cache keeps 9; the function now gives the default.
  externalValue = 15;
  container.SLOT_NewValueEvent(var, SRC_INTERNAL_REF, 0, 15);
  EXPECT_EQ(Listed(), 0);
  EXPECT_TRUE(traces.errors().isEmpty());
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

QSharedPointer<CLASS_VARS> Named(QString const& name)
{
  VarsDefinition definition;
  definition.name = name;
  return QSharedPointer<CLASS_VARS>(VarsKindByTypeWord("Word")->makeNumeric(definition, 0, 10, 0));
}

// What the lookup must give: the first variable of the list with exactly that name.
CLASS_VARS* Walk(QList<QSharedPointer<CLASS_VARS>> const& variables, QString const& name)
{
  for (QSharedPointer<CLASS_VARS> const& variable : variables)
    if (variable->GetVarName() == name)
      return variable.data();
  return nullptr;
}

TEST(Container, LookupFindsWhatAWalkOfTheListFinds)
{
  CLASS_VARIABLES_CONTAINER container;
  QList<QSharedPointer<CLASS_VARS>>* variables = container.GetVariables();
  QStringList asked{"", "V", "v1", "V1 ", " V1", "V1000", "V-1"};
  // Added in steps between lookups, so that the index grows several times; every tenth
  // name comes twice.
  for (int step = 0; step < 4; ++step) {
    for (int i = step * 250; i < (step + 1) * 250; ++i) {
      variables->append(Named(QStringLiteral("V%1").arg(i)));
      if (i % 10 == 0)
        variables->append(Named(QStringLiteral("V%1").arg(i / 2)));
      asked.append(QStringLiteral("V%1").arg(i));
    }
    for (QString const& name : asked)
      ASSERT_EQ(container.FindVariableByName(name), Walk(*variables, name)) << name.toStdString();
  }

  // An entry replaced in place: its old name is not found there any more, its new one is.
  QSharedPointer<CLASS_VARS> const replacement = Named("NEW");
  int position = 0;
  while (variables->at(position)->GetVarName() != "V3")
    ++position;
  (*variables)[position] = replacement;
  EXPECT_EQ(container.FindVariableByName("V3"), nullptr);
  EXPECT_EQ(container.FindVariableByName("NEW"), replacement.data());
  EXPECT_EQ(container.FindVariableByName("V4"), Walk(*variables, "V4"));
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
