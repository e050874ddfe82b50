// The variables description file: kinds, flags, limits, enumerations, export categories,
// actions, groups, script requests and protocol name announcements.

#include "model_harness.h"
#include "support/trace_capture.h"
#include "vars/vars_kinds.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// One payload of the loader's name, command and response announcement.
struct Announcement {
  QString name, cmd, res;
  bool kpl;
};

// One script-creation request, plus whether the variable already had a stored action and was
// already in the container when the request was emitted.
struct ScriptRequest {
  QString path;
  CLASS_VARS const* variable;
  QString typedefFolder;
  bool actionStoredYet;
  bool inContainerYet;
};

class VariablesFile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The connections are made before Load, so everything the loader emits while parsing is
    // recorded.
    QObject::connect(&model.loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_InsertNameCommandResponseConnection,
                     &context, [this](QString const& name, QString const& cmd, QString const& res, bool const& kpl) {
                       announcements.push_back({name, cmd, res, kpl});
                     });
    QObject::connect(&model.loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation,
                     &context, [this](QString const& path, CLASS_VARS const* variable, QString const& folder) {
                       // These checks run at emission time and capture how far loading has got
                       // when the request fires.
                       bool const stored = model.manager.GetActionVariablesAssociationContainer()->contains(variable);
                       bool inContainer = false;
                       for (auto const& v : *model.manager.GetVariablesContainer()->GetVariables())
                         inContainer = inContainer || v.data() == variable;
                       requests.push_back({path, variable, folder, stored, inContainer});
                     });
    QMap<QString, QString> const scripts{{"DIESE", "/scripts/diese.lua"}, {"SCRIPTED", "/scripts/scripted.lua"}};
    // The map gives script paths to DIESE and SCRIPTED only.
    ASSERT_TRUE(model.Load("variables_file", scripts));
  }

  template <class A> bool ActionIs(QString const& name)
  {
    // Checks the dynamic type of the action stored for the named variable.
    return dynamic_cast<A*>(model.manager.GetActionVariablesAssociationContainer()->value(model.Var(name)).data()) !=
           nullptr;
  }

  // traces is declared before model, so it is constructed first and sees every loading trace.
  // context is declared after model, so its connections end before model is destroyed.
  TraceCapture traces;
  ModelHarness model;
  QObject context;
  std::vector<Announcement> announcements;
  std::vector<ScriptRequest> requests;
};

