// Commands by name against a small device: error codes, answers, error texts, traces,
// and the order of action, script request, sequencer notice and answer.

#include "model_harness.h"
#include "support/trace_capture.h"
#include "vars/var_sources.h"

#include <gtest/gtest.h>

namespace
{
// Source lists passed as the origin of a command: a client's and an internal one.
QStringList const EXT = SRC_EXTERN_REF;
QStringList const INT = SRC_INTERNAL_REF;

// One command given to CommandManager, together with everything it is expected to produce.
struct CommandCase {
  char const* label;
  QString name;
  QStringList indexes;
  // True makes the command a read; reads in the table pass R as their value.
  bool isRead;
  QVariant value;
  QStringList src;
  // Passed as the last argument of CommandManager; the cases show it lets LOCKED be written and
  // keeps a client's same value from being filtered.
  bool asInit;
  // Return code: the cases pair 0 with an answer, 1 with E10, 2 with E11, 3 with E12 and 4 with
  // E13.
  int code;
  // Entries expected in model.log in order: action, script request, run, sequencer notice, then
  // the answer or error.
  QStringList events;
  // Endings of every error trace, in order.
  QStringList traces;
  // Stored value afterwards (variable, linear index, value text); skipped when empty.
  QString checkVar;
  // Linear position read back by Stored; GRID [3,2] is position 7.
  unsigned int checkLinear;
  QString checkValue;
};

// The value a protocol read carries; read traces show it as their value.
QString const R = QStringLiteral("-1");

// Traces of a command on a variable, as "Variable: <name> - Index: <indexes>".
QString ReadTrace(QString const& code, QString const& target, QString const& value = R)
{
  // Only the end of a trace is built, because traces are compared with endsWith and their start is
  // not checked.
  return "Error " + code + " during read command traitment with parameters: " + target + " - Value: " + value + " - ";
}
QString WriteTrace(QString const& code, QString const& target, QString const& value)
{
  // The written value is named as given, so a write of 9 ends with "Value: 9 - ".
  return "Error " + code + " during write command traitment with parameters: " + target + " - Value: " + value + " - ";
}

// clang-format off
std::vector<CommandCase> const commandCases = {
    // Unknown names: only the error text.
    {"read_unknown", "NOPE", {}, true, R, EXT, false, 1, {"error E10"}, {}, "", 0, ""},
    {"write_unknown", "NOPE", {}, false, "5", EXT, false, 1, {"error E10"}, {}, "", 0, ""},
    {"lower_case_name_unknown", "vol", {}, true, R, EXT, false, 1, {"error E10"}, {}, "", 0, ""},
    // Reads and indexes.
    {"read_plain", "VOL", {}, true, R, EXT, false, 0, {"answer VOL [] 15"}, {}, "", 0, ""},
    {"read_plain_with_index", "VOL", {"0"}, true, R, EXT, false, 3, {"error E12"},
     {ReadTrace("E12", "Variable: VOL - Index: 0")}, "", 0, ""},
    {"read_indexed", "GRID", {"3", "2"}, true, R, EXT, false, 0, {"answer GRID [3,2] 0"}, {}, "", 0, ""},
    {"read_index_outside", "GRID", {"4", "1"}, true, R, EXT, false, 2, {"error E11"},
     {"Index error for GRID", ReadTrace("E11", "Variable: GRID - Index: 4,1")}, "", 0, ""},
    {"read_below_dimension", "GRID", {"0", "0"}, true, R, EXT, false, 2, {"error E11"},
     {"Index error for GRID", ReadTrace("E11", "Variable: GRID - Index: 0,0")}, "", 0, ""},
    {"read_index_count", "GRID", {"0"}, true, R, EXT, false, 3, {"error E12"},
     {ReadTrace("E12", "Variable: GRID - Index: 0")}, "", 0, ""},
    {"read_index_not_a_number_is_0", "GRID", {"x", "1"}, true, R, EXT, false, 0, {"answer GRID [0,1] 0"}, {}, "",
     0, ""},
    // A read that is no protocol read does not name its value.
    {"read_error_without_minus_one", "VOL", {"1"}, true, "7", EXT, false, 3, {"error E12"},
     {"Error E12 during read command traitment with parameters: Variable: VOL - Index: 1 - "}, "", 0, ""},
    // The answer is read as "INIT", which needs the internal read flag even for a client.
    {"read_refused_by_hook", "HIDDEN", {}, true, R, EXT, false, 0, {"answer HIDDEN [] 65535"},
     {"Read access not allowed on HIDDEN by INIT"}, "", 0, ""},
    // Value limits: everything runs, then the error.
    {"write_below_min", "VOL", {}, false, "9", EXT, false, 4,
     {"action VOL||9|9", "request LuaRequest VOL|9|", "run", "notice |VOL|15|", "error E13"},
     {WriteTrace("E13", "Variable: VOL - Index: ", "9")}, "VOL", 0, "15"},
    {"write_above_max", "VOL", {}, false, "21", EXT, false, 4,
     {"action VOL||21|21", "request LuaRequest VOL|21|", "run", "notice |VOL|15|", "error E13"},
     {WriteTrace("E13", "Variable: VOL - Index: ", "21")}, "VOL", 0, "15"},
    {"write_hexadecimal", "VOL", {}, false, "0x10", EXT, false, 4,
     {"action VOL||0x10|0x10", "request LuaRequest VOL|0x10|", "run", "notice |VOL|15|", "error E13"},
     {WriteTrace("E13", "Variable: VOL - Index: ", "0x10")}, "VOL", 0, "15"},
    {"write_fraction", "VOL", {}, false, "15.5", EXT, false, 4,
     {"action VOL||15.5|15.5", "request LuaRequest VOL|15.5|", "run", "notice |VOL|15|", "error E13"},
     {WriteTrace("E13", "Variable: VOL - Index: ", "15.5")}, "VOL", 0, "15"},
    // A word where a number is expected never becomes 0, even when the range holds 0.
    {"write_word_into_number", "LEVEL", {}, false, "abc", EXT, false, 4,
     {"action LEVEL||abc|abc", "request LuaRequest LEVEL|abc|", "run", "notice |LEVEL|40|", "error E13"},
     {WriteTrace("E13", "Variable: LEVEL - Index: ", "abc")}, "LEVEL", 0, "40"},
    {"write_empty_into_number", "LEVEL", {}, false, "", EXT, false, 4,
     {"action LEVEL|||", "request LuaRequest LEVEL||", "run", "notice |LEVEL|40|", "error E13"},
     {WriteTrace("E13", "Variable: LEVEL - Index: ", "")}, "LEVEL", 0, "40"},
    {"write_negative_into_number", "LEVEL", {}, false, "-1", EXT, false, 4,
     {"action LEVEL||-1|-1", "request LuaRequest LEVEL|-1|", "run", "notice |LEVEL|40|", "error E13"},
     {WriteTrace("E13", "Variable: LEVEL - Index: ", "-1")}, "LEVEL", 0, "40"},
    {"write_number_given_as_number", "LEVEL", {}, false, 0, INT, false, 0,
     {"action LEVEL||0|0", "request LuaRequest LEVEL|0|", "run", "notice |LEVEL|0|", "answer LEVEL [] 0"}, {},
     "LEVEL", 0, "0"},
    {"write_enumerated_limit", "POWER", {}, false, "2", EXT, false, 4,
     {"action POWER||2|2", "request LuaRequest POWER|2|", "run", "notice |POWER|1|", "error E13"},
     {WriteTrace("E13", "Variable: POWER - Index: ", "2")}, "POWER", 0, "1"},
    // Control characters of a client's text stay inside one trace line.
    {"write_escapes_value_in_trace", "VOL", {}, false, "1\n2", EXT, false, 4,
     {"action VOL||1\n2|1\n2", "request LuaRequest VOL|1\n2|", "run", "notice |VOL|15|", "error E13"},
     {WriteTrace("E13", "Variable: VOL - Index: ", "1\\n2")}, "VOL", 0, "15"},
    // Writes that go through.
    {"write_external", "VOL", {}, false, "12", EXT, false, 0,
     {"action VOL||12|12", "request LuaRequest VOL|12|", "run", "notice |VOL|12|", "answer VOL [] 12"}, {}, "VOL",
     0, "12"},
    {"write_internal", "VOL", {}, false, "13", INT, false, 0,
     {"action VOL||13|13", "request LuaRequest VOL|13|", "run", "notice |VOL|13|", "answer VOL [] 13"}, {}, "VOL",
     0, "13"},
    {"write_indexed_texts_kept", "GRID", {"3", "02"}, false, "7", EXT, false, 0,
     {"action GRID|3,02|7|7", "request LuaRequest GRID|7|3,02", "run", "notice |GRID|7|3,2,", "answer GRID [3,2] 7"},
     {}, "GRID", 7, "7"},
    // A variable without cache keeps nothing: it reads as its minimum.
    {"write_without_cache", "PULSE", {}, false, "3", EXT, false, 0,
     {"action PULSE||3|3", "request LuaRequest PULSE|3|", "run", "notice |PULSE|0|", "answer PULSE [] 0"}, {}, "PULSE",
     0, "0"},
    // Sources that may not write: the current value answers, nothing is traced.
    {"external_write_without_flag", "LOCKED", {}, false, "9", EXT, false, 0,
     {"action LOCKED||9|9", "request LuaRequest LOCKED|9|", "run", "notice |LOCKED|7|", "answer LOCKED [] 7"}, {},
     "LOCKED", 0, "7"},
    {"internal_write_without_flag", "LOCKED", {}, false, "9", INT, false, 0,
     {"action LOCKED||9|9", "request LuaRequest LOCKED|9|", "run", "notice |LOCKED|7|", "answer LOCKED [] 7"}, {},
     "LOCKED", 0, "7"},
    {"write_as_init_ignores_flags", "LOCKED", {}, false, "9", INT, true, 0,
     {"action LOCKED||9|9", "request LuaRequest LOCKED|9|", "run", "notice |LOCKED|9|", "answer LOCKED [] 9"}, {},
     "LOCKED", 0, "9"},
    {"longer_source_list_never_writes", "VOL", {}, false, "12", (QStringList{"EXTERN", "CAN_QUILLMAR"}), false, 0,
     {"action VOL||12|12", "request LuaRequest VOL|12|", "run", "notice |VOL|15|", "answer VOL [] 15"}, {}, "VOL",
     0, "15"},
    // Same-value filter.
    {"internal_same_value_does_nothing", "FILT", {}, false, "5", INT, false, 0, {}, {}, "FILT", 0, "5"},
    {"same_value_given_with_leading_zero", "FILT", {}, false, "05", INT, false, 0, {}, {}, "FILT", 0, "5"},
    {"external_same_value_answers", "FILT", {}, false, "5", EXT, false, 0,
     {"action FILT||5|5", "request LuaRequest FILT|5|", "run", "notice |FILT|5|", "answer FILT [] 5"}, {}, "FILT", 0,
     "5"},
    {"filtered_write_passes_old_value", "FILT", {}, false, "7", INT, false, 0,
     {"action FILT||7|5", "request LuaRequest FILT|7|", "run", "notice |FILT|7|", "answer FILT [] 7"}, {}, "FILT", 0,
     "7"},
    {"filtered_word_is_no_same_value", "FILT", {}, false, "abc", INT, false, 4,
     {"action FILT||abc|5", "request LuaRequest FILT|abc|", "run", "notice |FILT|5|", "error E13"},
     {WriteTrace("E13", "Variable: FILT - Index: ", "abc")}, "FILT", 0, "5"},
    {"as_init_external_not_filtered", "FILT", {}, false, "5", EXT, true, 0,
     {"action FILT||5|5", "request LuaRequest FILT|5|", "run", "notice |FILT|5|", "answer FILT [] 5"}, {}, "FILT", 0,
     "5"},
    // Wrong indexes on a filtered variable: an internal write stops at the filter...
    {"filtered_wrong_index_internal", "GRIDF", {"7", "1"}, false, "9", INT, false, 0, {},
     {"Index error for GRIDF", "Error E11 during old value recuperation for: Variable: GRIDF - Index: 7,1"}, "", 0,
     ""},
    // ...a client's goes through every step.
    {"filtered_wrong_index_external", "GRIDF", {"7", "1"}, false, "9", EXT, false, 2,
     {"action GRIDF|7,1|9|9", "request LuaRequest GRIDF|9|7,1", "run", "error E11"},
     {"Index error for GRIDF", "Error E11 during old value recuperation for: Variable: GRIDF - Index: 7,1",
      "Index error for GRIDF", "Index error for GRIDF",
      "Error E11 during current value recuperation for: Variable: GRIDF - Index: 7,1",
      WriteTrace("E11", "Variable: GRIDF - Index: 7,1", "9")},
     "", 0, ""},
    {"wrong_index_count_unfiltered", "GRID", {"1"}, false, "7", EXT, false, 3,
     {"action GRID|1|7|7", "request LuaRequest GRID|7|1", "run", "error E12"},
     {"Error E12 during current value recuperation for: Variable: GRID - Index: 1",
      WriteTrace("E12", "Variable: GRID - Index: 1", "7")},
     "", 0, ""},
    // Texts.
    {"string_outside_characters", "NAME", {}, false, "AbC", EXT, false, 4,
     {"action NAME||AbC|AbC", "request LuaRequest NAME|AbC|", "run", "notice |NAME|ABC|", "error E13"},
     {WriteTrace("E13", "Variable: NAME - Index: ", "AbC")}, "NAME", 0, "ABC"},
    {"string_within_characters", "NAME", {}, false, "XYZ", EXT, false, 0,
     {"action NAME||XYZ|XYZ", "request LuaRequest NAME|XYZ|", "run", "notice |NAME|XYZ|", "answer NAME [] XYZ"}, {},
     "NAME", 0, "XYZ"},
    {"string_empty_passes", "NAME", {}, false, "", EXT, false, 0,
     {"action NAME|||", "request LuaRequest NAME||", "run", "notice |NAME||", "answer NAME [] "}, {}, "NAME", 0, ""},
    // Too long for the variable: refused inside it, answered with the value it keeps.
    {"string_too_long", "NAME", {}, false, "ABCDEFGHIJ", EXT, false, 0,
     {"action NAME||ABCDEFGHIJ|ABCDEFGHIJ", "request LuaRequest NAME|ABCDEFGHIJ|", "run", "notice |NAME|ABC|",
      "answer NAME [] ABC"},
     {}, "NAME", 0, "ABC"},
    // A description maximum of 255 is the character U+FFFF, checked as 0xFF.
    {"string_high_limit_byte_passes", "WIDE", {}, false, QString(QChar(0xFF)), EXT, false, 0,
     {"action WIDE||\u00FF|\u00FF", "request LuaRequest WIDE|\u00FF|", "run", "notice |WIDE|\u00FF|",
      "answer WIDE [] \u00FF"},
     {}, "WIDE", 0, "\u00FF"},
    {"string_high_limit_above_byte", "WIDE", {}, false, QString(QChar(0x100)), EXT, false, 4,
     {"action WIDE||\u0100|\u0100", "request LuaRequest WIDE|\u0100|", "run", "notice |WIDE||", "error E13"},
     {WriteTrace("E13", "Variable: WIDE - Index: ", "\u0100")}, "WIDE", 0, ""},
};
// clang-format on

class CommandPathTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CommandPathTest, GivesCodeEventsTracesAndValue)
{
  CommandCase const& c = GetParam();
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  // Done before TraceCapture is created, so traces from loading and instrumenting are not counted.
  model.InstrumentAllVariables();
  TraceCapture traces;

