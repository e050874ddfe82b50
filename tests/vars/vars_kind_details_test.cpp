// What only some kinds do: value conversions, text and float rules, the four optional
// functions, the change signal across an event queue, and the lock.

#include "hook_recorder.h"
#include "support/trace_capture.h"

#include "vars/var_sources.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The HookRecorder declared in a test lists the calls made through this table by name, and every
// builder below uses it unless given another.
auto const* const allHooks = HookRecorder::Table();

// Only the range, default, index, hook table and the four optional functions vary between tests;
// every other constructor argument is fixed.
std::unique_ptr<CLASS_VARS_WORD>
MakeWord(unsigned short min, unsigned short max, unsigned short def, CLASS_VARS_INDEX const* index = nullptr,
         CLASS_VARS::_VARS_INIT_DESC const* hooks = allHooks, CLASS_VARS_WORD::ReadFunction read = nullptr,
         CLASS_VARS_WORD::WriteFunction write = nullptr, CLASS_VARS_WORD::InitFunction init = nullptr,
         CLASS_VARS_WORD::UserFunction user = nullptr)
{
  return std::make_unique<CLASS_VARS_WORD>(1, 1, "T", "G", "W", 0x1, "item", min, max, def, true, index, nullptr, "C",
                                           "R", 0, 0, "NONE", read, write, init, user, hooks);
}

// The string builder keeps the same fixed arguments and adds a maximum length, which becomes the
// item size.
std::unique_ptr<CLASS_VARS_STRING> MakeString(unsigned char maxLength, char min, char max, char const* def,
                                              CLASS_VARS::_VARS_INIT_DESC const* hooks = allHooks)
{
  return std::make_unique<CLASS_VARS_STRING>(1, 1, "T", "G", "S", 0x1, maxLength, "item", min, max, def, true, nullptr,
                                             nullptr, "C", "R", 0, 0, "NONE", nullptr, nullptr, nullptr, nullptr,
                                             hooks);
}

std::unique_ptr<CLASS_VARS_FLOAT> MakeFloat(float min, float max, float def)
{
  return std::make_unique<CLASS_VARS_FLOAT>(1, 1, "T", "G", "F", 0x1, "item", min, max, def, true, nullptr, nullptr,
                                            "C", "R", 0, 0, "NONE", nullptr, nullptr, nullptr, nullptr, allHooks);
}

TEST(VarsConversion, QVariantIsCutToTheKindsWidthBeforeTheRangeTest)
{
  struct Row {
    char const* name;
    unsigned short min;
    QVariant value;
    QVariant expected;
  };
  // Values are cut to 16 bits before the range test, so 70000 becomes 70000 - 65536 = 4464; a
  // non-numeric text becomes 0, which the minimum 10 refuses.
  Row const rows[] = {
      {"70000 keeps its low 16 bits", 0, QVariant(70000), QVariant(4464)},
      {"a text that is no number becomes 0", 0, QVariant("abc"), QVariant(0)},
      {"a numeric text converts", 0, QVariant("1234"), QVariant(1234)},
      {"0 below the minimum is refused", 10, QVariant("abc"), QVariant(10)},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    HookRecorder hooks;
    // Minimum and default are the same value, so a refused write reads back that minimum.
    auto word = MakeWord(row.min, 65535, row.min);
    word->LinearSet(SRC_EXTERN_REF, row.value, 0, QString());
    EXPECT_EQ(word->LinearGetValue(SRC_EXTERN_REF, 0, QString()), row.expected);
  }
  // A byte is cut to 8 bits, so 256 becomes 0, which lies inside 0 to 255 and is stored.
  CLASS_VARS_BYTE byte(1, 1, "T", "G", "B", 0, "item", 0, 255, quint8(7), true, nullptr, nullptr, "C", "R", 0, 0,
                       "NONE", nullptr, nullptr, nullptr, nullptr, nullptr);
  byte.LinearSet(SRC_EXTERN_REF, QVariant(256), 0, QString());
  EXPECT_EQ(byte.LinearGetValue(SRC_EXTERN_REF, 0, QString()), QVariant(0));
}

