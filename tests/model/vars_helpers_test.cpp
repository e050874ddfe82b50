// Classification of source lists, the public-communication switch, the property tests and
// the index text of trace lines.

#include "model/vars_helpers.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_kinds.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Test = bool (*)(T_VAR_EVT_SRC const&);

// Pairs each classifier with a name, so a failing expectation says which one disagreed.
struct NamedTest {
  char const* name;
  Test test;
};

NamedTest const allTests[] = {
    {"Init", VarsHelpers_IsInitSrc},
    {"Bridge", VarsHelpers_IsBridgeSrc},
    {"Mem", VarsHelpers_IsMemSrc},
    {"Extern", VarsHelpers_IsExternSrc},
    {"Debug", VarsHelpers_IsDebugSrc},
    {"InternalDiese", VarsHelpers_IsInternalDieseSrc},
    {"ExternalDiese", VarsHelpers_IsExternalDieseSrc},
    {"InternalCom", VarsHelpers_IsInternalComSrc},
    {"Ignore", VarsHelpers_IsIgnoreSrc},
    {"Factory", VarsHelpers_IsFactorySrc},
    {"KPL", VarsHelpers_IsKPLSrc},
    {"Quillmar", VarsHelpers_SourceIsQuillmar},
};

struct SourceCase {
  QStringList src;
  QStringList trueTests;
};

TEST(SourceTests, EachListIsClassifiedByItsFirstElementOnly)
{
  // Each case lists exactly the classifiers expected to be true; every other one must be false.
  // Matching is case-sensitive, so "extern" matches none. FAV and KPL count as Extern.
  // "CAN_QUILLMAR" adds Quillmar only as a second element. A first element such as "RESET" hides a
  // later "EXTERN".
  std::vector<SourceCase> const cases = {
      {{"INIT"}, {"Init"}},
      {{"INIT", "CAN_QUILLMAR"}, {"Init", "Quillmar"}},
      {{"INTERNAL"}, {"Bridge"}},
      {{"MEM"}, {"Mem"}},
      {{"EXTERN"}, {"Extern"}},
      {{"extern"}, {}},
      {{"FAV"}, {"Extern"}},
      {{"KPL"}, {"Extern", "KPL"}},
      {{"EXTERN", "CAN_QUILLMAR"}, {"Extern", "Quillmar"}},
      {{"CAN_QUILLMAR"}, {}},
      {{"DEBUG"}, {"Debug"}},
      {{"DIESE INTERN"}, {"InternalDiese"}},
      {{"DIESE EXTERN"}, {"ExternalDiese"}},
      {{"COM INTERN"}, {"InternalCom"}},
      {{"IGNORE"}, {"Ignore"}},
      {{"FACTORY"}, {"Factory"}},
      {{"REQUEST INTERN"}, {}},
      {{"RESET"}, {}},
      {{"RESET", "OTHER", "EXTERN"}, {}},
  };
  for (SourceCase const& c : cases) {
    SCOPED_TRACE(c.src.join('|').toStdString());
    for (NamedTest const& t : allTests)
      EXPECT_EQ(t.test(c.src), c.trueTests.contains(t.name)) << t.name;
  }
}

TEST(SourceTests, PublicCommunicationIsOffUntilSwitchedOn)
{
  // The switch is global, so this start state depends on earlier tests turning it back off.
  EXPECT_FALSE(VarsHelpers_PublicCommIsEnable());
  VarsHelpers_EnablePublicComm(true);
  EXPECT_TRUE(VarsHelpers_PublicCommIsEnable());
  VarsHelpers_EnablePublicComm(false);
  EXPECT_FALSE(VarsHelpers_PublicCommIsEnable());
}

TEST(PropertyTests, FlagBitsAndMemoryInformation)
{
  VarsDefinition definition;
  definition.type = "8";
  definition.group = "G";
  definition.name = "V";
  // A byte variable with range 0..10 and no memory information. The test expects these flags to
  // make it public and protected, but not an LCD variable.
  definition.flags = 0x40200;
  definition.hasCache = false;
  definition.cmd = definition.resp = "V";
  definition.exportCategory = "NONE";
  VarsKind const* const byte = VarsKindByTypeWord("Byte");
  std::unique_ptr<CLASS_VARS> const owned(byte->makeNumeric(definition, 0, 10, 0));
  CLASS_VARS& var = *owned;
  EXPECT_TRUE(VarsHelpers_IsPublic(&var));
  EXPECT_TRUE(VarsHelpers_IsProtected(&var));
  EXPECT_FALSE(VarsHelpers_HasToUpdateLCD(&var));
  EXPECT_FALSE(VarsHelpers_IsMemorised(&var));

  definition.flags = 0x20000;
  definition.exportCategory = "PC";
  std::unique_ptr<CLASS_VARS> const ownedLcd(byte->makeNumeric(definition, 0, 10, 0));
  CLASS_VARS& lcd = *ownedLcd;
  EXPECT_TRUE(VarsHelpers_HasToUpdateLCD(&lcd));
  EXPECT_FALSE(VarsHelpers_IsPublic(&lcd));
  // The export category does not make a variable memorised.
  EXPECT_FALSE(VarsHelpers_IsMemorised(&lcd));
}

TEST(IndexText, NamesOnePositionInEachDimensionsOwnRange)
{
  CLASS_VARS_DIM const first("A", 0, 3, nullptr);
  CLASS_VARS_DIM const second("B", 1, 2, nullptr);
  CLASS_VARS_DIM const eight("C", 1, 8, nullptr);
  CLASS_VARS_INDEX const two("AB", {&first, &second});
  CLASS_VARS_INDEX const one("C", {&eight});
  CLASS_VARS_INDEX const none("N", {});

  // A null index gives "0" whatever the linear index.
  EXPECT_EQ(VarsHelpers_GetIndexForLog(nullptr, 17), "0");
  // A has 4 positions (0..3) and B has 2 (1..2), with B varying fastest. 5 = 2*2 + 1, so A is 0+2
  // and B is 1+1, giving "2,2". Linear 0 gives the two lower bounds, "0,1".
  EXPECT_EQ(VarsHelpers_GetIndexForLog(&two, 5), "2,2");
  EXPECT_EQ(VarsHelpers_GetIndexForLog(&two, 0), "0,1");
  EXPECT_EQ(VarsHelpers_GetIndexForLog(&one, 0), "1");
  // An index with no dimensions gives an empty text.
  EXPECT_EQ(VarsHelpers_GetIndexForLog(&none, 0), "");
}
} // namespace
