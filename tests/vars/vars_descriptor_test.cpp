// The descriptor shared by every kind: index conversions, JSON fields, XML form.

#include "hook_recorder.h"
#include "support/trace_capture.h"

#include "vars/var_sources.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kinds.h"

#include <QFile>
#include <QJsonArray>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Builds a Word variable named Speed whose minimum is 0, whose default is 5 and whose cache is on.
// The default flags 0x19 come back as 25 in the JSON form. The XML tests pass other flag values,
// and one test passes a hook table.
std::unique_ptr<CLASS_VARS_WORD> MakeWord(CLASS_VARS_INDEX const* index, unsigned int flags = 0x19,
                                          unsigned short max = 1000, CLASS_VARS::_VARS_INIT_DESC const* hooks = nullptr)
{
  return std::make_unique<CLASS_VARS_WORD>(7, 8, "TypeText", "Group", "Speed", flags, "item", 0, max, quint16(5), true,
                                           index, nullptr, "SPD", "spd", 3, 4, "CAT", nullptr, nullptr, nullptr,
                                           nullptr, hooks);
}

// Each test gets a fresh two-dimension index, a variable over it, and a capture of the traces it
// emits.
class VarsIndexConversion : public ::testing::Test
{
protected:
  // Dimensions 0..3 and 1..2: weights 2 and 1, eight elements.
  CLASS_VARS_DIM first{"A", 0, 3, nullptr};
  CLASS_VARS_DIM second{"B", 1, 2, nullptr};
  CLASS_VARS_INDEX index{"I", {&first, &second}};
  std::unique_ptr<CLASS_VARS_WORD> var = MakeWord(&index);
  TraceCapture traces;
};

// The linear index is (i0 - 0) * 2 + (i1 - 1). For example, {2, 1} gives 4 and {3, 2} gives 6 + 1
// = 7. A failed conversion returns 4294967295, clears ok and traces an index error naming the
// variable.
TEST_F(VarsIndexConversion, PerDimensionIndexesGiveTheRowMajorLinearIndex)
{
  EXPECT_EQ(var->GetItemCount(), 8u);
  EXPECT_EQ(var->GetMaxLinearIndex(), 7u);
  struct Row {
    char const* name;
    QList<unsigned int> indexes;
    bool ok;
    unsigned int linear;
  };
  Row const rows[] = {
      {"first element", {0, 1}, true, 0},
      {"middle", {2, 1}, true, 4},
      {"last element", {3, 2}, true, 7},
      {"below the second dimension", {2, 0}, false, 4294967295u},
      {"above the first dimension", {4, 1}, false, 4294967295u},
      {"one index short", {2}, false, 4294967295u},
      {"one index too many", {2, 1, 1}, false, 4294967295u},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    traces.clear();
    // ok starts opposite to the expected answer, so the check proves that the call wrote it.
    bool ok = !row.ok;
    EXPECT_EQ(var->GetLinearIndex(row.indexes, &ok), row.linear);
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(traces.hasError("Index error for Speed"), !row.ok);
    // The variadic form reads indexes up to VARS_INDEX_END, so the marker must close the list.
    QList<unsigned int> withEnd = row.indexes;
    withEnd.append(VARS_INDEX_END);
    EXPECT_EQ(var->GetLinearIndex(&ok, VarsIndexArgs(withEnd)), row.linear);
    EXPECT_EQ(ok, row.ok);
  }
  bool ok = false;
  // {2, 2} gives (2 - 0) * 2 + (2 - 1) = 5.
  unsigned int const array[] = {2, 2};
  EXPECT_EQ(var->GetLinearIndex(array, &ok), 5u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(var->GetLinearIndex(&ok, 2u, 1u, VARS_INDEX_END), 4u);
  // A 7 in place of the end marker makes a third index for two dimensions, so the call is refused.
  EXPECT_EQ(var->GetLinearIndex(&ok, 2u, 1u, 7u), 4294967295u);
  EXPECT_FALSE(ok);
}

// Going back from 5: 5 / 2 = 2 remainder 1, so the first index is 0 + 2 and the second is 1 + 1.
// The list form replaces the list's contents, so three nines become two entries.
TEST_F(VarsIndexConversion, LinearIndexSplitsBackIntoPerDimensionIndexes)
{
  unsigned int out[2] = {0, 0};
  var->GetIndexInArray(5, out);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 2u);
  QList<unsigned int> list{9, 9, 9};
  var->GetIndexInList(7, list);
  EXPECT_EQ(list, QList<unsigned int>({3, 2}));
  EXPECT_TRUE(var->VerifyLinearIndex(7));
  EXPECT_FALSE(var->VerifyLinearIndex(8));
}