TEST_F(VariablesFile, RecordsBecomeTypedVariablesWithTheirDescription)
{
  struct Expected {
    char const* name;
    char const* itemType;
    unsigned short id;
    unsigned int flags;
    unsigned int itemCount;
    QVariant min, max, def;
    unsigned short itemSize;
    char const* exportCategory;
  };
  // The id is checked as both the variable id and the communication id. For example, FULL is a
  // four-item byte array with range 1..44 and default 4. For strings, min and max are characters
  // and the item size varies: 0 for S_ALONE, 32 for S32, 44 for S300.
  Expected const expected[] = {
      {"FULL", "Byte", 4464, 0x6F, 4, 1, 44, 4, 1, "PC"},
      {"BARE", "Byte", 2, 0x60, 1, 0, 1, 0, 1, ""},
      {"LOWER_ACCESS", "Word", 3, 0x70, 1, 10, 20, 12, 2, "NONE"},
      {"MODE", "DWord", 4, 0x7C, 1, 0u, 3u, 2u, 4, "PRESET"},
      // A number where a key is expected reads as the empty key, a key the enumeration
      // lacks as 0: neither is traced.
      {"MODE_NUMBERS", "DWord", 5, 0x60, 1, 0u, 3u, 0u, 4, ""},
      {"MODE_UNKNOWN_ENUM", "Word", 6, 0x60, 1, 1, 9, 5, 2, ""},
      {"S_ALONE", "String", 7, 0x60, 1, QChar(' '), QChar('~'), "", 0, ""},
      {"S32", "String", 8, 0x60, 1, QChar(' '), QChar(0xFFFF), "00", 32, ""},
      {"S_AFTER", "String", 9, 0x60, 1, QChar(' '), QChar('~'), "", 0, ""},
      {"S300", "String", 10, 0x60, 1, QChar('A'), QChar('Z'), "AB", 44, ""},
      {"xDIESE_KPL", "Byte", 16, 0x7E, 1, 0, 3, 0, 1, ""},
  };
  for (Expected const& e : expected) {
    SCOPED_TRACE(e.name);
    CLASS_VARS* var = model.Var(e.name);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->GetItemType(), e.itemType);
    EXPECT_EQ(var->GetVarID(), e.id);
    EXPECT_EQ(var->GetCommID(), e.id);
    EXPECT_EQ(var->GetFlags(), e.flags);
    EXPECT_EQ(var->GetItemCount(), e.itemCount);
    EXPECT_EQ(var->GetMinValue(), e.min);
    EXPECT_EQ(var->GetMaxValue(), e.max);
    // Defaults are compared as text, so numeric and string defaults share one column.
    EXPECT_EQ(var->LinearGetDefaultValue(0).toString(), e.def.toString());
    EXPECT_EQ(var->GetItemSize(), e.itemSize);
    EXPECT_EQ(var->GetExportCategory(), e.exportCategory);
    EXPECT_EQ(var->GetMemInfo(), nullptr);
    EXPECT_TRUE(var->HasADefaultValue());
  }
  CLASS_VARS* full = model.Var("FULL");
  EXPECT_EQ(full->GetVarGroup(), "MAIN");
  EXPECT_EQ(full->GetCmdStr(), "FUL");
  EXPECT_EQ(full->GetRespStr(), "FUR");
  EXPECT_EQ(full->GetVarRevision(), 44);
  EXPECT_EQ(full->GetVerVar(), 7);
  EXPECT_TRUE(full->HasCache());
  EXPECT_EQ(full->GetIndex(), model.manager.GetIndexesContainer()->FindIndexByName("BY_OUTPUT"));
  EXPECT_EQ(model.Var("LOWER_ACCESS")->GetIndex(), nullptr);
  EXPECT_EQ(model.Var("S_AFTER")->GetVarType(), "16S");
  for (QString const& error : traces.errors())
    EXPECT_FALSE(error.contains("MODE")) << error.toStdString();
}

TEST_F(VariablesFile, UnknownKindsAreDroppedWithATraceAndLoadingGoesOn)
{
  QStringList unknown;
  for (QString const& error : traces.errors())
    if (error.endsWith(" is of unknown type."))
      unknown.append(error);
  // Four unknown-kind records are dropped and traced in file order. The last one has an empty
  // name, hence the double space before "is".
  ASSERT_EQ(unknown.size(), 4);
  EXPECT_TRUE(unknown.at(0).contains(" ParseVariablesJsonFile() Line "));
  EXPECT_TRUE(unknown.at(0).endsWith(" LOWER_KIND is of unknown type."));
  EXPECT_TRUE(unknown.at(1).endsWith(" NUMBER_KIND is of unknown type."));
  EXPECT_TRUE(unknown.at(2).endsWith(" NO_DATA is of unknown type."));
  EXPECT_TRUE(unknown.at(3).endsWith("  is of unknown type."));
  EXPECT_EQ(model.Var("LOWER_KIND"), nullptr);
  // 16 variables remain after the drops.
  EXPECT_EQ(model.manager.GetVariablesContainer()->GetVariables()->size(), 16);
}

TEST_F(VariablesFile, SecondRecordOfANameIsLoadedWithAWarningAndLookupsKeepTheFirst)
{
  EXPECT_TRUE(traces.hasError(
      "Variable BARE is described more than once; the first record is used, with the last record's protocol keywords"));
  QList<QSharedPointer<CLASS_VARS>> const& variables = *model.manager.GetVariablesContainer()->GetVariables();
  EXPECT_EQ(variables.last()->GetVarName(), "BARE");
  EXPECT_EQ(variables.last()->GetVarGroup(), "SECOND");
  // Both BARE records are in the list, with the second one last and in group SECOND. Lookup by
  // name still returns the first record, at position 1.
  EXPECT_EQ(model.Var("BARE"), variables.at(1).data());
  EXPECT_EQ(model.manager.GetVariablesGroups()->values("SECOND").size(), 1);
}

