// The '#' report: requests through the command path, the order of its items and of the
// reset that ends it, the control panels' request variable, and the pacing.

#include "model/var_hooks.h"
#include "model_harness.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_kinds.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Expected items of a complete report of diese_device, in the order they follow the request's
// answer. B has two dimensions, so each of its four items carries its entries in brackets. The
// first item is the panel request variable, which reads 0 unless the panel asked.
QStringList const allItems = {"answer xDIESE_KPL [] 0", "answer A [] 5",    "answer B [1,0] 0", "answer B [1,1] 0",
                              "answer B [2,0] 0",       "answer B [2,1] 0", "answer C [] hi"};

TEST(DieseReport, CompleteReportFollowsTheAnswerAndEndsWithTheReset)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_device"));
  // DIESE is set to 2 beforehand so that the last check can show the reset leaves it alone when
  // xDIESE also exists.
  model.Var("DIESE")->LinearSet(SRC_INIT_REF, 2, 0, QString());

  // The request value "1" asks for the complete report. The call returns 0, and at once the log
  // holds only the notice and answer of the write to xDIESE.
  EXPECT_EQ(model.manager.CommandManager("xDIESE", {}, false, "1", SRC_EXTERN_REF, false), 0);
  // The report has run, but its items wait for the event loop.
  EXPECT_EQ(model.log, (QStringList{"notice |xDIESE|1|", "answer xDIESE [] 1"}));

  // Running the queued events lets the items go out, then the reset that writes 0 back to xDIESE
  // with its own notice and answer.
  model.DeliverQueued();
  QStringList expected = {"notice |xDIESE|1|", "answer xDIESE [] 1"};
  expected << allItems << "notice |xDIESE|0|"
           << "answer xDIESE [] 0";
  EXPECT_EQ(model.log, expected);
  EXPECT_EQ(model.Stored("xDIESE").toInt(), 0);
  // With both request variables present only xDIESE is reset.
  EXPECT_EQ(model.Stored("DIESE").toInt(), 2);
}

TEST(DieseReport, DifferingReportsOnlyItemsAwayFromTheirDefault)
{
  // Both "2" and "3" start a differing report, so each gives the same items.
  for (QString const request : {"2", "3"}) {
    SCOPED_TRACE(request.toStdString());
    ModelHarness model;
    ASSERT_TRUE(model.Load("diese_device"));
    model.Var("A")->LinearSet(SRC_INIT_REF, 7, 0, QString());
    // Linear item 3 of B is the fourth in the order [1,0], [1,1], [2,0], [2,1], so only B [2,1]
    // leaves its default and is reported.
    model.Var("B")->LinearSet(SRC_INIT_REF, 3, 3, QString());

    EXPECT_EQ(model.manager.CommandManager("xDIESE", {}, false, request, SRC_EXTERN_REF, false), 0);
    model.DeliverQueued();

    EXPECT_EQ(model.log, (QStringList{"notice |xDIESE|" + request + "|", "answer xDIESE [] " + request, "answer A [] 7",
                                      "answer B [2,1] 3", "notice |xDIESE|0|", "answer xDIESE [] 0"}));
  }
}

TEST(DieseReport, DifferingReportOfAnUntouchedModelIsOnlyTheEnd)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_device"));
  // The slot is called directly, skipping the command path, so no request notice comes first.
  // Nothing differs, so the reset is all that remains.
  model.manager.GetVariablesContainer()->SLOT_DieseAction(false);
  model.DeliverQueued();
  EXPECT_EQ(model.log, (QStringList{"notice |xDIESE|0|", "answer xDIESE [] 0"}));
}

TEST(DieseReport, PanelRequestIsReportedAndResetsTheMainRequestVariable)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_device"));
  EXPECT_EQ(model.manager.CommandManager("xDIESE_KPL", {}, false, "1", SRC_EXTERN_REF, false), 0);
  model.DeliverQueued();

  QStringList expected = {"notice |xDIESE_KPL|1|", "answer xDIESE_KPL [] 1"};
  QStringList items = allItems;
  // Only the panel variable's own item changes: it now reads 1.
  items[0] = "answer xDIESE_KPL [] 1";
  // The reset still goes to xDIESE, not to xDIESE_KPL, which keeps its 1.
  expected << items << "notice |xDIESE|0|"
           << "answer xDIESE [] 0";
  EXPECT_EQ(model.log, expected);
  EXPECT_EQ(model.Stored("xDIESE_KPL").toInt(), 1);
}