TEST(VarsString, LengthMustStayBelowTheItemSizeAndCharactersWithinTheRange)
{
  HookRecorder hooks;
  // With item size 32, the longest text accepted has 31 characters.
  auto text = MakeString(32, ' ', '~', "start");
  QString const longest(31, QLatin1Char('x'));
  text->LinearSetString(SRC_EXTERN_REF, longest, 0, QString());
  EXPECT_EQ(text->LinearGetStringValue(SRC_EXTERN_REF, 0, QString()), longest);

  struct Row {
    char const* name;
    QString value;
  };
  Row const refused[] = {
      {"as long as the item size", QString(32, QLatin1Char('y'))},
      {"a character below the range", QStringLiteral("ab\tc")},
      {"a character above the range", QString::fromUtf8("caf\xc3\xa9")},
  };
  for (Row const& row : refused) {
    SCOPED_TRACE(row.name);
    hooks.calls.clear();
    text->LinearSetString(SRC_EXTERN_REF, row.value, 0, QString());
    // A refused text runs only the before-set and unchanged hooks, and the unchanged hook carries
    // the 31 characters still stored.
    EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));
    EXPECT_EQ(hooks.Calls("OnAfterNotChange").value(0).value, QVariant(longest));
  }
  // An empty text has no character to test against the range, so it is accepted.
  text->LinearSetString(SRC_EXTERN_REF, QString(), 0, QString());
  EXPECT_EQ(text->LinearGetStringValue(SRC_EXTERN_REF, 0, QString()), QString());
}

TEST(VarsString, QVariantIsReadAsUtf8UpToTheFirstNul)
{
  HookRecorder hooks;
  auto text = MakeString(32, ' ', char(0xFF), "");
  // A QVariant holding a QString is stored as its characters.
  text->LinearSet(SRC_EXTERN_REF, QVariant(QString::fromUtf8("d\xc3\xa9j\xc3\xa0")), 0, QString());
  EXPECT_EQ(text->LinearGetStringValue(SRC_EXTERN_REF, 0, QString()), QString::fromUtf8("d\xc3\xa9j\xc3\xa0"));
  // A QByteArray is read as UTF-8 and cut at its first NUL, so of the nine bytes only "head" is
  // kept.
  text->LinearSet(SRC_EXTERN_REF, QVariant(QByteArray("head\0tail", 9)), 0, QString());
  EXPECT_EQ(text->LinearGetStringValue(SRC_EXTERN_REF, 0, QString()), "head");
}

TEST(VarsString, CharactersAreWidenedWithTheirSignAndNullDefaultIsEmpty)
{
  // A nullptr default gives an empty text, and the range comes back as QChar values.
  auto printable = MakeString(8, 0x20, 0x7E, nullptr);
  EXPECT_EQ(printable->GetStringMinValue(), QChar(0x20));
  EXPECT_EQ(printable->GetStringMaxValue(), QChar(0x7E));
  EXPECT_EQ(printable->GetMaxValue().userType(), int(QMetaType::QChar));
  EXPECT_TRUE(printable->LinearGetStringDefaultValue(0).isEmpty());
  // char(0xE9) is negative where char is signed, and widening keeps the sign, so the maximum
  // becomes QChar(0xFFE9) rather than 0xE9.
  auto latin = MakeString(8, 0x20, char(0xE9), "x");
  EXPECT_EQ(latin->GetStringMaxValue(), QChar(0xFFE9));
}

TEST(VarsFloat, NanIsRefusedAndMinusZeroEqualsZero)
{
  HookRecorder hooks;
  auto number = MakeFloat(-10.0f, 10.0f, 0.0f);
  // NaN fails the range test, so only the before-set and unchanged hooks run.
  number->LinearSetFloat(SRC_EXTERN_REF, std::numeric_limits<float>::quiet_NaN(), 0, QString());
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));

  hooks.calls.clear();
  // -0.0 compares equal to the stored +0.0, so it passes the range test and reaches the filter,
  // but it is reported unchanged.
  number->LinearSetFloat(SRC_EXTERN_REF, -0.0f, 0, QString());
  ASSERT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "DoNotFilter", "OnAfterNotChange"}));
  // The unchanged report carries the stored +0.0, not the -0.0 given.
  EXPECT_FALSE(std::signbit(hooks.Calls("OnAfterNotChange").value(0).value.toFloat()));
  EXPECT_FALSE(std::signbit(number->LinearGetFloatValue(SRC_EXTERN_REF, 0, QString())));
}

