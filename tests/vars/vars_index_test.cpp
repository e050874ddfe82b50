// Dimensions, indexes, enumerations and the memory-bank record.

#include "support/trace_capture.h"

#include "vars/vars_dim.h"
#include "vars/vars_enum.h"
#include "vars/vars_index.h"
#include "vars/vars_mem_info.h"

#include <QJsonArray>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

namespace
{
// Builds the JSON form of a dimension; ToJson is expected to give the same object back.
QJsonObject Dim(char const* name, double min, double max)
{
  return QJsonObject{{"Name", name}, {"Min", min}, {"Max", max}};
}

// The range includes both ends, so 1..4 holds four values. The XML form is just that count.
TEST(VarsDim, RangeCountAndForms)
{
  CLASS_VARS_DIM dim(Dim("D", 1, 4));
  ASSERT_TRUE(dim.IsValid());
  EXPECT_EQ(dim.GetNumberOfValues(), 4u);
  EXPECT_FALSE(dim.IsInRange(0));
  EXPECT_TRUE(dim.IsInRange(4));
  EXPECT_FALSE(dim.IsInRange(5));
  EXPECT_EQ(dim.ToJson(), Dim("D", 1, 4));
  QString xml;
  QXmlStreamWriter writer(&xml);
  dim.ToXML(writer);
  EXPECT_EQ(xml, "<int>4</int>");
}

// A missing key makes the dimension invalid without tracing anything. A reversed range is traced
// whether it comes from JSON or from the constructor, hence two errors. Min equal to Max is a
// valid single value.
TEST(VarsDim, MissingKeyOrReversedRangeIsInvalid)
{
  TraceCapture traces;
  EXPECT_FALSE(CLASS_VARS_DIM(QJsonObject{{"Name", "D"}, {"Min", 1}}).IsValid());
  EXPECT_TRUE(traces.errors().isEmpty());
  EXPECT_FALSE(CLASS_VARS_DIM(Dim("D", 5, 4)).IsValid());
  EXPECT_FALSE(CLASS_VARS_DIM("R", 5, 4, nullptr).IsValid());
  EXPECT_EQ(traces.errors().size(), 2);
  EXPECT_TRUE(traces.hasError("Dimension R has its maximum 4 below its minimum 5"));
  EXPECT_TRUE(CLASS_VARS_DIM("One", 7, 7, nullptr).IsValid());
}

// Each weight is the product of the counts of the later dimensions: C has 5 values, so B weighs 5,
// and B has 2, so A weighs 10. That makes 3 * 2 * 5 = 30 items. Splitting 29: 29 / 10 = 2
// remainder 9, 9 / 5 = 1 remainder 4, giving A = 2, B = 1 + 1 and C = 4.
TEST(VarsIndex, ItemCountAndRowMajorWeights)
{
  CLASS_VARS_DIM a("A", 0, 2, nullptr), b("B", 1, 2, nullptr), c("C", 0, 4, nullptr);
  CLASS_VARS_INDEX index("I", {&a, &b, &c});
  ASSERT_TRUE(index.IsValid());
  EXPECT_EQ(index.GetNumberOfItems(), 30u);
  EXPECT_EQ(index.GetNumberOfDimensions(), 3);
  EXPECT_EQ(index.GetDimWeight(0), 10u);
  EXPECT_EQ(index.GetDimWeight(1), 5u);
  EXPECT_EQ(index.GetDimWeight(2), 1u);
  unsigned int out[3];
  index.GetIndexInArray(29, out);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 2u);
  EXPECT_EQ(out[2], 4u);
  // An index with no dimensions is valid and holds one item.
  CLASS_VARS_INDEX none("None", {});
  EXPECT_TRUE(none.IsValid());
  EXPECT_EQ(none.GetNumberOfItems(), 1u);
}

TEST(VarsIndex, JsonFormRoundTripsAndOwnsItsDimensions)
{
  QJsonObject const json{{"Name", "I"}, {"Dim", QJsonArray{Dim("A", 0, 3), Dim("B", 1, 2)}}};
  CLASS_VARS_INDEX index(json);
  ASSERT_TRUE(index.IsValid());
  EXPECT_EQ(index.GetNumberOfItems(), 8u);
  EXPECT_EQ(index.ToJson(), json);
  EXPECT_EQ(index.GetDim(1)->GetName(), "B");
  QString xml;
  QXmlStreamWriter writer(&xml);
  index.ToXML(writer);
  // The XML range lists each dimension's count in order.
  EXPECT_EQ(xml, "<Range><int>4</int><int>2</int></Range>");
}