TEST(DieseReport, ModelWithoutxDieseResetsDiese)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_only"));
  EXPECT_EQ(model.manager.CommandManager("DIESE", {}, false, "1", SRC_EXTERN_REF, false), 0);
  model.DeliverQueued();
  // With no xDIESE, the reset is written to DIESE itself.
  EXPECT_EQ(model.log, (QStringList{"notice |DIESE|1|", "answer DIESE [] 1", "answer A [] 5", "notice |DIESE|0|",
                                    "answer DIESE [] 0"}));
  EXPECT_EQ(model.Stored("DIESE").toInt(), 0);
}

TEST(DieseReport, ModelWithoutRequestVariablesEndsSilently)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  model.manager.GetVariablesContainer()->SLOT_DieseActionEnded();
  model.DeliverQueued();
  // Neither request variable exists in command_device, so ending a report writes and logs nothing.
  EXPECT_TRUE(model.log.isEmpty());
}

TEST(DieseReport, VariableWithoutDefaultIsNeverReported)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("diese_only"));
  // The default pointer is null, so this word has no default to compare against.
  QSharedPointer<CLASS_VARS> noDefault(new CLASS_VARS_WORD(
      9, 9, "16", "G", "NODEF", 0x7E, QString(), 0, 10, static_cast<quint16 const*>(nullptr), false, nullptr, nullptr,
      "N", "N", 0, 0, "", nullptr, nullptr, nullptr, nullptr, &VAR_EXT_InitWordDesc));
  ASSERT_FALSE(noDefault->HasADefaultValue());
  // Prepended so that it would be the first item a report reaches. Even the complete report leaves
  // it out.
  model.manager.GetVariablesContainer()->GetVariables()->prepend(noDefault);

  model.manager.GetVariablesContainer()->SLOT_DieseAction(true);
  model.DeliverQueued();
  EXPECT_EQ(model.log, (QStringList{"answer A [] 5", "notice |DIESE|0|", "answer DIESE [] 0"}));
}

TEST(DieseActions, OnlyTheExactTextsStartAReport)
{
  struct Case {
    char const* text;
    int reports;
    bool complete;
  };
  // Only the exact texts "1", "2" and "3" start a report, and only "1" starts a complete one.
  // Leading blanks, zeros, decimals and other numbers start nothing.
  Case const cases[] = {{"1", 1, true},   {"2", 1, false},  {"3", 1, false},   {"0", 0, false}, {"", 0, false},
                        {"01", 0, false}, {" 1", 0, false}, {"1.0", 0, false}, {"4", 0, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    CLASS_DIESE_ACTION diese;
    CLASS_DIESE_KPL_ACTION kpl;
    QSignalSpy dieseSpy(&diese, &CLASS_ACTION::signal_DieseAction);
    QSignalSpy kplSpy(&kpl, &CLASS_ACTION::signal_DieseAction);
    // LaunchAction returns true for every text, whether it starts a report or not.
    EXPECT_TRUE(diese.LaunchAction("xDIESE", "", c.text, "0"));
    EXPECT_TRUE(kpl.LaunchAction("xDIESE_KPL", "", c.text, "0"));
    ASSERT_EQ(dieseSpy.count(), c.reports);
    ASSERT_EQ(kplSpy.count(), c.reports);
    if (c.reports > 0) {
      EXPECT_EQ(dieseSpy.at(0).at(0).toBool(), c.complete);
      EXPECT_EQ(kplSpy.at(0).at(0).toBool(), c.complete);
    }
  }
  CLASS_NO_ACTION none;
  CLASS_NO_CACHE_ACTION noCache;
  QSignalSpy noneSpy(&none, &CLASS_ACTION::signal_DieseAction);
  // Of the two other action kinds, only CLASS_NO_ACTION returns false. Neither raises
  // signal_DieseAction.
  EXPECT_FALSE(none.LaunchAction("V", "", "1", "0"));
  EXPECT_TRUE(noCache.LaunchAction("V", "", "1", "0"));
  EXPECT_EQ(noneSpy.count(), 0);
}

// Pacing: string variables whose single item counts exactly 100 characters (95 + 5).
class DiesePacing : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QByteArray const text(95, 'x');
    VarsDefinition definition;
    definition.type = "S200";
    definition.group = "G";
    // With the same definition and text for all 80 variables, each item weighs the same 100
    // characters, so the pause point is plain arithmetic.
    definition.flags = 0x8;
    definition.cmd = definition.resp = "V";
    definition.hooks = &VAR_EXT_InitStringDesc;
    for (int i = 0; i < 80; ++i) {
      definition.name = QStringLiteral("V%1").arg(i);
      variables.append(QSharedPointer<CLASS_VARS>(VarsMakeString(definition, 200, ' ', '~', text.constData())));
    }
    QObject::connect(&diese, &CLASS_DIESE::SIGNAL_SendDataToProtocols, &context,
                     [this](QString const&, std::vector<unsigned int> const&, QVariant const&) { ++items; });
    diese.SetPauseFunction(
        [this](unsigned long ms) { pauses.append(QStringLiteral("%1ms after %2").arg(ms).arg(items)); });
  }

  CLASS_DIESE diese;
  QObject context;
  QList<QSharedPointer<CLASS_VARS>> variables;
  int items = 0;
  QStringList pauses;
};