TEST(VarsFloat, NanElementAlwaysDiffersFromItsDefault)
{
  HookRecorder hooks;
  // NaN compares unequal even to itself, so the element holding the NaN default always counts as
  // differing from it, and the read runs both get hooks.
  auto number = MakeFloat(0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN());
  number->LinearGetAll(SRC_COM_INTERN_REF, true, QString());
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeGet", "OnAfterGet"}));
}

TEST(VarsBool, RangeFromTrueToTrueAcceptsOnlyTrue)
{
  HookRecorder hooks;
  // With minimum and maximum both true, false lies outside the range and is refused, so true stays
  // stored.
  CLASS_VARS_BOOL flag(1, 1, "T", "G", "B", 0x1, "item", true, true, true, true, nullptr, nullptr, "C", "R", 0, 0,
                       "NONE", nullptr, nullptr, nullptr, nullptr, allHooks);
  flag.LinearSetBool(SRC_EXTERN_REF, false, 0, QString());
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));
  EXPECT_TRUE(flag.LinearGetBoolValue(SRC_EXTERN_REF, 0, QString()));
}

// ---- the four optional functions ----

struct FunctionLog {
  // ReadWord returns readValue and counts its calls in reads; the two lists record each call to
  // the write and init functions.
  QList<QList<unsigned int>> writes; // new, old, index
  QList<QList<unsigned int>> inits;  // default, index
  unsigned int readValue = 77;
  int reads = 0;
};
// A global because the optional functions are plain function pointers with no capture; SetUp
// resets it before each test.
FunctionLog functionLog;

unsigned short ReadWord(CLASS_VARS_WORD*, QStringList*, unsigned int)
{
  ++functionLog.reads;
  return static_cast<unsigned short>(functionLog.readValue);
}
void WriteWord(CLASS_VARS_WORD*, QStringList*, unsigned short newValue, unsigned short oldValue, unsigned int index)
{
  functionLog.writes.append({newValue, oldValue, index});
}
void InitWord(CLASS_VARS_WORD*, unsigned short value, unsigned int index)
{
  functionLog.inits.append({value, index});
}
// UserWord returns true only for the exact arguments the test passes, so a true result shows they
// arrived unchanged.
bool UserWord(CLASS_VARS_WORD*, QStringList* sources, unsigned short value, unsigned int index, void* data)
{
  return sources->value(0) == "EXTERN" && value == 9 && index == 1000 && data == &functionLog;
}

class VarsFunctions : public ::testing::Test
{
protected:
  void SetUp() override { functionLog = FunctionLog(); }
  HookRecorder hooks;
  TraceCapture traces;
};

TEST_F(VarsFunctions, WriteFunctionReplacesTheCacheWriteAndSeesTheOldValue)
{
  // The write function receives new value 8, old value 5 and index 0 in place of the cache write,
  // so the cache keeps 5.
  auto word = MakeWord(0, 100, 5, nullptr, allHooks, nullptr, WriteWord);
  QSignalSpy spy(word.get(), &CLASS_VARS::SIGNAL_NewValueEvent);
  word->LinearSetWord(SRC_EXTERN_REF, 8, 0, QString());
  ASSERT_EQ(functionLog.writes.size(), 1);
  EXPECT_EQ(functionLog.writes.at(0), QList<unsigned int>({8, 5, 0}));
  // The cache was not written: the read-back and the signal carry what it holds.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(3), QVariant(5));
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 5);

  // With the filter lifted the old value handed over is the new one.
  hooks.doNotFilter = true;
  word->LinearSetWord(SRC_EXTERN_REF, 9, 0, QString());
  EXPECT_EQ(functionLog.writes.at(1), QList<unsigned int>({9, 9, 0}));
}

