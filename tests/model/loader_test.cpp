// The description loader: the choice of a file's parser, the reading of a whole file,
// and the enumeration, dimension and index files.

#include "model_harness.h"
#include "support/trace_capture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
struct LoadedDevice : public ::testing::Test {
  void SetUp() override { ASSERT_TRUE(model.Load("loader_device")); }
  CLASS_ENUMS_CONTAINER* Enums() { return model.manager.GetEnumeratorsContainer(); }
  CLASS_DIMENSIONS_CONTAINER* Dims() { return model.manager.GetDimensionsContainer(); }
  CLASS_INDEXES_CONTAINER* Indexes() { return model.manager.GetIndexesContainer(); }

  TraceCapture traces;
  ModelHarness model;
};

TEST_F(LoadedDevice, EnumerationsPairKeysWithValuesOnlyWhenBothListsMatch)
{
  CLASS_VARS_ENUM const* colors = Enums()->FindEnumByName("COLORS");
  ASSERT_NE(colors, nullptr);
  // The first of two records with one name stays.
  EXPECT_EQ(colors->GetMin(), 0u);
  EXPECT_EQ(colors->GetMax(), 2u);
  EXPECT_EQ(colors->GetValueByKey("BLUE"), 2u);
  EXPECT_EQ(colors->GetValues().size(), 3);

  EXPECT_TRUE(Enums()->FindEnumByName("UNEVEN")->GetValues().isEmpty());
  CLASS_VARS_ENUM const* repeat = Enums()->FindEnumByName("REPEAT");
  EXPECT_EQ(repeat->GetValueByKey("A"), 3u);
  EXPECT_EQ(repeat->GetValueByKey("B"), 2u);
  CLASS_VARS_ENUM const* mixed = Enums()->FindEnumByName("MIXED");
  EXPECT_EQ(mixed->GetValueByKey("T"), 1u);
  EXPECT_EQ(mixed->GetValueByKey("N"), 2u);
  EXPECT_EQ(mixed->GetValueByKey("X"), 0u);
  EXPECT_EQ(mixed->GetValueByKey("F"), 0u);
  EXPECT_EQ(mixed->GetValues().size(), 4);
  CLASS_VARS_ENUM const* numbers = Enums()->FindEnumByName("NUMBERS");
  EXPECT_EQ(numbers->GetMin(), 3u);
  EXPECT_EQ(numbers->GetMax(), 9u);
  // The element that is no object gives an enumeration with the empty name.
  EXPECT_NE(Enums()->FindEnumByName(""), nullptr);
  EXPECT_EQ(Enums()->GetEnumsContainer()->size(), 7);
}

TEST_F(LoadedDevice, DimensionsReadEachLimitOnItsOwnAndTakeEnumeratedMaxima)
{
  struct Range {
    char const* name;
    unsigned int min, max;
    bool hasEnum;
  };
  Range const ranges[] = {
      {"TEXTS", 1, 8, false},           {"NUMBERS", 1, 8, false},
      {"TEXT_AND_NUMBER", 2, 8, false}, {"ZERO_THEN_NUMBER", 0, 5, false},
      {"BY_KEY", 0, 16, true},          {"BY_MISSING_KEY", 0, 0, true},
      {"NULL_ENUM", 1, 4, false},       {"UNKNOWN_ENUM", 2, 3, false},
      {"BIG", 0, 65535, false},         {"WHOLE_RANGE", 0, 4294967295u, false},
      {"NEGATIVE", 0, 0, false},
  };
  for (Range const& r : ranges) {
    SCOPED_TRACE(r.name);
    CLASS_VARS_DIM const* dim = Dims()->FindDimByName(r.name);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->GetMinValue(), r.min);
    EXPECT_EQ(dim->GetMaxValue(), r.max);
    EXPECT_EQ(dim->GetEnum() != nullptr, r.hasEnum);
  }
  EXPECT_EQ(Dims()->FindDimByName("BY_KEY")->GetEnum(), Enums()->FindEnumByName("STILLS"));
  EXPECT_EQ(Dims()->FindDimByName("REVERSED"), nullptr);
  EXPECT_TRUE(traces.hasError("Dimension REVERSED refused: its maximum 1 is below its minimum 5"));
}

TEST_F(LoadedDevice, IndexesNeedEveryDimensionAndACountThatFits)
{
  CLASS_VARS_INDEX const* pair = Indexes()->FindIndexByName("PAIR");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetNumberOfDimensions(), 2);
  EXPECT_EQ(pair->GetNumberOfItems(), 64u);
  EXPECT_EQ(pair->GetDim(0), Dims()->FindDimByName("TEXTS"));

  CLASS_VARS_INDEX const* none = Indexes()->FindIndexByName("NO_DIMENSION");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetNumberOfDimensions(), 0);
  EXPECT_EQ(none->GetNumberOfItems(), 1u);

  EXPECT_EQ(Indexes()->FindIndexByName("GHOST"), nullptr);
  EXPECT_TRUE(traces.hasError("Index GHOST refused: it names the unknown dimension NOPE"));
  EXPECT_EQ(Indexes()->FindIndexByName("TOO_MANY_ITEMS"), nullptr);
  EXPECT_TRUE(traces.hasError("Index TOO_MANY_ITEMS refused"));
  EXPECT_EQ(Indexes()->FindIndexByName("WHOLE"), nullptr);
  EXPECT_TRUE(traces.hasError("Index WHOLE refused"));
  ASSERT_NE(Indexes()->FindIndexByName("OVER_BUDGET"), nullptr);
  EXPECT_EQ(Indexes()->GetIndexesContainer()->size(), 3);
}