  // The whole path runs in this one call; code, log, traces and stored value are all checked
  // afterwards.
  int const code = model.manager.CommandManager(c.name, c.indexes, c.isRead, c.value, c.src, c.asInit);

  EXPECT_EQ(code, c.code);
  EXPECT_EQ(model.log, c.events);
  QStringList const errors = traces.errors();
  // Checking the count first keeps the loop's at(i) on c.traces in range; on failure every trace
  // is printed.
  ASSERT_EQ(errors.size(), c.traces.size()) << errors.join('\n').toStdString();
  for (int i = 0; i < errors.size(); ++i)
    EXPECT_TRUE(errors.at(i).endsWith(c.traces.at(i))) << errors.at(i).toStdString();
  // Cases that fail on an index have no position to read back, so they leave checkVar empty.
  if (!c.checkVar.isEmpty()) {
    // Compared as text, so a refused VOL write shows the previous "15" rather than the value sent.
    EXPECT_EQ(model.Stored(c.checkVar, c.checkLinear).toString(), c.checkValue);
  }
}

// Each instance is named after its label, so labels must stay unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, CommandPathTest, ::testing::ValuesIn(commandCases),
                         [](::testing::TestParamInfo<CommandCase> const& param) { return param.param.label; });

// An index list or a value of 2 MB from a client: its traces keep the first 200 characters
// and give the full size, so two such requests cannot add megabytes to the log.
TEST(CommandPath, TracesKeepTheStartOfAClientsLongText)
{
  // "1," repeated 1048576 times plus "1" is 2097153 characters, which split into 1048577 indexes.
  QString const indexes = QString("1,").repeated(1024 * 1024) + "1";
  // 2097152 nines, far outside VOL's range.
  QString const value(2 * 1024 * 1024, QLatin1Char('9'));
  struct Row {
    char const* label;
    QStringList indexes;
    bool isRead;
    QString value;
    QString traceEnd;
  };
  // Each expected ending has the first 200 characters, then "...", then the full size in
  // parentheses.
  Row const rows[] = {
      {"index list", indexes.split(','), true, R,
       "Index: " + indexes.left(200) + "... (" + QString::number(indexes.size()) + " bytes) - Value: -1 - "},
      {"value",
       {},
       false,
       value,
       "Index:  - Value: " + value.left(200) + "... (" + QString::number(value.size()) + " bytes) - "},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    ModelHarness model;
    ASSERT_TRUE(model.Load("command_device"));
    TraceCapture traces;
    // Either row fails: VOL takes no index, and the value is out of range; only the non-zero code
    // matters here.
    EXPECT_NE(model.manager.CommandManager("VOL", row.indexes, row.isRead, row.value, EXT, false), 0);
    ASSERT_FALSE(traces.errors().isEmpty());
    for (QString const& error : traces.errors())
      EXPECT_LT(error.size(), 600) << error.left(600).toStdString();
    // The last trace is the command's own error, which holds the shortened text.
    EXPECT_TRUE(traces.errors().last().endsWith(row.traceEnd)) << traces.errors().last().toStdString();
  }
}