TEST_F(VarsFunctions, ReadFunctionReplacesEveryCacheReadWhateverTheKey)
{
  // The read function answers every read, even for the unknown key Nope, without tracing, and its
  // 77 becomes the old value handed to the write function.
  auto word = MakeWord(0, 100, 5, nullptr, allHooks, ReadWord, WriteWord);
  EXPECT_EQ(word->LinearGetWord(SRC_EXTERN_REF, 0, "Nope"), 77);
  EXPECT_TRUE(traces.errors().isEmpty());
  word->SetWordMultiCache(SRC_EXTERN_REF, 9, "Nope", VARS_INDEX_END);
  ASSERT_EQ(functionLog.writes.size(), 1);
  EXPECT_EQ(functionLog.writes.at(0), QList<unsigned int>({9, 77, 0}));
  // The cache itself still holds the default 5, since neither call wrote to it.
  EXPECT_EQ(word->CacheReadVarValue(0, QString()), 5);

  // A refusal without after-hook reads nothing.
  CLASS_VARS::_VARS_INIT_DESC const refuseOnly{
      nullptr, nullptr, nullptr, nullptr, [](CLASS_VARS*, QStringList const&) {
                                                 return false; }, nullptr, nullptr};
  auto refused = MakeWord(0, 100, 5, nullptr, &refuseOnly, ReadWord);
  // Counting reads before the write shows that the refused write made no call to ReadWord.
  int const reads = functionLog.reads;
  refused->LinearSetWord(SRC_EXTERN_REF, 9, 0, QString());
  EXPECT_EQ(functionLog.reads, reads);
}

TEST_F(VarsFunctions, InitFunctionReplacesTheCacheWriteOfInitialisation)
{
  // A dimension from 0 to 2 gives three elements, and InitVar hands each default and index to the
  // init function instead of writing the cache.
  CLASS_VARS_DIM dim("D", 0, 2, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  auto word = MakeWord(0, 100, 5, &index, allHooks, nullptr, nullptr, InitWord);
  word->LinearSetWord(SRC_EXTERN_REF, 8, 2, QString());
  word->InitVar();
  EXPECT_EQ(functionLog.inits, QList<QList<unsigned int>>({{5, 0}, {5, 1}, {5, 2}}));
  // Because the cache was not written, element 2 keeps the 8 set before initialisation.
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 2, QString()), 8);
}

TEST_F(VarsFunctions, UserFunctionGetsItsArgumentsUncheckedAndReportsItsResult)
{
  auto without = MakeWord(0, 100, 5);
  QStringList sources = SRC_EXTERN_REF;
  // With no user function set, CallUserFunction returns false.
  EXPECT_FALSE(without->CallUserFunction(&sources, QVariant(9), 1000, &functionLog));
  auto with = MakeWord(0, 100, 5, nullptr, allHooks, nullptr, nullptr, nullptr, UserWord);
  // The QVariant 65545 is cut to 16 bits, 65545 - 65536 = 9, which is the value UserWord expects.
  EXPECT_TRUE(with->CallUserFunction(&sources, QVariant(65545), 1000, &functionLog));
  // 8 is not 9, so UserWord returns false; none of these calls runs a hook.
  EXPECT_FALSE(with->CallWordUserFunction(&sources, 8, 1000, &functionLog));
  EXPECT_TRUE(hooks.calls.isEmpty());
}

// ---- defaults ----

TEST(VarsDefaults, PerElementDefaultsAreReadResetAndCopiedIntoNewInstances)
{
  HookRecorder hooks;
  CLASS_VARS_DIM dim("D", 0, 2, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  unsigned short const defaults[] = {1, 2, 3};
  // A dimension from 0 to 2 matches the three-entry table, one default per element.
  CLASS_VARS_WORD word(1, 1, "T", "G", "W", 0x1, "item", 0, 100, defaults, true, &index, nullptr, "C", "R", 0, 0,
                       "NONE", nullptr, nullptr, nullptr, nullptr, allHooks);
  EXPECT_TRUE(word.HasMultipleDefaultValues());
  EXPECT_EQ(word.LinearGetDefaultValue(1), QVariant(2));
  // The coordinates end with VARS_INDEX_END, so the single coordinate 2 selects the third default,
  // 3.
  EXPECT_EQ(word.GetWordDefaultValue(0, 2u, VARS_INDEX_END), 3);
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 2, QString()), 3);
  word.LinearSetWord(SRC_EXTERN_REF, 50, 1, QString());
  // ResetIndex restores element 1 to its own default 2, not to the first entry.
  word.ResetIndex(SRC_EXTERN_REF, 1u, VARS_INDEX_END);
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 1, QString()), 2);
  word.AddCacheInstance("B");
  // A new instance copies the table, so element 2 of B reads 3.
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 2, "B"), 3);

  char const* texts[] = {"one", nullptr};
  CLASS_VARS_DIM two("D", 0, 1, nullptr);
  CLASS_VARS_INDEX pair("I", {&two});
  // A dimension from 0 to 1 gives two elements for the two-entry table, whose null entry becomes
  // an empty default.
  CLASS_VARS_STRING text(1, 1, "T", "G", "S", 0, 8, "item", ' ', '~', texts, true, &pair, nullptr, "C", "R", 0, 0,
                         "NONE", nullptr, nullptr, nullptr, nullptr, allHooks);
  EXPECT_EQ(text.LinearGetStringDefaultValue(0), "one");
  EXPECT_EQ(text.LinearGetStringDefaultValue(1), "");
  // Past the table's end a default reads as the kind's zero.
  EXPECT_EQ(text.LinearGetStringDefaultValue(7), "");
  EXPECT_EQ(word.LinearGetWordDefaultValue(9), 0);
}