// With no index there is one element, and its linear index is 0. The variadic form takes the end
// marker alone, and the list form takes an empty list. An extra index 0 is refused: the read then
// gives 65535 instead of the default 5, and an index error is traced.
TEST(VarsWithoutIndex, OneElementAddressedByTheEndMarkerAlone)
{
  TraceCapture traces;
  auto var = MakeWord(nullptr);
  EXPECT_EQ(var->GetItemCount(), 1u);
  EXPECT_EQ(var->GetMaxLinearIndex(), 0u);
  EXPECT_TRUE(var->VerifyLinearIndex(0));
  EXPECT_FALSE(var->VerifyLinearIndex(1));
  QList<unsigned int> list;
  var->GetIndexInList(0, list);
  EXPECT_EQ(list, QList<unsigned int>({0}));
  unsigned int linear = 9;
  EXPECT_TRUE(var->VerifyVarIndex(VarsIndexArgs{VARS_INDEX_END}, &linear));
  EXPECT_EQ(linear, 0u);
  EXPECT_FALSE(var->VerifyVarIndex(VarsIndexArgs{0u, VARS_INDEX_END}, &linear));
  EXPECT_TRUE(var->VerifyVarIndex(QList<unsigned int>(), &linear));
  EXPECT_FALSE(var->VerifyVarIndex(QList<unsigned int>({0}), &linear));
  EXPECT_EQ(var->Get(SRC_INIT_REF, VARS_INDEX_END), QVariant(5));
  EXPECT_EQ(var->Get(SRC_INIT_REF, 0u, VARS_INDEX_END), QVariant(65535));
  EXPECT_TRUE(traces.hasError("Index error for Speed"));
}

// Conversion functions get the linear index by pointer and refuse by returning false. This one
// refuses only element 1.
bool RefuseOne(void const*, unsigned int* linear)
{
  return *linear != 1;
}