TEST(CommandPath, RequestToARunningScriptIsOnlyQueued)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  model.InstrumentAllVariables();
  // With VOL's script marked as running, the request must be queued instead of run.
  model.scripts.value("VOL")->running = true;

  EXPECT_EQ(model.manager.CommandManager("VOL", {}, false, "12", EXT, false), 0);

  // No "run" entry appears, yet the notice and the answer still follow the request.
  EXPECT_EQ(model.log,
            (QStringList{"action VOL||12|12", "request LuaRequest VOL|12|", "notice |VOL|12|", "answer VOL [] 12"}));
  // Exactly one request is waiting in the queue.
  EXPECT_EQ(model.scripts.value("VOL")->queued, 1);
}

// Without a sequencer listener the notice's read of the written value may be left out,
// but not where the hooks would have refused (and traced) it.
TEST(CommandPath, WithoutSequencerListenerTheNoticeReadStillTraces)
{
  struct Row {
    char const* name;
    QString answer;
    int refusals;
  };
  // VOL answers the written 12; HIDDEN's hook refuses reads under INIT, so it answers 65535 and
  // two refusals are traced, because the notice read is still made.
  Row const rows[] = {{"VOL", "12", 0}, {"HIDDEN", "65535", 2}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // A bare manager and loader, without the harness, so nothing listens for sequencer notices.
    CLASS_MODEL_VARIABLES_MANAGER manager;
    CLASS_EXTERNAL_VARIABLES_LOADER loader(&manager);
    ASSERT_TRUE(loader.InitXMLReader(DeviceFiles("command_device"), {}, QStringLiteral("typedefs")));
    QStringList answers;
    using ValueReport =
        void (CLASS_MODEL_VARIABLES_MANAGER::*)(QString const&, std::vector<unsigned int> const&, QVariant const&);
    // The cast selects the three-argument form of the signal, which carries the answer.
    QObject::connect(&manager, static_cast<ValueReport>(&CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols),
                     [&answers](QString const&, std::vector<unsigned int> const&, QVariant const& value) {
                       answers.append(value.toString());
                     });
    TraceCapture traces;

    EXPECT_EQ(manager.CommandManager(row.name, {}, false, "12", EXT, false), 0);

    EXPECT_EQ(answers, QStringList{row.answer});
    // The write itself is stored even for HIDDEN; only its reads are refused.
    EXPECT_EQ(manager.GetVariablesContainer()->FindVariableByName(row.name)->LinearGetValue(SRC_INIT_REF, 0, ""), 12);
    EXPECT_EQ(traces.errors().size(), row.refusals);
    for (QString const& error : traces.errors())
      EXPECT_TRUE(error.endsWith(QStringLiteral("Read access not allowed on %1 by INIT").arg(row.name)));
  }
}