TEST(VarsDefaults, DefaultOutsideTheRangeIsNotWrittenByReset)
{
  HookRecorder hooks;
  // The default 5 lies below the minimum 10, yet the element still starts at 5.
  auto word = MakeWord(10, 20, 5);
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 5);
  word->LinearSetWord(SRC_EXTERN_REF, 12, 0, QString());
  hooks.calls.clear();
  // ResetVar goes through the range test, so 5 is refused and the stored 12 stays.
  word->ResetVar(SRC_EXTERN_REF);
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "OnAfterNotChange"}));
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 12);
  // Initialisation makes no range test.
  word->InitVar();
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 5);
}

TEST(VarsDefaults, ItemWithoutDefaultIsResetButNotInitialisedWhole)
{
  HookRecorder hooks;
  // The JSON form of a valid word is rebuilt with its default removed, so the variable is built
  // from an item without a default.
  QJsonObject json = MakeWord(10, 20, 15)->ToJson();
  QJsonObject item = json.value("ItemObj").toObject();
  item.insert("HasDefault", false);
  item.remove("SingleDefault");
  json.insert("ItemObj", item);
  CLASS_VARS_WORD word(json);
  ASSERT_TRUE(word.IsValid());
  EXPECT_FALSE(word.HasADefaultValue());
  word.LinearSetWord(SRC_EXTERN_REF, 18, 0, QString());
  // Without a default, InitVar leaves the 18 in place.
  word.InitVar();
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 18);
  // InitIndex on element 0 sets it to the minimum 10 instead, and ResetVar does the same below.
  word.InitIndex(0, VARS_INDEX_END);
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 10);
  word.LinearSetWord(SRC_EXTERN_REF, 18, 0, QString());
  word.ResetVar(SRC_EXTERN_REF);
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 10);
}

// ---- multi-cache on an item holding only the default cache ----

TEST(VarsMultiCache, MissingInstanceIsTracedAtEachAccessAndTheFallbackReported)
{
  HookRecorder hooks;
  TraceCapture traces;
  auto word = MakeWord(10, 100, 15);
  QSignalSpy spy(word.get(), &CLASS_VARS::SIGNAL_NewValueEvent);
  // Only the default cache exists, so reading instance B traces once and falls back to the minimum
  // 10.
  EXPECT_EQ(word->MultiCacheGetWord(SRC_EXTERN_REF, "B", VARS_INDEX_END), 10);
  EXPECT_EQ(traces.errors().size(), 1);
  EXPECT_TRUE(traces.hasError("Failed to get cache for :B"));

  traces.clear();
  hooks.calls.clear();
  // A write to B traces three times: the read of the old value, the write itself and the
  // read-back.
  word->SetWordMultiCache(SRC_EXTERN_REF, 50, "B", VARS_INDEX_END);
  QStringList const expected{"Failed to get cache for :B", "Failed to set cache for :B", "Failed to get cache for :B"};
  ASSERT_EQ(traces.errors().size(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(traces.errors().at(i).endsWith(expected.at(i))) << traces.errors().at(i).toStdString();
  // The after-change hook and the signal carry the fallback 10, not the 50 given.
  EXPECT_EQ(hooks.Calls("OnAfterChange").value(0).value, QVariant(10));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(3), QVariant(10));

  traces.clear();
  hooks.calls.clear();
  // Writing 10 matches the fallback old value, so it is reported unchanged after one traced read,
  // and the default cache keeps 15.
  word->SetWordMultiCache(SRC_EXTERN_REF, 10, "B", VARS_INDEX_END);
  EXPECT_EQ(traces.errors().size(), 1);
  EXPECT_EQ(hooks.Names(), QStringList({"OnBeforeSet", "DoNotFilter", "OnAfterNotChange"}));
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 15);
}