TEST_F(DiesePacing, PausesOnceMoreThan7500CharactersWereReportedAndCarriesTheRestOver)
{
  diese.LaunchDieseAction(true, &variables);
  // 75 items make 7500, which is not above the limit; the 76th is.
  EXPECT_EQ(pauses, QStringList{"2ms after 76"});
  // 400 characters are left over: the next report pauses 4 variables earlier.
  diese.LaunchDieseAction(true, &variables);
  // 400 + 72 × 100 = 7600 passes the limit at the 72nd item of the second report, which is 80 + 72
  // = 152 items overall.
  EXPECT_EQ(pauses, (QStringList{"2ms after 76", "2ms after 152"}));
}

TEST_F(DiesePacing, SlowComputerPausesLastSeconds)
{
  diese.SetSimulatorMustWorkForSlowPerformanceComputer(true);
  diese.LaunchDieseAction(true, &variables);
  // The pause comes at the same point; only its length grows from 2 ms to 2000 ms.
  EXPECT_EQ(pauses, QStringList{"2000ms after 76"});
}

TEST_F(DiesePacing, OneLargeVariablePausesOnceAfterItAndTheCounterWraps)
{
  // 6000 items of 11 characters each (value 0, five-digit index): 66000 characters wrap to
  // 464, so no pause follows; 1000 items (11000 characters) are followed by one.
  CLASS_VARS_DIM const wrapping("W", 10000, 15999, nullptr);
  // This gives 1000 entries, from 10000 to 10999, each with a five-digit index.
  CLASS_VARS_DIM const large("L", 10000, 10999, nullptr);
  CLASS_VARS_INDEX const wrappingIndex("WI", {&wrapping});
  CLASS_VARS_INDEX const largeIndex("LI", {&large});
  auto makeWord = [](CLASS_VARS_INDEX const* index) {
    return QSharedPointer<CLASS_VARS>(new CLASS_VARS_WORD(1, 1, "16", "G", "W", 0x8, QString(), 0, 10, quint16(0),
                                                          false, index, nullptr, "W", "W", 0, 0, "", nullptr, nullptr,
                                                          nullptr, nullptr, &VAR_EXT_InitWordDesc));
  };
  QList<QSharedPointer<CLASS_VARS>> wrapped{makeWord(&wrappingIndex)};
  diese.LaunchDieseAction(true, &wrapped);
  EXPECT_TRUE(pauses.isEmpty());
  QList<QSharedPointer<CLASS_VARS>> big{makeWord(&largeIndex)};
  diese.LaunchDieseAction(true, &big);
  // The item counter still holds the first report's 6000. The one pause comes after L's 1000
  // items, not at the item that passed 7500.
  EXPECT_EQ(pauses, QStringList{"2ms after 7000"});
}

TEST_F(DiesePacing, EmptyListOnlyEnds)
{
  QSignalSpy finished(&diese, &CLASS_DIESE::SIGNAL_DieseIsFinished);
  QList<QSharedPointer<CLASS_VARS>> none;
  // An empty list sends no items but still signals the end once.
  diese.LaunchDieseAction(true, &none);
  EXPECT_EQ(items, 0);
  EXPECT_EQ(finished.count(), 1);
}
} // namespace