TEST_F(LoadedDevice, VariablesOfARefusedIndexHaveOneValueAndOversizedOnesAreLeftOut)
{
  CLASS_VARS* ghostly = model.Var("GHOSTLY");
  ASSERT_NE(ghostly, nullptr);
  EXPECT_EQ(ghostly->GetIndex(), nullptr);
  EXPECT_EQ(ghostly->GetItemCount(), 1u);

  EXPECT_EQ(model.Var("HUGE"), nullptr);
  EXPECT_TRUE(traces.hasError("HUGE refused: its 33554432 items would take the model beyond 262144 items"));
  ASSERT_NE(model.Var("PAIRED"), nullptr);
  EXPECT_EQ(model.Var("PAIRED")->GetItemCount(), 64u);
}

// The two limits that bound the model and its complete '#' report. FULL reaches both
// exactly: 262144 words whose report counts 5 + 5 + 6 (index digits) characters each.
TEST(Loader, AModelAtTheItemLimitRefusesTheNextVariable)
{
  ModelHarness model;
  TraceCapture traces;
  ASSERT_TRUE(model.Load("report_limit_items"));
  ASSERT_NE(model.Var("FULL"), nullptr);
  EXPECT_EQ(model.Var("FULL")->GetItemCount(), 262144u);
  EXPECT_EQ(model.Var("EXTRA"), nullptr);
  EXPECT_TRUE(traces.hasError("EXTRA refused: its 1 items would take the model beyond 262144 items"));
}

TEST(Loader, AModelAtTheReportCharacterLimitRefusesTheNextVariable)
{
  ModelHarness model;
  TraceCapture traces;
  ASSERT_TRUE(model.Load("report_limit_characters"));
  // 15828 texts of up to 255 characters with a five-digit index: 265 characters an item,
  // 116 characters too many.
  EXPECT_EQ(model.Var("LONG_TEXTS"), nullptr);
  EXPECT_TRUE(traces.hasError(
      "LONG_TEXTS refused: a report of its items could count 4194420 characters, taking the model beyond 4194304"));
  // What a refused variable would have weighed is not counted: 15827 x 265 + 10 fits.
  ASSERT_NE(model.Var("TEXTS"), nullptr);
  ASSERT_NE(model.Var("TAIL"), nullptr);
  EXPECT_EQ(model.Var("OVER"), nullptr);
  EXPECT_TRUE(traces.hasError(
      "OVER refused: a report of its items could count 200 characters, taking the model beyond 4194304"));
}

// What each item of a variable weighs in a '#' report, kind by kind: TEXTS leaves 149
// characters, so that every heavier variable is refused with its weight in the trace,
// and the light ones after it fill the rest exactly.
TEST(Loader, EachKindWeighsItsLongestValueAndItsIndexDigitsInAReport)
{
  ModelHarness model;
  TraceCapture traces;
  ASSERT_TRUE(model.Load("report_weights"));
  ASSERT_NE(model.Var("TEXTS"), nullptr);
  struct Refused {
    char const* name;
    int characters;
  };
  Refused const refused[] = {
      {"BITS", 20 * (5 + 3 + 2)},
      {"BYTES", 20 * (5 + 3 + 2)},
      {"WORDS", 20 * (5 + 5 + 2)},
      {"DWORDS", 20 * (5 + 10 + 2)},
      // A text counts its size, or its default when that is longer.
      {"SHORT_DEFAULT", 20 * (5 + 40 + 2)},
      {"LONG_DEFAULT", 20 * (5 + 10 + 2)},
      // Every dimension's largest entry counts its digits.
      {"GRID_WORDS", 20 * 100 * (5 + 5 + 2 + 3)},
      // An enumerated dimension runs from 0 to its key's value.
      {"LEVEL_WORDS", 1235 * (5 + 5 + 4)},
      {"BEYOND", 5 + 3},
  };
  for (Refused const& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(model.Var(r.name), nullptr);
    EXPECT_TRUE(traces.hasError(QStringLiteral("%1 refused: a report of its items could count %2 characters, taking "
                                               "the model beyond 4194304")
                                    .arg(QLatin1String(r.name))
                                    .arg(r.characters)));
  }
  // 15 + 8 + 15 + (5 + 106) reach the limit exactly.
  for (char const* name : {"UNKNOWN_INDEX", "PLAIN_BYTE", "PLAIN_DWORD", "TO_THE_LIMIT"})
    EXPECT_NE(model.Var(name), nullptr) << name;
  EXPECT_EQ(traces.errors().filter(" refused: ").size(), 9);
}