TEST(VarsIndexFunctions, ConversionFunctionsOfTheIndexAreApplied)
{
  CLASS_VARS_DIM dim("D", 0, 2, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  index.SetIntToExternFct(RefuseOne);
  index.SetExtToInternFct(RefuseOne);
  auto var = MakeWord(&index);
  unsigned int linear = 1;
  // Internal to external refuses element 1.
  EXPECT_FALSE(var->IndexIntToExt(&linear));
  linear = 2;
  // External to internal accepts element 2.
  EXPECT_TRUE(var->IndexExtToInt(&linear));
  // A refused conversion gives the minimum as default and skips reset and initialisation.
  EXPECT_EQ(var->LinearGetDefaultValue(1), QVariant(0));
  EXPECT_EQ(var->LinearGetDefaultValue(2), QVariant(5));
  var->LinearSetWord(SRC_INIT_REF, 9, 1, QString());
  var->ResetVar(SRC_INIT_REF);
  var->InitVar();
  EXPECT_EQ(var->LinearGetWordValue(SRC_INIT_REF, 1, QString()), 9);
}

// ---- JSON fields ----

QJsonObject DescriptorJson()
{
  // Each value lies past its field's width. ID 70000 reads back as 4464, which is 70000 - 65536.
  // COMM_ID 2.9 is truncated to 2. Rev 300 becomes 300 - 256 = 44. The text "x" for Ver gives 0.
  // The number in Resp gives an empty string.
  return QJsonObject{{"Name", "N"},    {"Type", "T"}, {"Group", "G"},        {"ID", 70000},
                     {"COMM_ID", 2.9}, {"Rev", 300},  {"Ver", "x"},          {"Flag", 4294967295.0},
                     {"Cmd", "C"},     {"Resp", 5},   {"ExportCat", "NONE"}, {"ItemType", "Word"}};
}

TEST(VarsJson, FieldsAreTruncatedAndCutToTheirWidth)
{
  CLASS_VARS_WORD var{QJsonObject()};
  ASSERT_TRUE(var.FromJson(DescriptorJson()));
  EXPECT_EQ(var.GetVarID(), 4464);
  EXPECT_EQ(var.GetCommID(), 2);
  EXPECT_EQ(var.GetVarRevision(), 44);
  EXPECT_EQ(var.GetVerVar(), 0);
  EXPECT_EQ(var.GetFlags(), 4294967295u);
  EXPECT_EQ(var.GetRespStr(), "");
  EXPECT_EQ(var.GetExportCategory(), "NONE");
  EXPECT_EQ(var.GetIndex(), nullptr);
}

// The same variable is reused after each refusal. A refused load leaves the name empty and the
// index null, and a dimension without Max makes the whole index refused.
TEST(VarsJson, MissingKeyOrInvalidIndexIsRefused)
{
  CLASS_VARS_WORD var{QJsonObject()};
  QJsonObject json = DescriptorJson();
  json.remove("ItemType");
  EXPECT_FALSE(var.FromJson(json));
  EXPECT_TRUE(var.GetVarName().isEmpty());

  json = DescriptorJson();
  json.insert("IndexObj", QJsonObject{{"Name", "I"}, {"Dim", QJsonArray{QJsonObject{{"Name", "D"}, {"Min", 1}}}}});
  EXPECT_FALSE(var.FromJson(json));
  EXPECT_EQ(var.GetIndex(), nullptr);

  json.insert("IndexObj",
              QJsonObject{{"Name", "I"}, {"Dim", QJsonArray{QJsonObject{{"Name", "D"}, {"Min", 1}, {"Max", 4}}}}});
  EXPECT_TRUE(var.FromJson(json));
  ASSERT_NE(var.GetIndex(), nullptr);
  EXPECT_EQ(var.GetItemCount(), 4u);
}

TEST(VarsJson, DescriptorFormHoldsTwelveKeysWithoutIndexAndMemory)
{
  auto var = MakeWord(nullptr);
  // The qualified call skips the kind's override and yields only the shared descriptor keys.
  QJsonObject const json = var->CLASS_VARS::ToJson();
  QStringList keys = json.keys();
  keys.sort();
  QStringList expected{"Name", "Type", "Group", "ID",   "COMM_ID",   "Rev",
                       "Ver",  "Flag", "Cmd",   "Resp", "ExportCat", "ItemType"};
  expected.sort();
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(json.value("Flag").toDouble(), 25.0);
  EXPECT_EQ(CLASS_VARS::GetTypeFromJson(json), "Word");
  // A non-string ItemType gives an empty type.
  EXPECT_EQ(CLASS_VARS::GetTypeFromJson(QJsonObject{{"ItemType", 3}}), "");
}

// ---- XML ----

QString Xml(CLASS_VARS* var)
{
  QString text;
  QXmlStreamWriter writer(&text);
  writer.setAutoFormatting(true);
  writer.writeStartElement("Var");
  var->ToXML(writer);
  writer.writeEndElement();
  return text;
}

TEST(VarsXml, WordVariableMatchesTheExpectedDocument)
{
  CLASS_VARS_DIM dim("D", 1, 2, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  HookRecorder hooks;
  auto var = MakeWord(&index, 0x19, 1000, HookRecorder::Table());
  var->LinearSetWord(SRC_INIT_REF, 42, 1, QString());
  // Calls recorded while setting the value are dropped, so that only the reads made while writing
  // XML are counted. Dimension 1..2 has two elements, so there are two Get pairs.
  hooks.calls.clear();
  QString const xml = Xml(var.get());
  // Values are read through the hooks, under the INTERNAL source.
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeGet", "OnAfterGet", "OnBeforeGet", "OnAfterGet"}));
  EXPECT_EQ(hooks.calls.value(0).sources, SRC_INTERNAL_REF);

  QFile golden(VDD_FIXTURES_DIR "/vars/word_variable.xml");
  // With VDD_UPDATE_GOLDEN set, the golden file is first rewritten from the current output, so the
  // comparison below then passes by construction.
  if (qEnvironmentVariableIsSet("VDD_UPDATE_GOLDEN")) {
    ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
    golden.write(xml.toUtf8());
    golden.close();
  }
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(xml, QString::fromUtf8(golden.readAll()));
}

// Across the rows, bit 0x08 gives read access and sets Filter to true, and bit 0x10 gives write
// access. Both bits together give RW. Every variable here has no index, so its Range is the single
// count 1.
TEST(VarsXml, FilterAndAccessFollowTheExternalBits)
{
  struct Row {
    unsigned int flags;
    char const* filter;
    char const* access;
  };
  Row const rows[] = {{0x18, "true", "RW"}, {0x08, "true", "RO"}, {0x10, "false", "WO"}, {0x01, "false", ""}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.flags);
    QString const xml = Xml(MakeWord(nullptr, row.flags).get());
    EXPECT_TRUE(xml.contains(QStringLiteral("<Filter>%1</Filter>").arg(row.filter))) << xml.toStdString();
    // Neither right: one empty-element tag.
    QString const access = *row.access ? QStringLiteral("<Access>%1</Access>").arg(row.access) : "<Access/>";
    EXPECT_TRUE(xml.contains(access)) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Range>\n        <int>1</int>\n    </Range>")) << xml.toStdString();
  }
}

TEST(VarsXml, ValueLongerThanTheMaximumIsNotCut)
{
  // The float variable has range 0..100 and default 2.25, with no index.
  CLASS_VARS_FLOAT var(1, 1, "T", "G", "F", 0, "item", 0.0f, 100.0f, 2.25f, true, nullptr, nullptr, "C", "R", 0, 0,
                       "NONE", nullptr, nullptr, nullptr, nullptr, nullptr);
  QString const xml = Xml(&var);
  EXPECT_TRUE(xml.contains("<VarValues>2.25</VarValues>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Memorized>false</Memorized>"));
}
} // namespace
