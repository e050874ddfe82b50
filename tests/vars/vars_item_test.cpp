// Value items on their own: construction, JSON form, caches and conversions.

#include "support/trace_capture.h"

#include "vars/vars_items.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// The base part alone, on a default-constructed item.
class BareItem : public CLASS_VARS_ITEM
{
public:
  // These overrides let the base class be built on its own: no default table, no cache instances,
  // adding an instance does nothing and erasing one reports false.
  bool HasMultipleDefaultValues() const override { return false; }
  void AddCacheInstance(QString const&) override {}

protected:
  bool HasCacheInstances() const override { return false; }
  bool EraseCacheInstance(QString const&) override { return false; }
};

// Carries the five base keys but no Type, and each check below changes only one key, so a result
// points at that key.
QJsonObject BaseJson()
{
  return QJsonObject{{"Name", "N"}, {"Size", 2}, {"Count", 3}, {"HasCache", true}, {"HasDefault", true}};
}

TEST(VarsItemBase, FromJsonReadsFiveKeysOrChangesNothing)
{
  // A default-constructed item writes all six keys, with an empty Type and Name, zero Size and
  // Count, and both flags false.
  BareItem item;
  EXPECT_EQ(
      item.ToJson(),
      QJsonObject({{"Type", ""}, {"Name", ""}, {"Size", 0}, {"Count", 0}, {"HasCache", false}, {"HasDefault", false}}));
  // Without HasDefault, FromJson returns false, and the name and count read next show that no key
  // was taken from the object.
  QJsonObject json = BaseJson();
  json.remove("HasDefault");
  EXPECT_FALSE(item.FromJson(json));
  EXPECT_EQ(item.GetName(), "");
  EXPECT_EQ(item.GetItemCount(), 0u);

  // Each row replaces one key of BaseJson and gives the size and cache flag that FromJson must
  // then hold.
  struct Row {
    char const* name;
    char const* key;
    QJsonValue value;
    unsigned int size;
    bool hasCache;
  };
  // Size 2.9 is truncated to 2; 70000 keeps its low 16 bits, 70000 - 65536 = 4464; and the text
  // "YES" for HasCache reads as false.
  Row const rows[] = {
      {"fraction truncated", "Size", 2.9, 2, true},
      {"low 16 bits kept", "Size", 70000, 4464, true},
      {"text is not a boolean", "HasCache", "YES", 2, false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    json = BaseJson();
    json.insert(row.key, row.value);
    // FromJson succeeds for every row, yet IsValid stays false, so reading the base keys alone
    // does not make this item valid.
    ASSERT_TRUE(item.FromJson(json));
    EXPECT_EQ(item.GetItemSize(), row.size);
    EXPECT_EQ(item.HasCache(), row.hasCache);
    EXPECT_FALSE(item.IsValid());
  }
  // A Type that is not a JSON string reads as an empty type name.
  EXPECT_EQ(CLASS_VARS_ITEM::GetTypeFromJson(QJsonObject{{"Type", 5}}), "");
}

TEST(VarsItemWord, OneDefaultFillsTheDefaultCacheButNotNewInstances)
{
  TraceCapture traces;
  // The item has range 10 to 20, cache on, the single default 15 and three elements, as its JSON
  // form below confirms.
  CLASS_VARS_ITEM_WORD item("W", 10, 20, true, quint16(15), 3);
  ASSERT_TRUE(item.IsValid());
  EXPECT_EQ(item.GetItemType(), "Word");
  // Each Word element takes two bytes.
  EXPECT_EQ(item.GetItemSize(), 2);
  EXPECT_EQ(item.GetDefaultValue(2), 15);
  EXPECT_FALSE(item.HasMultipleDefaultValues());
  // The default cache, keyed by the empty string, starts with every element at the default 15.
  EXPECT_EQ(item.GetCacheValue(2, ""), 15);
  // An instance added later starts each element at the minimum 10, not at the single default.
  item.AddCacheInstance("A");
  EXPECT_EQ(item.GetCacheValue(1, "A"), 10);
  // Past the end of an instance reads as 0.
  EXPECT_EQ(item.GetCacheValue(3, "A"), 0);
  // With one default, ToJson writes SingleDefault and no TabDefault, and Values is the default
  // cache, three copies of 15.
  QJsonObject const json = item.ToJson();
  EXPECT_EQ(json.value("Min"), QJsonValue(10));
  EXPECT_EQ(json.value("Max"), QJsonValue(20));
  EXPECT_EQ(json.value("Values"), QJsonValue(QJsonArray{15, 15, 15}));
  EXPECT_EQ(json.value("SingleDefault"), QJsonValue(15));
  EXPECT_FALSE(json.contains("TabDefault"));
  // None of these calls traced an error, including the read past the end of instance A.
  EXPECT_TRUE(traces.errors().isEmpty());
}

TEST(VarsItemWord, PerElementDefaultsAreCopiedIntoEveryInstance)
{
  unsigned short const defaults[] = {1, 2, 3};
  // A table of three defaults gives each element its own default, so HasMultipleDefaultValues
  // turns true.
  CLASS_VARS_ITEM_WORD item("W", 0, 9, true, defaults, 3);
  EXPECT_TRUE(item.HasMultipleDefaultValues());
  EXPECT_EQ(item.GetDefaultValue(1), 2);
  EXPECT_EQ(item.GetCacheValue(2, ""), 3);
  // Unlike the single-default case, a new instance copies the table, so element 0 of B reads 1
  // rather than the minimum.
  item.AddCacheInstance("B");
  EXPECT_EQ(item.GetCacheValue(0, "B"), 1);
  // The table is written as TabDefault, and SingleDefault is left out.
  QJsonObject const json = item.ToJson();
  EXPECT_EQ(json.value("TabDefault"), QJsonValue(QJsonArray{1, 2, 3}));
  EXPECT_FALSE(json.contains("SingleDefault"));
}

TEST(VarsItemWord, ZeroItemsAndNoCache)
{
  TraceCapture traces;
  // A count of zero is refused at construction with a trace, and the item stays invalid.
  CLASS_VARS_ITEM_WORD empty("W", 0, 9, true, quint16(1), 0);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(traces.hasError("Can't allocate a object of 0 item"));
  // The constructor without a default value, given a count of zero, is refused and traced the same
  // way.
  CLASS_VARS_ITEM_WORD noDefault("W", 0, 9, true, 0u);
  EXPECT_FALSE(noDefault.IsValid());
  ASSERT_EQ(traces.errors().size(), 2);
  // Named after the item class and at the line of the constructor that refused.
  QString const first = traces.errors()[0].section(' ', 1, 3);
  QString const second = traces.errors()[1].section(' ', 1, 3);
  EXPECT_TRUE(first.startsWith("CLASS_VARS_ITEM_WORD() Line ")) << first.toStdString();
  EXPECT_TRUE(second.startsWith("CLASS_VARS_ITEM_WORD() Line ")) << second.toStdString();
  unsigned short const defaults[] = {1};
  // The table constructor with a count of zero is refused too, giving the third trace.
  CLASS_VARS_ITEM_WORD noItems("W", 0, 9, true, defaults, 0);
  ASSERT_EQ(traces.errors().size(), 3);
  QString const third = traces.errors()[2].section(' ', 1, 3);
  EXPECT_TRUE(third.startsWith("CLASS_VARS_ITEM_WORD() Line ")) << third.toStdString();
  EXPECT_NE(first, third); // another constructor, another line

  traces.clear();
  // With cache off, the default cache reads the minimum 4 rather than the default 6, and the write
  // of 7 changes nothing and traces nothing.
  CLASS_VARS_ITEM_WORD uncached("W", 4, 9, false, quint16(6), 2);
  ASSERT_TRUE(uncached.IsValid());
  EXPECT_EQ(uncached.GetCacheValue(0, ""), 4);
  uncached.SetCacheValue(0, 7, "");
  EXPECT_EQ(uncached.GetCacheValue(0, ""), 4);
  EXPECT_TRUE(traces.errors().isEmpty());
  // Adding and then removing an instance are each refused with a trace, which makes two errors.
  uncached.AddCacheInstance("A");
  uncached.RemoveCacheInstance("A");
  EXPECT_EQ(traces.errors().size(), 2);
  EXPECT_TRUE(traces.hasError("Cache is forbidden for this variable"));
  // An item without a cache has no Values key in its JSON form.
  EXPECT_FALSE(uncached.ToJson().contains("Values"));
}

TEST(VarsItemWord, InstancesComeAndGoByKey)
{
  TraceCapture traces;
  CLASS_VARS_ITEM_WORD item("W", 0, 9, true, quint16(5), 2);
  // Before any instance exists, an unknown key reads 0 and traces a failed get, and writing to it
  // traces a failed set.
  EXPECT_EQ(item.GetCacheValue(0, "A"), 0);
  EXPECT_TRUE(traces.hasError("Failed to get cache for :A"));
  item.SetCacheValue(0, 7, "A");
  EXPECT_TRUE(traces.hasError("Failed to set cache for :A"));
  // Index 2 equals Count 2 and is refused, so valid indexes run from 0 to Count - 1.
  item.SetCacheValue(2, 7, "");
  EXPECT_TRUE(traces.hasError("Cache index 2 refused (Count=2) for cache key : "));

  item.AddCacheInstance("B");
  item.SetCacheValue(1, 8, "B");
  // Adding B a second time is traced but leaves B's contents alone, so the 8 written before still
  // reads back.
  item.AddCacheInstance("B");
  EXPECT_TRUE(traces.hasError("Cache already exist for cache key : B"));
  EXPECT_EQ(item.GetCacheValue(1, "B"), 8);
  // Removing a key that was never added is traced and changes nothing.
  item.RemoveCacheInstance("X");
  EXPECT_TRUE(traces.hasError("Failed to removed inexistant cache for cache key : X"));
  // The default cache is not protected; the other instance stays, and the JSON form no
  // longer has values to write.
  item.RemoveCacheInstance("");
  EXPECT_EQ(item.GetCacheValue(1, "B"), 8);
  EXPECT_FALSE(item.ToJson().contains("Values"));
  // Once B is removed, reading it returns 0 without any trace, unlike the read of the unknown key
  // A at the start.
  item.RemoveCacheInstance("B");
  traces.clear();
  EXPECT_EQ(item.GetCacheValue(1, "B"), 0);
  EXPECT_TRUE(traces.errors().isEmpty());
}

// ---- construction from JSON ----

QJsonObject WordJson()
{
  // A complete Word description: three values for three elements, range 10 to 20 and the single
  // default 15; each row below alters one key.
  return QJsonObject{{"Type", "Word"},     {"Name", "W"},      {"Size", 2},
                     {"Count", 3},         {"HasCache", true}, {"HasDefault", true},
                     {"Min", 10},          {"Max", 20},        {"Values", QJsonArray{11, 12, 13}},
                     {"SingleDefault", 15}};
}

TEST(VarsItemJson, IncompleteObjectsGiveInvalidItemsWithoutTrace)
{
  TraceCapture traces;
  // Each row names one change applied to a fresh copy of WordJson.
  struct Row {
    char const* name;
    std::function<void(QJsonObject&)> change;
  };
  // The Type text is compared case by case, array lengths are checked against Count, and
  // HasDefault true with no SingleDefault is refused.
  Row const rows[] = {
      {"type word in lower case", [](QJsonObject& o) { o.insert("Type", "word"); }},
      {"no Max", [](QJsonObject& o) { o.remove("Max"); }},
      {"no Count", [](QJsonObject& o) { o.remove("Count"); }},
      {"Values shorter than Count",
       [](QJsonObject& o) {
         o.insert("Values", QJsonArray{1, 2});
       }},
      {"TabDefault longer than Count",
       [](QJsonObject& o) {
         o.insert("TabDefault", QJsonArray{1, 2, 3, 4});
       }},
      {"default announced but missing", [](QJsonObject& o) { o.remove("SingleDefault"); }},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonObject json = WordJson();
    row.change(json);
    EXPECT_FALSE(CLASS_VARS_ITEM_WORD(json).IsValid());
  }
  // All of these refusals are silent: no row records an error trace.
  EXPECT_TRUE(traces.errors().isEmpty());
}

TEST(VarsItemJson, ValuesAloneDecideTheDefaultCache)
{
  // Values alone fills the default cache, even with HasCache false, so element 2 reads the third
  // entry, 13.
  QJsonObject json = WordJson();
  json.insert("HasCache", false);
  CLASS_VARS_ITEM_WORD cached(json);
  ASSERT_TRUE(cached.IsValid());
  EXPECT_EQ(cached.GetCacheValue(2, ""), 13);

  // Without Values the item is valid but has no default cache, even though HasCache is true.
  json.remove("Values");
  json.insert("HasCache", true);
  CLASS_VARS_ITEM_WORD uncached(json);
  ASSERT_TRUE(uncached.IsValid());
  EXPECT_FALSE(uncached.ToJson().contains("Values"));

  json = WordJson();
  json.insert("HasDefault", false);
  json.remove("SingleDefault");
  // With no default at all, elements read as the minimum 10.
  CLASS_VARS_ITEM_WORD noDefault(json);
  ASSERT_TRUE(noDefault.IsValid());
  EXPECT_EQ(noDefault.GetDefaultValue(0), 10);

  // A single default given without the flag is used but not written back.
  json.insert("SingleDefault", 17);
  CLASS_VARS_ITEM_WORD unannounced(json);
  EXPECT_EQ(unannounced.GetDefaultValue(1), 17);
  EXPECT_FALSE(unannounced.ToJson().contains("SingleDefault"));

  // A count of zero with an empty Values array is accepted from JSON, although the value
  // constructors refuse zero elements.
  json = WordJson();
  json.insert("Count", 0);
  json.insert("Values", QJsonArray{});
  EXPECT_TRUE(CLASS_VARS_ITEM_WORD(json).IsValid());
}

TEST(VarsItemJson, ValuesAreConvertedToTheKindsWidth)
{
  QJsonObject byteJson = WordJson();
  byteJson.insert("Type", "Byte");
  byteJson.insert("Max", 300);
  byteJson.insert("Values", QJsonArray{1, "text", 259});
  CLASS_VARS_ITEM_BYTE byte(byteJson);
  ASSERT_TRUE(byte.IsValid());
  // Values are cut to the kind's width: Max 300 keeps its low byte, 300 - 256 = 44, and 259
  // becomes 3, while the text entry reads as 0.
  EXPECT_EQ(byte.GetMax(), 44);
  EXPECT_EQ(byte.GetCacheValue(1, ""), 0);
  EXPECT_EQ(byte.GetCacheValue(2, ""), 3);
  // What came in is written back as it came, not as it reads.
  EXPECT_EQ(byte.ToJson().value("Values").toArray().at(2), QJsonValue(259));

  QJsonObject dwordJson = WordJson();
  dwordJson.insert("Type", "DWord");
  dwordJson.insert("Min", -1);
  // For DWord, -1 as Min or as a value reads as 4294967295, the unsigned 32-bit form of -1, and
  // 2.7 is truncated to 2.
  dwordJson.insert("Values", QJsonArray{4294967295.0, 2.7, -1});
  CLASS_VARS_ITEM_DWORD dword(dwordJson);
  ASSERT_TRUE(dword.IsValid());
  EXPECT_EQ(dword.GetMin(), 4294967295u);
  EXPECT_EQ(dword.GetCacheValue(0, ""), 4294967295u);
  EXPECT_EQ(dword.GetCacheValue(1, ""), 2u);
  EXPECT_EQ(dword.GetCacheValue(2, ""), 4294967295u);
  // The largest 32-bit value goes back out as the double 4294967295.0, which holds it exactly.
  EXPECT_EQ(dword.ToJson().value("Values").toArray().at(0), QJsonValue(4294967295.0));

  QJsonObject boolJson = WordJson();
  boolJson.insert("Type", "Bool");
  // For Bool only a JSON true counts: Min 1 and the value 1 both read as false.
  boolJson.insert("Min", 1);
  boolJson.insert("Max", true);
  boolJson.insert("Values", QJsonArray{true, 1, false});
  CLASS_VARS_ITEM_BOOL flag(boolJson);
  ASSERT_TRUE(flag.IsValid());
  EXPECT_FALSE(flag.GetMin());
  EXPECT_TRUE(flag.GetCacheValue(0, ""));
  EXPECT_FALSE(flag.GetCacheValue(1, ""));

  QJsonObject floatJson = WordJson();
  floatJson.insert("Type", "Float");
  // Float values are narrowed from double, so 1e300 overflows to infinity, while ToJson writes
  // back the double 0.1 exactly as given.
  floatJson.insert("Values", QJsonArray{0.1, 1e300, 2});
  CLASS_VARS_ITEM_FLOAT number(floatJson);
  ASSERT_TRUE(number.IsValid());
  EXPECT_EQ(number.GetCacheValue(0, ""), 0.1f);
  EXPECT_TRUE(std::isinf(number.GetCacheValue(1, "")));
  EXPECT_EQ(number.ToJson().value("Values").toArray().at(0), QJsonValue(0.1));
}

TEST(VarsItemJson, DWordKeepsItsLargestValueExactly)
{
  // Round trip at the top of the 32-bit range: the value and Max both survive ToJson and the JSON
  // constructor without loss.
  CLASS_VARS_ITEM_DWORD item("D", 0, 4294967295u, true, 4294967295u, 1);
  QJsonObject const json = item.ToJson();
  EXPECT_EQ(json.value("Values").toArray().at(0).toDouble(), 4294967295.0);
  CLASS_VARS_ITEM_DWORD copy(json);
  EXPECT_EQ(copy.GetCacheValue(0, ""), 4294967295u);
  EXPECT_EQ(copy.GetMax(), 4294967295u);
}

// ---- text items ----

TEST(VarsItemString, DefaultsAndNewInstances)
{
  TraceCapture traces;
  // Without a default argument, the string default reads as the minimum character, here "A".
  CLASS_VARS_ITEM_STRING plain("S", QChar('A'), QChar('z'), 16, true, 3);
  EXPECT_EQ(plain.GetDefaultValue(0), "A");
  CLASS_VARS_ITEM_STRING item("S", QChar('A'), QChar('z'), 16, true, QString("abc"), 2);
  EXPECT_EQ(item.GetItemSize(), 16);
  EXPECT_EQ(item.GetCacheValue(1, ""), "abc");
  // A new instance starts element 1 at the minimum character, and index 2, past Count 2, reads as
  // an empty text.
  item.AddCacheInstance("B");
  EXPECT_EQ(item.GetCacheValue(1, "B"), "A");
  EXPECT_EQ(item.GetCacheValue(2, "B"), "");
  EXPECT_TRUE(item.GetCacheValue(0, "C").isEmpty());
  EXPECT_TRUE(traces.hasError("Failed to get cache for :C"));
  // With cache off, reading the default cache gives a null QString, not merely an empty one.
  CLASS_VARS_ITEM_STRING uncached("S", QChar('A'), QChar('z'), 16, false, QString("abc"), 1);
  EXPECT_TRUE(uncached.GetCacheValue(0, "").isNull());

  char const* texts[] = {"d\xc3\xa9j\xc3\xa0", nullptr};
  // The null table entry becomes an empty default, and both entries, the null one included, are
  // written as TabDefault.
  CLASS_VARS_ITEM_STRING table("S", QChar(' '), QChar(0xFF), 16, true, texts, 2);
  EXPECT_EQ(table.GetCacheValue(0, ""), QString::fromUtf8("d\xc3\xa9j\xc3\xa0"));
  EXPECT_EQ(table.GetDefaultValue(1), "");
  EXPECT_EQ(table.ToJson().value("TabDefault").toArray().size(), 2);
}

TEST(VarsItemString, JsonFormReadsBackTheSameCharacters)
{
  // Min and Max are written as one-character strings, and building from that JSON gives back the
  // same object.
  CLASS_VARS_ITEM_STRING item("S", QChar(0x20), QChar(0xFFE9), 16, true, QString("abc"), 2);
  QJsonObject const json = item.ToJson();
  EXPECT_EQ(json.value("Min"), QJsonValue(" "));
  EXPECT_EQ(json.value("Max").toString(), QString(QChar(0xFFE9)));
  EXPECT_EQ(json.value("SingleDefault"), QJsonValue("abc"));
  CLASS_VARS_ITEM_STRING copy(json);
  ASSERT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.GetMin(), QChar(0x20));
  EXPECT_EQ(copy.GetMax(), QChar(0xFFE9));
  EXPECT_EQ(copy.ToJson(), json);
  // Through a text document too (a NUL minimum survives as "\u0000").
  CLASS_VARS_ITEM_STRING nul("S", QChar(0), QChar('~'), 4, false, 1);
  CLASS_VARS_ITEM_STRING reread(QJsonDocument::fromJson(QJsonDocument(nul.ToJson()).toJson()).object());
  EXPECT_EQ(reread.GetMin(), QChar(0));
  EXPECT_EQ(reread.GetMax(), QChar('~'));

  QJsonObject numbers = json;
  // Numeric Min and Max are read as character codes, so 65 gives 'A' and 90 gives 'Z'.
  numbers.insert("Min", 65);
  numbers.insert("Max", 90);
  CLASS_VARS_ITEM_STRING fromCodes(numbers);
  EXPECT_EQ(fromCodes.GetMin(), QChar('A'));
  EXPECT_EQ(fromCodes.GetMax(), QChar('Z'));

  QJsonObject wrongType = json;
  wrongType.insert("Type", "Word");
  // A Word type makes the string constructor refuse the object and leave its type name empty.
  CLASS_VARS_ITEM_STRING invalid(wrongType);
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.GetItemType(), "");
}
} // namespace