// The path is built on the named read and write operations: for every command that the
// same-value filter does not stop, its code, its answer and what it stores are theirs.
TEST(CommandPath, AgreesWithTheNamedOperations)
{
  struct Row {
    char const* label;
    QString name;
    QStringList indexes;
    bool isRead;
    QVariant value;
    QStringList src;
    unsigned int linear; // where a write is looked for afterwards
  };
  // clang-format off
  Row const rows[] = {
      {"read", "VOL", {}, true, R, EXT, 0},
      {"read_indexed", "GRID", {"3", "2"}, true, R, EXT, 7},
      {"read_index_outside", "GRID", {"4", "1"}, true, R, EXT, 0},
      {"read_index_count", "GRID", {"0"}, true, R, EXT, 0},
      {"read_index_not_a_number", "GRID", {"x", "1"}, true, R, EXT, 0},
      {"read_refused_by_hook", "HIDDEN", {}, true, R, EXT, 0},
      {"write", "VOL", {}, false, "12", EXT, 0},
      {"write_below_min", "VOL", {}, false, "9", EXT, 0},
      {"write_word_into_number", "LEVEL", {}, false, "abc", EXT, 0},
      {"write_indexed", "GRID", {"3", "02"}, false, "7", EXT, 7},
      {"write_index_outside", "GRID", {"4", "1"}, false, "7", EXT, 0},
      {"write_index_count", "GRID", {"1"}, false, "7", EXT, 0},
      {"write_without_external_flag", "LOCKED", {}, false, "9", EXT, 0},
      {"write_without_internal_flag", "LOCKED", {}, false, "9", INT, 0},
      {"write_longer_source_list", "VOL", {}, false, "12", (QStringList{"EXTERN", "CAN_QUILLMAR"}), 0},
      {"write_filtered_by_client", "FILT", {}, false, "5", EXT, 0},
      {"write_filtered_other_value", "FILT", {}, false, "7", INT, 0},
      {"write_string_outside_characters", "NAME", {}, false, "AbC", EXT, 0},
      {"write_string_too_long", "NAME", {}, false, "ABCDEFGHIJ", EXT, 0},
  };
  // clang-format on
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    // Two separate models, so the path's write cannot change the value the operation's run starts
    // from.
    ModelHarness byPath;
    ModelHarness byOperation;
    ASSERT_TRUE(byPath.Load("command_device"));
    ASSERT_TRUE(byOperation.Load("command_device"));
    CLASS_VARS* variable = byOperation.Var(row.name);
    ASSERT_NE(variable, nullptr);

    // The path gets the source list; the read operation below is always given SRC_INIT_REF, as the
    // path reads with "INIT".
    int const pathCode = byPath.manager.CommandManager(row.name, row.indexes, row.isRead, row.value, row.src, false);
    QVariant read;
    _PROT2CHAR_ERRORCODE const operationCode =
        row.isRead ? byOperation.manager.CommandIsAReadCommand(SRC_INIT_REF, variable, row.indexes, read)
                   : byOperation.manager.CommandIsAWriteCommand(row.src, variable, row.indexes, row.value);

    // The path's int code must equal the operation's error code.
    EXPECT_EQ(pathCode, operationCode);
    // Both models must end with the same stored value at the row's position.
    EXPECT_EQ(byPath.Stored(row.name, row.linear), byOperation.Stored(row.name, row.linear));
    // A failed command gives no answer to compare.
    if (operationCode != PROT2CHAR_ERRORCODE_NONE)
      continue;
    // The path answers with what the read operation gives under "INIT".
    if (!row.isRead)
      byOperation.manager.CommandIsAReadCommand(SRC_INIT_REF, variable, row.indexes, read);
    std::vector<unsigned int> positions;
    for (QString const& text : row.indexes)
      positions.push_back(text.toUInt());
    ASSERT_FALSE(byPath.log.isEmpty());
    // The answer is the last log entry, in the form ReportText builds.
    EXPECT_EQ(byPath.log.last(), ReportText(row.name, positions, read));
  }
}