// Every row is invalid with zero items, and only the reversed and oversized rows trace. 65536 *
// 65536 and 0..4294967295 each make 2^32, one past the largest unsigned value. 65536 * 65535 =
// 4294901760 still fits.
TEST(VarsIndex, IncompleteOrOversizedJsonIsInvalid)
{
  TraceCapture traces;
  struct Row {
    char const* name;
    QJsonObject json;
    bool traced;
  };
  Row const rows[] = {
      {"no Dim", QJsonObject{{"Name", "I"}}, false},
      {"empty Dim", QJsonObject{{"Name", "I"}, {"Dim", QJsonArray{}}}, false},
      {"Dim not an array", QJsonObject{{"Name", "I"}, {"Dim", 3}}, false},
      {"second dimension without Max",
       QJsonObject{{"Name", "I"}, {"Dim", QJsonArray{Dim("A", 0, 3), QJsonObject{{"Name", "B"}, {"Min", 0}}}}}, false},
      {"reversed dimension", QJsonObject{{"Name", "I"}, {"Dim", QJsonArray{Dim("A", 3, 0)}}}, true},
      {"2^32 items", QJsonObject{{"Name", "Big"}, {"Dim", QJsonArray{Dim("A", 0, 65535), Dim("B", 0, 65535)}}}, true},
      {"one dimension of 2^32 values", QJsonObject{{"Name", "Big"}, {"Dim", QJsonArray{Dim("A", 0, 4294967295.0)}}},
       true},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    traces.clear();
    CLASS_VARS_INDEX index(row.json);
    EXPECT_FALSE(index.IsValid());
    EXPECT_EQ(index.GetNumberOfItems(), 0u);
    EXPECT_EQ(!traces.errors().isEmpty(), row.traced);
  }
  CLASS_VARS_INDEX fits(QJsonObject{{"Name", "Fits"}, {"Dim", QJsonArray{Dim("A", 0, 65535), Dim("B", 0, 65534)}}});
  EXPECT_TRUE(fits.IsValid());
  EXPECT_EQ(fits.GetNumberOfItems(), 65536u * 65535u);
  // Traces are not cleared after the last row, so its oversize message is still held here.
  EXPECT_TRUE(traces.hasError("Index Big holds more than 4294967295 items"));
}

TEST(VarsIndex, IndexOverAnInvalidDimensionIsInvalid)
{
  TraceCapture traces;
  CLASS_VARS_DIM good("A", 0, 1, nullptr), reversed("B", 2, 1, nullptr);
  CLASS_VARS_INDEX index("I", {&good, &reversed});
  EXPECT_FALSE(index.IsValid());
  EXPECT_EQ(index.GetNumberOfItems(), 0u);
  EXPECT_TRUE(traces.hasError("Index I has a missing or invalid dimension"));
}

TEST(VarsEnum, CountIsTheWrappedWidthOfTheRange)
{
  struct Row {
    unsigned int min;
    unsigned int max;
    unsigned int count;
  };
  // The count is max - min + 1 in wrapping unsigned arithmetic. So 5..4 and 1..0 give 0, and
  // 0..4294967295 wraps to 0.
  Row const rows[] = {{0, 0, 1}, {5, 4, 0}, {1, 0, 0}, {0, 4294967295u, 0}, {0, 9, 10}};
  for (Row const& row : rows)
    EXPECT_EQ(CLASS_VARS_ENUM("E", row.min, row.max, {}).GetCount(), row.count) << row.min << ".." << row.max;
}

TEST(VarsEnum, LookupsByNameAndByValue)
{
  // Two keys share the value 2, so a lookup by value may give either one.
  CLASS_VARS_ENUM const modes("Modes", 0, 9, {{"Off", 0}, {"On", 1}, {"Auto", 2}, {"Also", 2}});
  EXPECT_EQ(modes.GetName(), "Modes");
  EXPECT_EQ(modes.GetValueByKey("Auto"), 2u);
  // Key lookup is case-sensitive. A missing key gives 0, the same value as Off.
  EXPECT_EQ(modes.GetValueByKey("auto"), 0u);
  EXPECT_EQ(modes.GetValueByKey("Missing"), 0u);
  EXPECT_EQ(CLASS_VARS_ENUM("Empty", 0, 0, {}).GetValueByKey("Off"), 0u);
  EXPECT_EQ(modes.GetKeyByValue(1), "On");
  EXPECT_TRUE(QStringList({"Auto", "Also"}).contains(modes.GetKeyByValue(2)));
  EXPECT_EQ(modes.GetKeyByValue(7), "");
  // The two lists run in parallel, entry for entry.
  QStringList const names = modes.GetValuesNameFromEnumData();
  QList<unsigned int> const values = modes.GetValuesFromEnumData();
  ASSERT_EQ(names.size(), 4);
  ASSERT_EQ(values.size(), 4);
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(modes.GetValueByKey(names.at(i)), values.at(i)) << names.at(i).toStdString();
}

// A minimal concrete record whose ToJson gives an empty object.
class MemInfo : public CLASS_ABSTRACT_VARSMEM_INFO
{
public:
  MemInfo() : CLASS_ABSTRACT_VARSMEM_INFO(false) {}
  QJsonObject ToJson() const override { return {}; }
};

// Setting the save flag before Register has no effect. Registering again replaces the identifier
// and clears the flag. Unregister returns how many entries it removed, 1 and then 0.
TEST(VarsMemInfo, BanksAreRegisteredWithAClearSaveFlag)
{
  MemInfo info;
  EXPECT_EQ(info.GetIdentifier("A"), -1);
  info.SetSaveFlag("A", true);
  EXPECT_FALSE(info.IsBeingSaved());
  info.Register("A", 3);
  info.SetSaveFlag("A", true);
  EXPECT_TRUE(info.IsBeingSaved());
  info.Register("A", 4);
  EXPECT_EQ(info.GetIdentifier("A"), 4);
  EXPECT_FALSE(info.IsBeingSaved());
  EXPECT_EQ(info.Unregister("A"), 1);
  EXPECT_EQ(info.Unregister("A"), 0);
  info.AddSupportedBank("X");
  EXPECT_TRUE(info.IsSupportedBank("X"));
  EXPECT_FALSE(info.IsSupportedBank("Y"));
}
} // namespace