TEST(Loader, ParserIsChosenByTheFilesOwnName)
{
  ModelHarness model;
  TraceCapture traces;
  QString const unknown = FixtureFile("faulty", "generic_enum.json");
  EXPECT_TRUE(model.loader.InitXMLReader(
      {unknown, FixtureFile("DIMENSIONS", "GENERIC_VAR.json"), FixtureFile("faulty", "ENUM_AND_VAR.json")}, {},
      QString()));
  // Lower case is not recognised; the next files are read all the same.
  EXPECT_EQ(traces.errors().size(), 1);
  EXPECT_TRUE(traces.hasError("External Variables XML file (" + unknown + ") doesn't recognize !"));
  // A folder called DIMENSIONS does not make the variables file a dimensions file.
  EXPECT_NE(model.Var("INSIDE"), nullptr);
  EXPECT_TRUE(model.manager.GetDimensionsContainer()->GetDimensionsContainer()->isEmpty());
  // A name with two words is read by the first in the order ENUM, DIM, INDEX, VAR.
  EXPECT_NE(model.manager.GetEnumeratorsContainer()->FindEnumByName("BOTH_WORDS"), nullptr);
}

TEST(Loader, EmptyListLoadsNothing)
{
  ModelHarness model;
  EXPECT_TRUE(model.loader.InitXMLReader({}, {}, QString()));
  EXPECT_TRUE(model.manager.GetVariablesContainer()->GetVariables()->isEmpty());
}

TEST(Loader, UnreadableFileStopsTheLoadAndKeepsWhatCameBefore)
{
  ModelHarness model;
  TraceCapture traces;
  QStringList files = DeviceFiles("command_device");
  QString const missing = FixtureFile("command_device", "MISSING_DIM.json");
  files[1] = missing;

  EXPECT_FALSE(model.loader.InitXMLReader(files, {}, QString()));

  EXPECT_TRUE(traces.hasError("Error: Failed to open file '" + missing + "'"));
  EXPECT_TRUE(traces.errors().first().contains("ParseDimJsonFile"));
  EXPECT_NE(model.manager.GetEnumeratorsContainer()->FindEnumByName("ONOFF"), nullptr);
  EXPECT_TRUE(model.manager.GetIndexesContainer()->GetIndexesContainer()->isEmpty());
  EXPECT_TRUE(model.manager.GetVariablesContainer()->GetVariables()->isEmpty());
}

TEST(Loader, ContentRules)
{
  struct ContentCase {
    char const* file;
    bool ok;
    QString trace;
  };
  ContentCase const cases[] = {
      {"EMPTY_ENUM.json", false, "Error: File content '" + FixtureFile("faulty", "EMPTY_ENUM.json") + "' is empty."},
      {"BLANK_ENUM.json", true, ""},
      {"NOT_JSON_VAR.json", true, ""},
      {"ARRAY_ROOT_DIM.json", true, ""},
  };
  for (ContentCase const& c : cases) {
    SCOPED_TRACE(c.file);
    ModelHarness model;
    TraceCapture traces;
    EXPECT_EQ(model.loader.InitXMLReader({FixtureFile("faulty", c.file)}, {}, QString()), c.ok);
    if (c.trace.isEmpty())
      EXPECT_TRUE(traces.errors().isEmpty());
    else
      EXPECT_TRUE(traces.hasError(c.trace));
    EXPECT_TRUE(model.manager.GetEnumeratorsContainer()->GetEnumsContainer()->isEmpty());
    EXPECT_TRUE(model.manager.GetVariablesContainer()->GetVariables()->isEmpty());
  }
}

TEST(Loader, OversizedFileIsRefusedUnread)
{
  QTemporaryDir folder;
  QString const path = folder.filePath("GENERIC_VAR.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(65ll * 1024 * 1024));
  file.close();
  ModelHarness model;
  TraceCapture traces;
  EXPECT_FALSE(model.loader.InitXMLReader({path}, {}, QString()));
  EXPECT_TRUE(traces.hasError("Error: File '" + path + "' is too large (68157440 bytes, at most 67108864)"));
}

TEST(Loader, SecondLoadWithoutClearingKeepsTheFirstCatalogueEntries)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  ASSERT_TRUE(model.Load("command_device"));
  EXPECT_EQ(model.manager.GetEnumeratorsContainer()->GetEnumsContainer()->size(), 1);
  EXPECT_EQ(model.manager.GetIndexesContainer()->GetIndexesContainer()->size(), 1);
  EXPECT_EQ(model.manager.GetVariablesContainer()->GetVariables()->size(), 22);
}

TEST(Loader, EnumerationValueAsCharacter)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("loader_device"));
  EXPECT_EQ(model.loader.ReturnValueFromEnumValue("STILLS", "LAST"), QString(QChar(16)));
  EXPECT_EQ(model.loader.ReturnValueFromEnumValue("STILLS", "NOPE"), QString(QChar(0)));
  EXPECT_EQ(model.loader.ReturnValueFromEnumValue("NOPE", "LAST"), "LAST");
}
} // namespace