// The index check gives one reason for a position, whichever operation asks.
TEST(CommandPath, IndexCheckGivesOneReason)
{
  struct Row {
    char const* label;
    QStringList indexes;
    _PROT2CHAR_ERRORCODE code;
    unsigned int linear;
  };
  // The rows cover an index inside GRID, one past the first dimension, one below the second
  // dimension, and too few or too many indexes.
  Row const rows[] = {
      {"inside", {"3", "2"}, PROT2CHAR_ERRORCODE_NONE, 7},
      {"first_outside", {"4", "1"}, PROT2CHAR_ERRORCODE_INDEX_OUT_OF_RANGE, 0},
      {"second_below", {"1", "0"}, PROT2CHAR_ERRORCODE_INDEX_OUT_OF_RANGE, 0},
      {"too_few", {"1"}, PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT, 0},
      {"too_many", {"1", "1", "1"}, PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT, 0},
  };
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  CLASS_VARS* grid = model.Var("GRID");
  ASSERT_NE(grid, nullptr);
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    // linear is only checked when the code is NONE.
    unsigned int linear = 0;
    EXPECT_EQ(model.manager.VerifyIndexValidityFromCommand(grid, row.indexes, linear), row.code);
    // Both checks must give the same code for each row.
    EXPECT_EQ(model.manager.DetectIndexErrorCode(grid, row.indexes), row.code);
    if (row.code == PROT2CHAR_ERRORCODE_NONE) {
      EXPECT_EQ(linear, row.linear);
    }
  }
}