TEST_F(VariablesFile, ActionsFollowScriptsThenRequestNamesThenCache)
{
  EXPECT_TRUE(ActionIs<CLASS_NO_ACTION>("DIESE"));
  EXPECT_TRUE(ActionIs<CLASS_NO_ACTION>("SCRIPTED"));
  EXPECT_TRUE(ActionIs<CLASS_DIESE_ACTION>("xDIESE"));
  EXPECT_TRUE(ActionIs<CLASS_DIESE_KPL_ACTION>("xDIESE_KPL"));
  EXPECT_TRUE(ActionIs<CLASS_NO_ACTION>("diese"));
  EXPECT_TRUE(ActionIs<CLASS_NO_ACTION>("FULL"));
  EXPECT_TRUE(ActionIs<CLASS_NO_CACHE_ACTION>("BARE"));
  // Scripted variables and lower-case "diese" get no action, the two x-prefixed ones get '#'
  // actions, and BARE gets the no-cache action. Every one of the 16 variables has exactly one
  // entry.
  EXPECT_EQ(model.manager.GetActionVariablesAssociationContainer()->size(), 16);

  // Only the '#' actions are wired to the report.
  QSignalSpy reports(model.manager.GetVariablesContainer()->GetDieseClass(), &CLASS_DIESE::SIGNAL_DieseIsFinished);
  auto launch = [this](QString const& name) {
    model.manager.GetActionVariablesAssociationContainer()->value(model.Var(name))->LaunchAction(name, "", "1", "0");
  };
  launch("DIESE");
  launch("diese");
  EXPECT_EQ(reports.count(), 0);
  launch("xDIESE");
  launch("xDIESE_KPL");
  // Only the two '#' launches emit SIGNAL_DieseIsFinished, once each.
  EXPECT_EQ(reports.count(), 2);
  // The reports these launches queued are delivered before the fixture is torn down.
  model.DeliverQueued();
}

TEST_F(VariablesFile, ScriptRequestsComeBeforeTheActionIsStored)
{
  // Each request fires after its variable is in the container but before its action is stored, and
  // it carries the "typedefs" folder that Load passed.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/scripts/diese.lua");
  EXPECT_EQ(requests[0].variable, model.Var("DIESE"));
  EXPECT_EQ(requests[0].typedefFolder, "typedefs");
  EXPECT_FALSE(requests[0].actionStoredYet);
  EXPECT_TRUE(requests[0].inContainerYet);
  EXPECT_EQ(requests[1].path, "/scripts/scripted.lua");
  EXPECT_EQ(requests[1].variable, model.Var("SCRIPTED"));
}

TEST_F(VariablesFile, EveryVariableIsAnnouncedInFileOrderAndFiledUnderItsGroup)
{
  // 16 announcements match the 16 variables, both BARE records included. FULL and xDIESE_KPL are
  // the ones announced with kpl true.
  ASSERT_EQ(announcements.size(), 16u);
  EXPECT_EQ(announcements[0].name, "FULL");
  EXPECT_EQ(announcements[0].cmd, "FUL");
  EXPECT_EQ(announcements[0].res, "FUR");
  EXPECT_TRUE(announcements[0].kpl);
  EXPECT_EQ(announcements[1].name, "BARE");
  EXPECT_FALSE(announcements[1].kpl);
  EXPECT_EQ(announcements[12].name, "xDIESE_KPL");
  EXPECT_TRUE(announcements[12].kpl);
  EXPECT_EQ(announcements[15].name, "BARE");

  QList<CLASS_VARS*> const main = model.manager.GetVariablesGroups()->values("MAIN");
  ASSERT_EQ(main.size(), 3);
  // Newest first.
  EXPECT_EQ(main.at(0), model.Var("SCRIPTED"));
  EXPECT_EQ(main.at(2), model.Var("FULL"));
}

TEST_F(VariablesFile, ChangesOfLoadedVariablesReachTheDifferingList)
{
  // Writing 2 at linear index 3 of FULL, whose default is 4, makes FULL the only variable that
  // differs from its default.
  model.Var("FULL")->LinearSet(SRC_INIT_REF, 2, 3, QString());
  EXPECT_EQ(*model.manager.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue(),
            QList<CLASS_VARS*>{model.Var("FULL")});
}
} // namespace