// ---- values of the JSON form that do not match the variable's layout ----

TEST(VarsLayout, ItemShorterThanTheIndexIsNeverWrittenPastItsEnd)
{
  TraceCapture traces;
  CLASS_VARS_DIM dim("D", 0, 5, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  QJsonObject json = MakeWord(0, 100, 15, &index)->ToJson();
  QJsonObject item = json.value("ItemObj").toObject();
  // The item holds two elements while the index has six, and GetItemCount reports the index's six.
  item.insert("Count", 2);
  item.insert("Values", QJsonArray{3, 4});
  json.insert("ItemObj", item);
  CLASS_VARS_WORD word(json);
  ASSERT_TRUE(word.IsValid());
  EXPECT_EQ(word.GetItemCount(), 6u);
  // Writing element 4 is refused by the two-element cache, so it reads 0, while element 1 keeps
  // its JSON value 4.
  word.LinearSetWord(SRC_EXTERN_REF, 9, 4, QString());
  EXPECT_TRUE(traces.hasError("Cache index 4 refused (Count=2) for cache key : "));
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 4, QString()), 0);
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 1, QString()), 4);
  // InitVar writes the default into elements the cache does have, so element 1 goes from 4 to 15.
  word.InitVar();
  EXPECT_EQ(word.LinearGetWordValue(SRC_EXTERN_REF, 1, QString()), 15);
}

TEST(VarsLayout, InvalidIndexGivesAVariableWithoutElements)
{
  TraceCapture traces;
  // A dimension from 5 to 4 makes the index invalid, which leaves the variable valid but with zero
  // elements.
  CLASS_VARS_DIM reversed("D", 5, 4, nullptr);
  CLASS_VARS_INDEX index("I", {&reversed});
  EXPECT_FALSE(index.IsValid());
  auto word = MakeWord(0, 100, 15, &index);
  EXPECT_TRUE(word->IsValid());
  EXPECT_TRUE(traces.hasError("Can't allocate a object of 0 item"));
  // A linear read at 0 is then refused with a trace and returns 65535.
  EXPECT_EQ(word->LinearGetWord(SRC_EXTERN_REF, 0, QString()), 65535);
  EXPECT_TRUE(traces.hasError("Linear index 0 (Max=0) refused for W"));
}

// ---- meta-objects ----

TEST(VarsMetaObject, EveryKindButByteNamesItsOwnClass)
{
  // Each variable is built from an empty object only to read its meta-object; the byte kind
  // reports the base class name.
  CLASS_VARS_BOOL b{QJsonObject()};
  CLASS_VARS_BYTE y{QJsonObject()};
  CLASS_VARS_WORD w{QJsonObject()};
  CLASS_VARS_DWORD d{QJsonObject()};
  CLASS_VARS_FLOAT f{QJsonObject()};
  CLASS_VARS_STRING s{QJsonObject()};
  EXPECT_STREQ(b.metaObject()->className(), "CLASS_VARS_BOOL");
  EXPECT_STREQ(y.metaObject()->className(), "CLASS_VARS");
  EXPECT_STREQ(w.metaObject()->className(), "CLASS_VARS_WORD");
  EXPECT_STREQ(d.metaObject()->className(), "CLASS_VARS_DWORD");
  EXPECT_STREQ(f.metaObject()->className(), "CLASS_VARS_FLOAT");
  EXPECT_STREQ(s.metaObject()->className(), "CLASS_VARS_STRING");
  EXPECT_TRUE(w.inherits("CLASS_VARS"));
}

// ---- the change signal through an event queue, and the lock ----