TEST(CommandPath, EmptyModelAnswersUnknownVariable)
{
  ModelHarness model;
  // Nothing is loaded, so any name is unknown: code 1 and only the error event.
  EXPECT_EQ(model.manager.CommandManager("VOL", {}, true, R, EXT, false), 1);
  EXPECT_EQ(model.log, QStringList{"error E10"});
}

TEST(CommandPath, FirstVariableOfANameIsTheOneCommanded)
{
  ModelHarness model;
  // The fixture holds two variables named TWICE.
  ASSERT_TRUE(model.loader.InitXMLReader({FixtureFile("duplicates", "GENERIC_VAR.json")}, {}, QString()));

  EXPECT_EQ(model.manager.CommandManager("TWICE", {}, false, "9", EXT, false), 0);

  // The first in list order takes the write of 9, while the second keeps its 2.
  QList<QSharedPointer<CLASS_VARS>> const& variables = *model.manager.GetVariablesContainer()->GetVariables();
  ASSERT_EQ(variables.size(), 2);
  EXPECT_EQ(variables.at(0)->LinearGetValue(SRC_INIT_REF, 0, QString()).toInt(), 9);
  EXPECT_EQ(variables.at(1)->LinearGetValue(SRC_INIT_REF, 0, QString()).toInt(), 2);
}

