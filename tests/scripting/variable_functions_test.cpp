/*
 * Checks the variable library functions of the Lua host through one LibraryCaseRunner per test:
 * how each turns its arguments into a recorded call, which messages it logs and in what order, and
 * what a script reads back. Recorded calls list the function, then the variable, indices, value
 * and, for the source variant, the source entry, with colons and semicolons between.
 */
#include "library_case.h"

namespace
{

// Every refused modification ends with kSetName as its closing message, even when the name itself
// was valid.
QString const kSetName = "Invalid variable name during a modification.";
QString const kSetValue = "Invalid value during a modification.";
QString const kSetIndexNumber = "Invalid index number during a modification.";
QString const kSetBadIndex = "Invalid index during a modification.";
QString const kSource = "Invalid variable source event during a modification.";
// Closing message of a refused SetVarMatrixValue call.
QString const kMatrixClosing = "Error has been encountered during an internal modification.";

} // namespace

// Numbers are written with six significant digits unless they are whole: 1234567 stays exact,
// 1234567.5 becomes 1.23457e+06 and 12.0 becomes 12. Booleans and missing values are refused, and
// the index message then names the variable.
TEST(VariableFunctions, SetVarValue)
{
  // A comma text splits into parts, with an empty inner part read as 0 and a trailing one dropped
  // ('1,,2' gives 1,0,2); it replaces indices before it while later numbers append. Floats
  // truncate, words read as 0, and -1 keeps its low 32 bits, 4294967295. An explicit nil stops the
  // list, logs No index and drops the 4 after it; a table or boolean index refuses the whole call.
  LibraryCase const rows[] = {
      {"text value", "simulator_SetVarValue('X', 'on')", {"SetVarValue:X;;on"}, {}, {}},
      {"integer value", "simulator_SetVarValue('X', 12)", {"SetVarValue:X;;12"}, {}, {}},
      {"integer beyond six digits stays exact",
       "simulator_SetVarValue('X', 1234567)",
       {"SetVarValue:X;;1234567"},
       {},
       {}},
      {"float with six significant digits",
       "simulator_SetVarValue('X', 1234567.5)",
       {"SetVarValue:X;;1.23457e+06"},
       {},
       {}},
      {"small float", "simulator_SetVarValue('X', 0.5)", {"SetVarValue:X;;0.5"}, {}, {}},
      {"whole float", "simulator_SetVarValue('X', 12.0)", {"SetVarValue:X;;12"}, {}, {}},
      {"boolean value",
       "simulator_SetVarValue('X', true)",
       {},
       {kSetValue, "Invalid index number for the variable X during a modification.", kSetName},
       {}},
      {"missing value",
       "simulator_SetVarValue('X')",
       {},
       {kSetValue, "Invalid index number for the variable X during a modification.", kSetName},
       {}},
      {"numeric name", "simulator_SetVarValue(5, '1')", {}, {kSetName, kSetIndexNumber, kSetName}, {}},
      {"bad name and value", "simulator_SetVarValue({}, {})", {}, {kSetName, kSetValue, kSetIndexNumber, kSetName}, {}},
      {"comma index", "simulator_SetVarValue('X', '5', '1,2')", {"SetVarValue:X;1,2;5"}, {}, {}},
      {"empty middle part", "simulator_SetVarValue('X', '5', '1,,2')", {"SetVarValue:X;1,0,2;5"}, {}, {}},
      {"empty last part", "simulator_SetVarValue('X', '5', '1,2,')", {"SetVarValue:X;1,2;5"}, {}, {}},
      {"comma text replaces what came before",
       "simulator_SetVarValue('X', '5', 3, '1,2')",
       {"SetVarValue:X;1,2;5"},
       {},
       {}},
      {"numbers add to a comma text", "simulator_SetVarValue('X', '5', '1,2', 3)", {"SetVarValue:X;1,2,3;5"}, {}, {}},
      {"float index truncated", "simulator_SetVarValue('X', '5', 2.9)", {"SetVarValue:X;2;5"}, {}, {}},
      {"word index reads 0", "simulator_SetVarValue('X', '5', 'two')", {"SetVarValue:X;0;5"}, {}, {}},
      {"negative index keeps its low 32 bits",
       "simulator_SetVarValue('X', '5', -1)",
       {"SetVarValue:X;4294967295;5"},
       {},
       {}},
      {"explicit nil index", "simulator_SetVarValue('X', '5', nil, 4)", {"SetVarValue:X;;5"}, {"No index"}, {}},
      {"table index", "simulator_SetVarValue('X', '5', {})", {}, {kSetBadIndex, kSetName}, {}},
      {"bad index among good ones", "simulator_SetVarValue('X', '5', 1, true, 2)", {}, {kSetBadIndex, kSetName}, {}},
  };
  LibraryCaseRunner runner;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(VariableFunctions, SetVarMatrixValue)
{
  // Messages here speak of an internal modification and close with kMatrixClosing; unlike
  // SetVarValue, an explicit nil index logs nothing, and a function such as print is refused as an
  // index.
  LibraryCase const rows[] = {
      {"value and index", "simulator_SetVarMatrixValue('M', 7, 1, 2)", {"SetVarMatrixValue:M;1,2;7"}, {}, {}},
      {"explicit nil index is silent",
       "simulator_SetVarMatrixValue('M', '5', nil)",
       {"SetVarMatrixValue:M;;5"},
       {},
       {}},
      {"bad value",
       "simulator_SetVarMatrixValue('M', nil)",
       {},
       {"Invalid value during an internal modification.",
        "Invalid index number for the variable M during an internal modification.", kMatrixClosing},
       {}},
      {"bad name",
       "simulator_SetVarMatrixValue(nil, 1)",
       {},
       {"Invalid variable name during an internal modification.",
        "Invalid index number during an internal modification.", kMatrixClosing},
       {}},
      {"bad index",
       "simulator_SetVarMatrixValue('M', 1, print)",
       {},
       {"Invalid index during an internal modification.", kMatrixClosing},
       {}},
  };
  LibraryCaseRunner runner;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(VariableFunctions, SetVarValueWithSrcEvt)
{
  // A refused source logs its message, then the index-number message without the variable's name,
  // then kSetName.
  QStringList const refusedSource{kSource, kSetIndexNumber, kSetName};
  // The source must be a number selecting one of 14 entries, 0 to 13, with floats truncated so 3.7
  // reads as 3; text, 14, -1 and 1e300 are refused. A bad value with a good source skips the
  // source message, and indices follow the source argument.
  LibraryCase const rows[] = {
      {"extern", "simulator_SetVarValueWithSrcEvt('X', '1', 3)", {"SetVarValueWithSrcEvt:X;;1;EXTERN"}, {}, {}},
      {"first entry", "simulator_SetVarValueWithSrcEvt('X', '1', 0)", {"SetVarValueWithSrcEvt:X;;1;INIT"}, {}, {}},
      {"last entry", "simulator_SetVarValueWithSrcEvt('X', '1', 13)", {"SetVarValueWithSrcEvt:X;;1;KPL"}, {}, {}},
      {"float source truncated",
       "simulator_SetVarValueWithSrcEvt('X', '1', 3.7)",
       {"SetVarValueWithSrcEvt:X;;1;EXTERN"},
       {},
       {}},
      {"index after the source",
       "simulator_SetVarValueWithSrcEvt('X', 2, 5, '1,2')",
       {"SetVarValueWithSrcEvt:X;1,2;2;DIESE INTERN"},
       {},
       {}},
      {"explicit nil index",
       "simulator_SetVarValueWithSrcEvt('X', '1', 7, nil)",
       {"SetVarValueWithSrcEvt:X;;1;COM INTERN"},
       {"No index"},
       {}},
      {"source given as text", "simulator_SetVarValueWithSrcEvt('X', '1', '3')", {}, refusedSource, {}},
      {"source past the table", "simulator_SetVarValueWithSrcEvt('X', '1', 14)", {}, refusedSource, {}},
      {"negative source", "simulator_SetVarValueWithSrcEvt('X', '1', -1)", {}, refusedSource, {}},
      {"huge source", "simulator_SetVarValueWithSrcEvt('X', '1', 1e300)", {}, refusedSource, {}},
      {"bad value with a good source",
       "simulator_SetVarValueWithSrcEvt('X', {}, 3)",
       {},
       {kSetValue, "Invalid index number for the variable X during a modification.", kSetName},
       {}},
      {"bad value and source",
       "simulator_SetVarValueWithSrcEvt('X', {}, 'x')",
       {},
       {kSetValue, kSource, kSetIndexNumber, kSetName},
       {}},
      {"bad index", "simulator_SetVarValueWithSrcEvt('X', 1, 1, {})", {}, {kSetBadIndex, kSetName}, {}},
  };
  LibraryCaseRunner runner;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(VariableFunctions, GetVarValue)
{
  // Refused reads close with this text; each unusable index argument, here a table and a boolean,
  // logs its own message naming the variable.
  QString const closing = "Error has been encountered during recovery value.";
  // A stored text of digits alone comes back as an integer and anything else as a string, so -3
  // stays text; a float rounds to the nearest integer, 2.6 giving 3, and an unanswered read gives
  // the string -1. Each index argument is one index, converted like a number: 4.9 reads as 4 and
  // '1,2' as 0. Refused arguments make it return nil.
  LibraryCase const rows[] = {
      {"digits come back as an integer",
       "show(simulator_GetVarValue('DIGITS'))",
       {"GetVarValue:DIGITS;"},
       {},
       {"integer:255"}},
      {"a word comes back as a string",
       "show(simulator_GetVarValue('WORD'))",
       {"GetVarValue:WORD;"},
       {},
       {"string:abc"}},
      {"a negative number comes back as a string",
       "show(simulator_GetVarValue('NEGATIVE'))",
       {"GetVarValue:NEGATIVE;"},
       {},
       {"string:-3"}},
      {"a float comes back as the nearest integer",
       "show(simulator_GetVarValue('FLOAT'))",
       {"GetVarValue:FLOAT;"},
       {},
       {"integer:3"}},
      {"unanswered read gives -1",
       "show(simulator_GetVarValue('UNKNOWN'))",
       {"GetVarValue:UNKNOWN;"},
       {},
       {"string:-1"}},
      {"one index per argument",
       "show(simulator_GetVarValue('DIGITS', 2, '3', 4.9))",
       {"GetVarValue:DIGITS;2,3,4"},
       {},
       {"integer:255"}},
      {"a comma text is no number",
       "show(simulator_GetVarValue('DIGITS', '1,2'))",
       {"GetVarValue:DIGITS;0"},
       {},
       {"integer:255"}},
      {"bad name gives nil",
       "show(simulator_GetVarValue(3))",
       {},
       {"Invalid variable name during recovery value.", "Invalid index number during recovery value.", closing},
       {"nil:nil"}},
      {"bad index gives nil",
       "show(simulator_GetVarValue('DIGITS', 1, {}, true))",
       {},
       {"Invalid index number for the variable DIGITS during recovery value.",
        "Invalid index number for the variable DIGITS during recovery value.", closing},
       {"nil:nil"}},
  };
  LibraryCaseRunner runner;
  // Values the rig answers reads with; UNKNOWN is left out so its read goes unanswered.
  runner.rig.values = {{"DIGITS", QStringLiteral("255")},
                       {"WORD", QStringLiteral("abc")},
                       {"NEGATIVE", QStringLiteral("-3")},
                       {"FLOAT", 2.6}};
  for (LibraryCase const& row : rows)
    runner.Check(row);
}

TEST(VariableFunctions, CheckIndexRange)
{
  QString const closing = "Error has been encountered during the verification of indexes.";
  // The indices are each truncated and then multiplied, and the product is what gets recorded and
  // checked, so 1.5 and 2 give 1 times 2, that is 2, not 3, and 2 and 3 give 6. Without any index
  // the call is refused before anything is recorded, and its message names the variable after a
  // colon.
  LibraryCase const rows[] = {
      {"no index",
       "show(simulator_CheckIndexRange('X'))",
       {},
       {"Invalid index number for the variable: X during the verification of indexes.", closing},
       {"boolean:false"}},
      {"no name and no index",
       "show(simulator_CheckIndexRange(1))",
       {},
       {"Invalid variable name during the verification of indexes.",
        "Invalid index number during the verification of indexes.", closing},
       {"boolean:false"}},
      {"one index passes itself",
       "show(simulator_CheckIndexRange('X', 2))",
       {"CheckIndexRange:X;2"},
       {},
       {"boolean:true"}},
      {"outside the range", "show(simulator_CheckIndexRange('X', 7))", {"CheckIndexRange:X;7"}, {}, {"boolean:false"}},
      {"product of numbers",
       "show(simulator_CheckIndexRange('X', 2, 3))",
       {"CheckIndexRange:X;6"},
       {},
       {"boolean:false"}},
      {"text index", "show(simulator_CheckIndexRange('X', '3'))", {"CheckIndexRange:X;3"}, {}, {"boolean:true"}},
      {"float product truncated",
       "show(simulator_CheckIndexRange('X', 1.5, 2))",
       {"CheckIndexRange:X;2"},
       {},
       {"boolean:true"}},
      {"negative index", "show(simulator_CheckIndexRange('X', -1))", {"CheckIndexRange:X;-1"}, {}, {"boolean:false"}},
      {"bad index",
       "show(simulator_CheckIndexRange('X', 1, {}))",
       {},
       {"Invalid index during the verification of indexes.", closing},
       {"boolean:false"}},
      {"bad name with an index",
       "show(simulator_CheckIndexRange(nil, 1))",
       {},
       {"Invalid variable name during the verification of indexes.", closing},
       {"boolean:false"}},
  };
  LibraryCaseRunner runner;
  // With 3 as the highest linear index, 2 and 3 pass while 6, 7 and -1 fail.
  runner.rig.highestLinearIndex = 3;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}
