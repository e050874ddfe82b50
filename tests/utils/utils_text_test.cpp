/*
 * Checks the byte classifiers and text helpers of CLASS_UTILS with table-driven cases. classesOf
 * packs the answers of nine predicates for one byte into a flag string, so a single expected
 * string per byte checks every predicate at once. The remaining tests cover joining unsigned
 * numbers with a trailing delimiter and splitting text with Explode. They also check that the two
 * round-trip, that texts convert to unsigned numbers one per entry, and how error codes map to
 * their texts.
 */
#include "utils/utils.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// The classes of one byte, written as a string of flags in this order:
// I ignored, L command delimiter (line end), , index delimiter, \ backslash, 9 numeric,
// h hexadecimal, " string separator, C continues a command word, F begins a command word.
std::string classesOf(char c)
{
  // Each position always holds either its flag letter or '.', so a failing comparison shows which
  // predicate disagreed; the order here must match the legend above and every expected string in
  // the tables.
  std::string flags;
  flags += CLASS_UTILS::CharHasToBeIgnore(c) ? 'I' : '.';
  flags += CLASS_UTILS::CharIsCmdDelimiter(c) ? 'L' : '.';
  flags += CLASS_UTILS::CharIsIndexDelimiter(c) ? ',' : '.';
  flags += CLASS_UTILS::CharIsAntiSlashDelimiter(c) ? '\\' : '.';
  flags += CLASS_UTILS::CharIsNumeric(c) ? '9' : '.';
  flags += CLASS_UTILS::CharIsHexadecimal(c) ? 'h' : '.';
  flags += CLASS_UTILS::CharIsStringSeparator(c) ? '"' : '.';
  flags += CLASS_UTILS::CharIsClassicCmdChar(c) ? 'C' : '.';
  flags += CLASS_UTILS::CharIsFirstCmdChar(c) ? 'F' : '.';
  return flags;
}

} // namespace

TEST(UtilsText, CharacterClasses)
{
  struct Case {
    char c;
    char const* flags;
  };
  // Examples from the table: '\0' and '\r' are ignored, while only '\n' ends a command; tab and
  // space belong to no class. Lowercase a–f and 'h' are hexadecimal and may continue but not begin
  // a command word, whereas uppercase 'F' begins one. '"' continues a command word without
  // beginning one.
  Case const cases[] = {
      {'\0', "I........"},   {'\r', "I........"},   {'\n', ".L......."}, {'\t', "........."},  {' ', "........."},
      {'\x1F', "........."}, {'\x7F', "........."}, {',', "..,......"},  {'\\', "...\\...CF"}, {'"', "......\"C."},
      {'0', "....9...."},    {'9', "....9...."},    {'a', ".....h.C."},  {'f', ".....h.C."},   {'h', ".....h.C."},
      {'g', ".......CF"},    {'i', ".......CF"},    {'z', ".......CF"},  {'A', ".......CF"},   {'F', ".......CF"},
      {'H', ".......CF"},    {'!', ".......CF"},    {'~', ".......CF"},  {'/', ".......CF"},   {':', ".......CF"},
      {'#', ".......CF"},
  };
  for (Case const& row : cases) {
    char label[8];
    // "0x" plus two hex digits plus the terminator takes 5 of the 8 bytes; the cast to unsigned
    // char keeps a byte like 0xFF from printing sign-extended where char is signed.
    std::snprintf(label, sizeof label, "0x%02X", static_cast<unsigned char>(row.c));
    SCOPED_TRACE(label);
    EXPECT_EQ(classesOf(row.c), row.flags);
  }
}

TEST(UtilsText, HighBytesBelongToNoClass)
{
  // Covers every byte with the high bit set; where char is signed these reach the predicates as
  // negative values, and each must still report no class.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(classesOf(static_cast<char>(byte)), ".........");
  }
}

TEST(UtilsText, NumbersToText)
{
  struct Case {
    char const* label;
    std::vector<unsigned int> values;
    QString delimiter;
    QString text;
  };
  // Every non-empty list ends with the delimiter, which is appended whole: {2, 0, 5} with ","
  // gives "2,0,5,", and {1, 2} with "--" gives "1--2--". An empty list gives empty text.
  Case const cases[] = {
      {"empty", {}, ",", ""},
      {"single zero", {0}, ",", "0,"},
      {"index list", {2, 0, 5}, ",", "2,0,5,"},
      {"other delimiter", {10, 3}, ";", "10;3;"},
      {"longer delimiter", {1, 2}, "--", "1--2--"},
      {"largest value", {4294967295u}, ",", "4294967295,"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(CLASS_UTILS::UIntVectorToQStringWithSpecificDelimiter(row.values, row.delimiter), row.text);
  }
}

TEST(UtilsText, ExplodeDropsOnlyOneEmptyLastPiece)
{
  struct Case {
    QString text;
    QString separator;
    QStringList pieces;
  };
  // Only one trailing empty piece is dropped: "1,2,3," gives three pieces, but "1,," gives "1" and
  // "", and "," gives a single empty piece. Matching is case-sensitive, so "aXbxc" splits only at
  // the lowercase x, and a two-character separator works the same way.
  Case const cases[] = {
      {"", ",", {}},
      {"7", ",", {"7"}},
      {"1,2,3", ",", {"1", "2", "3"}},
      {"1,2,3,", ",", {"1", "2", "3"}},
      {",1", ",", {"", "1"}},
      {"1,,2", ",", {"1", "", "2"}},
      {"1,,", ",", {"1", ""}},
      {",", ",", {""}},
      {"aXbxc", "x", {"aXb", "c"}},
      {"a::b::", "::", {"a", "b"}},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(CLASS_UTILS::Explode(row.text, row.separator), row.pieces);
  }
}

TEST(UtilsText, ExplodeUndoesNumbersToText)
{
  // The trailing comma written by the join is exactly the empty last piece that Explode drops, so
  // the four values, the 32-bit maximum included, come back unchanged.
  std::vector<unsigned int> const values{2, 0, 5, 4294967295u};
  QString const text = CLASS_UTILS::UIntVectorToQStringWithSpecificDelimiter(values, ",");
  EXPECT_EQ(CLASS_UTILS::StringVectorToUIntVector(CLASS_UTILS::Explode(text, ",")), values);
}

TEST(UtilsText, TextsToNumbersKeepOneEntryPerText)
{
  // Each text keeps its position and becomes 0 unless it is a plain unsigned 32-bit number. So
  // "-1", "4294967296", "1.5", "12a" and "" all give 0, while leading zeros are accepted ("007"
  // gives 7).
  QStringList const texts{"3", "x", "", "-1", "4294967295", "4294967296", "007", "1.5", "12a"};
  std::vector<unsigned int> const expected{3, 0, 0, 0, 4294967295u, 0, 7, 0, 0};
  EXPECT_EQ(CLASS_UTILS::StringVectorToUIntVector(texts), expected);
  EXPECT_TRUE(CLASS_UTILS::StringVectorToUIntVector({}).empty());
}

TEST(UtilsText, ErrorCodeTexts)
{
  struct Case {
    int code;
    QString text;
  };
  // Codes 1 to 4 give E10 to E13; 0, and values cast in from outside that range such as 5 and -1,
  // give empty text.
  Case const cases[] = {{0, ""}, {1, "E10"}, {2, "E11"}, {3, "E12"}, {4, "E13"}, {5, ""}, {-1, ""}};
  for (Case const& row : cases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(CLASS_UTILS::Convert_PROT2CHAR_ERRORCODEToValue(static_cast<_PROT2CHAR_ERRORCODE>(row.code)), row.text);
  }
}