// Variables appended to the list after a lookup, or put in front of it, are still found
// as a walk of the list would find them.
TEST(CommandPath, NameLookupFollowsTheListAsItChanges)
{
  ModelHarness model;
  ASSERT_TRUE(model.Load("command_device"));
  CLASS_VARIABLES_CONTAINER* container = model.manager.GetVariablesContainer();
  CLASS_VARS* vol = container->FindVariableByName("VOL");
  ASSERT_NE(vol, nullptr);

  ModelHarness other;
  ASSERT_TRUE(other.Load("command_device"));
  // The other model's first variable; the check below expects it to be found as VOL.
  QSharedPointer<CLASS_VARS> const otherVol = other.manager.GetVariablesContainer()->GetVariables()->at(0);
  // Both models share the pointer, so the variable stays alive while either list holds it.
  container->GetVariables()->prepend(otherVol);
  // Once a VOL sits first in the list, the lookup finds it, as a walk from the front would.
  EXPECT_EQ(container->FindVariableByName("VOL"), otherVol.data());

  // Removing it restores the original order, so the original VOL is found again.
  container->GetVariables()->removeFirst();
  EXPECT_EQ(container->FindVariableByName("VOL"), vol);
  // PULSE is the last variable loaded, so it is found at the end of the list.
  EXPECT_EQ(container->FindVariableByName("PULSE"), container->GetVariables()->last().data());
  EXPECT_EQ(container->FindVariableByName("VOL "), nullptr);
}
} // namespace
