/*
 * Checks the table of variable kinds: each type word finds a kind whose text and whole-number
 * flags match the row. A variable made through that kind reports the kind back and rebuilds from
 * its JSON form. fromFile converts a stored value only when the kind can hold it exactly.
 * Definition gives every variable the same fields, so only the kind and its limits differ between
 * rows.
 */
#include "vars/vars_kind_table.h"
#include "vars/vars_kinds.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <memory>

namespace
{
// Builds a definition with fixed fields and the given name; the chained assignment gives the
// command and the response the same string.
VarsDefinition Definition(char const* name)
{
  VarsDefinition definition;
  definition.type = "T";
  definition.group = "G";
  definition.name = name;
  definition.flags = 0x7E;
  definition.cmd = definition.resp = "C";
  definition.exportCategory = "NONE";
  return definition;
}
} // namespace

// Every kind answers to the word its variables report, and a variable rebuilt from its
// saved form by the table is of that kind again with its values.
TEST(VarsKindTable, EveryKindAnswersToItsOwnTypeWord)
{
  struct Row {
    char const* typeWord;
    bool isText;
    bool isWholeNumber;
  };
  Row const rows[] = {{"Bool", false, false}, {"Byte", false, true},   {"Word", false, true},
                      {"DWord", false, true}, {"Float", false, false}, {"String", true, false}};
  // The table must hold exactly as many kinds as there are rows, so a kind added without a row
  // fails here before the loop runs.
  ASSERT_EQ(VarsAllKinds().size(), int(std::size(rows)));
  for (Row const& row : rows) {
    SCOPED_TRACE(row.typeWord);
    VarsKind const* const kind = VarsKindByTypeWord(row.typeWord);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->typeWord, row.typeWord);
    EXPECT_EQ(kind->isText, row.isText);
    EXPECT_EQ(kind->isWholeNumber, row.isWholeNumber);
    // Text kinds have no numeric maker, which is why the next statement builds them through
    // VarsMakeString instead.
    EXPECT_EQ(kind->makeNumeric == nullptr, row.isText);

    std::unique_ptr<CLASS_VARS> const made(kind->isText ? VarsMakeString(Definition("V"), 8, ' ', '~', "abc")
                                                        : kind->makeNumeric(Definition("V"), 0, 9, 1));
    ASSERT_TRUE(made->IsValid());
    EXPECT_EQ(made->GetItemType(), row.typeWord);
    // Read with an empty source list; the kind found from the returned QVariant must agree with
    // the row on text versus number.
    QVariant const value = made->LinearGet(QStringList{}, 0, QString());
    ASSERT_NE(VarsKindOfValue(value), nullptr);
    EXPECT_EQ(VarsKindOfValue(value)->isText, row.isText);

    EXPECT_EQ(made->GetKind(), kind);

    QJsonObject const saved = made->ToJson();
    // A variable whose saved item is of another kind, or broken, has no kind.
    for (char const* itemType : {"Other", "Bool", "String"}) {
      QJsonObject item = saved.value("ItemObj").toObject();
      // A row's own type word is skipped, so each row tries the unknown word and the one or two
      // table words that differ from it.
      if (QLatin1String(itemType) == QLatin1String(row.typeWord))
        continue;
      item.insert("Type", itemType);
      QJsonObject mismatched = saved;
      mismatched.insert("ItemObj", item);
      std::unique_ptr<CLASS_VARS> const odd = kind->fromJson(mismatched);
      // Both checks must hold: the rebuilt variable reports no kind, and GetKind agrees with a
      // lookup of whatever item type it reports.
      EXPECT_EQ(odd->GetKind(), VarsKindByTypeWord(odd->GetItemType())) << itemType;
      EXPECT_EQ(odd->GetKind(), nullptr) << itemType;
    }
    // The unaltered saved form must give back a valid variable with the same name, type word and
    // element 0 value.
    std::unique_ptr<CLASS_VARS> const rebuilt = kind->fromJson(saved);
    ASSERT_TRUE(rebuilt->IsValid());
    EXPECT_EQ(rebuilt->GetKind(), kind);
    EXPECT_EQ(rebuilt->GetItemType(), row.typeWord);
    EXPECT_EQ(rebuilt->GetVarName(), "V");
    EXPECT_EQ(rebuilt->LinearGet(QStringList{}, 0, QString()), value);
  }
  // Lookup is exact: an empty word, the lower-case "bool" and words of other schemes find nothing.
  for (char const* unknown : {"", "bool", "Int", "S8", "16"})
    EXPECT_EQ(VarsKindByTypeWord(unknown), nullptr) << unknown;
}

// Values kept in files (a text, a number of another width, a saved JSON number) are
// converted to the form the kind's variables hand out, and only when the kind can hold
// them: nothing is narrowed to fit.
TEST(VarsKindTable, TakesAFilesValueOnlyWhenTheKindHoldsIt)
{
  struct Row {
    char const* typeWord;
    QVariant given;
    QVariant expected; // invalid: refused
  };
  // By example: Byte takes 255.0 but not 256.0, and fractions such as 2.5 and 1.5 are refused,
  // never truncated. DWord takes 4294967295.0 but not 4294967296.0. Float takes -1e30 but not
  // 1e39, which lies beyond float range. Bool takes 1 and false but refuses 2.
  Row const rows[] = {
      {"Byte", QVariant(QStringLiteral("200")), QVariant(200)},
      {"Byte", QVariant(255.0), QVariant(255)},
      {"Byte", QVariant(256.0), QVariant()},
      {"Byte", QVariant(356u), QVariant()},
      {"Byte", QVariant(-1), QVariant()},
      {"Byte", QVariant(2.5), QVariant()},
      {"Byte", QVariant(QStringLiteral("abc")), QVariant()},
      {"Byte", QVariant(), QVariant()},
      {"Word", QVariant(65535u), QVariant(65535)},
      {"Word", QVariant(70000u), QVariant()},
      {"DWord", QVariant(QStringLiteral("4000000000")), QVariant(4000000000u)},
      {"DWord", QVariant(4294967295.0), QVariant(4294967295u)},
      {"DWord", QVariant(4294967296.0), QVariant()},
      {"DWord", QVariant(1.5), QVariant()},
      {"Bool", QVariant(1), QVariant(true)},
      {"Bool", QVariant(false), QVariant(false)},
      {"Bool", QVariant(2), QVariant()},
      {"Float", QVariant(QStringLiteral("2.5")), QVariant(2.5f)},
      {"Float", QVariant(-1e30), QVariant(-1e30f)},
      {"Float", QVariant(1e39), QVariant()},
      {"String", QVariant(42), QVariant(QStringLiteral("42"))},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.typeWord) + " given " + row.given.toString().toStdString());
    VarsKind const* const kind = VarsKindByTypeWord(row.typeWord);
    // A sentinel, so a refusal that still wrote to the output would show up below.
    QVariant converted = QStringLiteral("untouched");
    bool const taken = kind->fromFile(row.given, &converted);
    EXPECT_EQ(taken, row.expected.isValid());
    if (!taken || !row.expected.isValid()) {
      EXPECT_EQ(converted, QVariant(QStringLiteral("untouched")));
      continue;
    }
    // The type is checked apart from the value because QVariant can compare numbers of different
    // types as equal.
    EXPECT_EQ(converted.userType(), row.expected.userType());
    EXPECT_EQ(converted, row.expected);
    EXPECT_EQ(VarsKindOfValue(converted)->isText, kind->isText);
  }
}