TEST(VarsSignal, ChangeSignalCrossesAQueuedConnection)
{
  auto word = MakeWord(0, 100, 5, nullptr, nullptr);
  QObject receiver;
  QList<QVariant> received;
  // With a queued connection the lambda runs only once the receiver's thread processes events, so
  // nothing has arrived when the write returns.
  QObject::connect(
      word.get(), &CLASS_VARS::SIGNAL_NewValueEvent, &receiver,
      [&received](CLASS_VARS* const variable, T_VAR_EVT_SRC sources, DWord index, QVariant value) {
        received = {QVariant::fromValue(variable), sources, index, value};
      },
      Qt::QueuedConnection);
  word->LinearSetWord(SRC_COM_KPL_REF, 42, 0, QString());
  EXPECT_TRUE(received.isEmpty());
  QElapsedTimer timer;
  timer.start();
  // Events are processed for up to 2000 ms, until the queued call arrives.
  while (received.isEmpty() && timer.elapsed() < 2000)
    QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 4);
  // The variable pointer survives the queue inside a QVariant.
  EXPECT_EQ(qvariant_cast<CLASS_VARS*>(received.at(0)), word.get());
  EXPECT_EQ(received.at(1).toStringList(), SRC_COM_KPL_REF);
  EXPECT_EQ(received.at(3), QVariant(42));
}

// Null except during the single write in HookMayWriteTheSameVariableAgain, so the hook does
// nothing at any other time.
CLASS_VARS_WORD* echoTarget = nullptr;
// Writes the value plus one back once; the nested write comes from INTERNAL, which stops the
// recursion, so 10 leads to one nested write of 11.
bool EchoOnChange(CLASS_VARS*, QStringList const& sources, QVariant const& value, unsigned int)
{
  // A hook writing the same variable again from the same thread re-enters its lock.
  if (sources.value(0) != "INTERNAL" && echoTarget != nullptr)
    echoTarget->LinearSetWord(SRC_INTERNAL_REF, static_cast<unsigned short>(value.toUInt() + 1), 0, QString());
  return true;
}

TEST(VarsLock, HookMayWriteTheSameVariableAgain)
{
  // EchoOnChange is the only entry set in this hook table.
  CLASS_VARS::_VARS_INIT_DESC const echo{nullptr, nullptr, nullptr, nullptr, nullptr, EchoOnChange, nullptr};
  auto word = MakeWord(0, 100, 5, nullptr, &echo);
  echoTarget = word.get();
  QSignalSpy spy(word.get(), &CLASS_VARS::SIGNAL_NewValueEvent);
  word->LinearSetWord(SRC_EXTERN_REF, 10, 0, QString());
  echoTarget = nullptr;
  // The nested write finished last, so 11 is stored.
  EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, 0, QString()), 11);
  // The nested write signals first; the outer one then signals the value it read back
  // before its after-change hook ran.
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(3), QVariant(11));
  EXPECT_EQ(spy.at(1).at(3), QVariant(10));
}

int changesSeen = 0;
bool CountChange(CLASS_VARS*, QStringList const&, QVariant const&, unsigned int)
{
  // Not atomic on purpose: the variable's lock is what keeps the count right.
  changesSeen = changesSeen + 1;
  return true;
}

TEST(VarsLock, WritesFromSeveralThreadsAreSerialised)
{
  CLASS_VARS::_VARS_INIT_DESC const counting{nullptr, nullptr, nullptr, nullptr, nullptr, CountChange, nullptr};
  CLASS_VARS_DIM dim("D", 0, 3, nullptr);
  CLASS_VARS_INDEX index("I", {&dim});
  // Each of four threads writes its own element, 0 to 3, with values 1 to 500, each differing from
  // the last, so all 2000 writes are changes.
  auto word = MakeWord(0, 60000, 0, &index, &counting);
  changesSeen = 0;
  std::vector<std::unique_ptr<QThread>> threads;
  for (unsigned int t = 0; t < 4; ++t)
    threads.emplace_back(QThread::create([&word, t]() {
      for (unsigned short n = 1; n <= 500; ++n)
        word->LinearSetWord(SRC_EXTERN_REF, n, t, QString());
    }));
  for (auto& thread : threads)
    thread->start();
  for (auto& thread : threads)
    ASSERT_TRUE(thread->wait(10000));
  // Without serialisation, overlapping increments of changesSeen could be lost and the total would
  // fall short of 2000.
  EXPECT_EQ(changesSeen, 2000);
  for (unsigned int t = 0; t < 4; ++t)
    EXPECT_EQ(word->LinearGetWordValue(SRC_EXTERN_REF, t, QString()), 500);
}
} // namespace
