#include "saved_values_fixture.h"

#include "sessions/saved_values_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The fixture device as its next version describes it: one member of one variable's
// record changed, or removed when the value is undefined.
QString NextVersionDescription(QString const& folder, QString const& variable, QString const& key,
                               QJsonValue const& value)
{
  QJsonObject root = QJsonDocument::fromJson(ReadFile(SavedValuesFixture("device/GENERIC_VAR.json"))).object();
  QJsonArray records = root.value("variables").toArray();
  for (int i = 0; i < records.size(); ++i) {
    QJsonObject record = records.at(i).toObject();
    if (record.value("VarName").toString() != variable)
      continue;
    if (value.isUndefined())
      record.remove(key);
    else
      record.insert(key, value);
    records.replace(i, record);
  }
  root.insert("variables", records);
  QString const path = folder + "/GENERIC_VAR.json";
  return WriteFile(path, QJsonDocument(root).toJson()) ? path : QString();
}

int CountEndingWith(QStringList const& texts, QString const& message)
{
  int count = 0;
  for (QString const& text : texts)
    count += text.endsWith(message) ? 1 : 0;
  return count;
}

} // namespace

// The session saved at a stop (array order: ENGINEERING, LEVEL, NAME, GAIN, VOLUME) and
// launched again on a device whose description has changed in between.
TEST_F(SavedValues, ADifferentDeviceDescriptionAtTheNextLaunch)
{
  ChangeValues();
  StopSession();

  struct Case {
    char const* label;
    QString variable, key;
    QJsonValue value;
    bool upgrade;
    bool result;
    QStringList importTraces; // the import's own error traces, in order
    int indexErrors;          // "Index error for GAIN" traces of the index lookup
    QStringList changed;      // items that differ from their defaults afterwards
  };
  QStringList const all = ChangedAtStop();
  Case const cases[] = {
      {"more layers: reset, then every saved item at its index values",
       "GAIN",
       "IndexNameRef",
       "INPUT_EIGHT_LAYERS",
       false,
       true,
       {},
       0,
       all},
      {"as many items in other sizes: items beyond the new sizes are dropped",
       "GAIN",
       "IndexNameRef",
       "FOUR_INPUTS_TWO_LAYERS",
       false,
       true,
       {"We have not the same items number for GAIN"},
       4,
       {"ENGINEERING=3", "GAIN[1,1]=4", "LEVEL=123456", "NAME=Studio 7", "VOLUME=42"}},
      {"a variable no longer described is left out",
       "VOLUME",
       "VarName",
       "MASTER_VOLUME",
       false,
       true,
       {"Cannot find variable named VOLUME"},
       0,
       {"ENGINEERING=3", "GAIN[1,1]=4", "GAIN[2,3]=9", "LEVEL=123456", "NAME=Studio 7"}},
      {"a new revision of the third saved variable stops there",
       "NAME",
       "REV",
       2,
       false,
       false,
       {"We have not the same revision for NAME"},
       0,
       {"ENGINEERING=3", "LEVEL=123456"}},
      {"another number of dimensions stops there",
       "GAIN",
       "IndexNameRef",
       QJsonValue(QJsonValue::Undefined),
       false,
       false,
       {"We have not the same dimensions number for GAIN"},
       0,
       {"ENGINEERING=3", "LEVEL=123456", "NAME=Studio 7"}},
      {"an upgrade leaves out the variables that are not memorised",
       "",
       "",
       QJsonValue(),
       true,
       true,
       {},
       0,
       {"GAIN[1,1]=4", "GAIN[2,3]=9", "LEVEL=123456", "NAME=Studio 7", "VOLUME=42"}},
      {"an upgrade still checks their revision first",
       "ENGINEERING",
       "REV",
       2,
       true,
       false,
       {"We have not the same revision for ENGINEERING"},
       0,
       {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir folder;
    QString const description = c.variable.isEmpty()
                                    ? SavedValuesFixture("device/GENERIC_VAR.json")
                                    : NextVersionDescription(folder.path(), c.variable, c.key, c.value);
    LoadedModel next;
    ASSERT_TRUE(next.Load(description));
    traces.clear();

    EXPECT_EQ(Relaunch(next, c.upgrade), c.result);
    EXPECT_EQ(next.ChangedItems(), c.changed);
    QStringList const traced = traces.errors();
    EXPECT_EQ(traced.size(), c.importTraces.size() + c.indexErrors) << errors().toStdString();
    EXPECT_EQ(CountEndingWith(traced, "Index error for GAIN"), c.indexErrors);
    for (QString const& message : c.importTraces) {
      bool found = false;
      for (QString const& text : traced)
        found = found || (text.endsWith(message) && text.contains(" ImportVariables() Line "));
      EXPECT_TRUE(found) << message.toStdString();
    }
  }
}

TEST_F(SavedValues, ItemsMappedByIndexValuesStartFromTheDefaults)
{
  ChangeValues();
  StopSession();
  QTemporaryDir folder;
  LoadedModel next;
  ASSERT_TRUE(next.Load(NextVersionDescription(folder.path(), "GAIN", "IndexNameRef", "INPUT_EIGHT_LAYERS")));
  // Values the model held before the import do not survive it where nothing was saved.
  ASSERT_EQ(next.Write("GAIN", {"2", "8"}, 5), 0);
  ASSERT_EQ(next.Write("GAIN", {"1", "1"}, 7), 0);
  EXPECT_TRUE(Relaunch(next));
  EXPECT_EQ(next.ChangedItems(), ChangedAtStop());
}

TEST_F(SavedValues, EqualValuesAreNotWrittenAgain)
{
  ChangeValues();
  StopSession();
  LoadedModel next;
  ASSERT_TRUE(next.Load());
  ASSERT_TRUE(Relaunch(next));
  // A second import finds every value in place already: no write, so no change reported.
  QList<QSharedPointer<QSignalSpy>> spies;
  for (QSharedPointer<CLASS_VARS> const& variable : *next.manager.GetVariablesContainer()->GetVariables())
    spies << QSharedPointer<QSignalSpy>::create(variable.data(), &CLASS_VARS::SIGNAL_NewValueEvent);
  EXPECT_TRUE(Relaunch(next));
  for (auto const& spy : spies)
    EXPECT_EQ(spy->count(), 0);
  EXPECT_EQ(next.ChangedItems(), ChangedAtStop());
}
TEST(SavedValuesDocuments, HandWrittenAndDamagedFiles)
{
  struct Case {
    char const* label;
    QString file; // in the conf fixture folder
    bool result;
    QStringList traces; // every error trace, "%1" standing for the file's path
    QStringList changed;
    bool keptAside = false; // the file is kept beside its name
  };
  QString const unreadable = "The saved values of %1 cannot be read and are not restored";
  QString const keptAs = ": no value is restored from it; it is kept as '%1.not-restored-";
  Case const cases[] = {
      {"every kind is read; unknown kinds are skipped without a trace",
       "other_kinds.json",
       true,
       {},
       {"MUTE=1", "VOLUME=33"}},
      {"values that do not fit their items are not restored; the rest goes on",
       "incomplete_values.json",
       true,
       {unreadable.arg("GAIN"), unreadable.arg("GAIN"), unreadable.arg("NAME"), "Cannot find variable named VOL\\nUME"},
       {"VOLUME=42"}},
      {"the name and the revision are checked before the values",
       "unreadable_checked_late.json",
       false,
       {"Cannot find variable named GHOST", "We have not the same revision for GAIN"},
       {}},
      {"the empty document", "empty_document.json", true, {}, {}},
      {"text that is not JSON",
       "not_json.txt",
       true,
       {"The saved values file '%1' cannot be read (illegal value at offset 1)" + keptAs},
       {},
       true},
      {"no array under the empty key",
       "no_array.json",
       true,
       {"The saved values file '%1' holds no list of saved variables under the empty key" + keptAs},
       {},
       true},
      {"an empty file", "empty.txt", false, {"Error: File content '%1' is empty."}, {}},
      {"no file", "missing.json", false, {"Error: Failed to open file '%1'"}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    // A copy of its own: an unreadable file is kept beside it.
    QTemporaryDir folder;
    QString const path = folder.path() + "/Conf.json";
    QByteArray const content = ReadFile(SavedValuesFixture("conf/" + c.file));
    ASSERT_TRUE(c.file == "missing.json" || WriteFile(path, content));
    LoadedModel model;
    ASSERT_TRUE(model.Load());
    TraceCapture traces;
    EXPECT_EQ(CLASS_IMPORT_VARIABLES(&model.manager).ImportVariables(path, false), c.result);
    EXPECT_EQ(model.ChangedItems(), c.changed);
    QStringList const traced = traces.errors();
    ASSERT_EQ(traced.size(), c.traces.size()) << traced.join("\n").toStdString();
    for (int i = 0; i < traced.size(); ++i) {
      QString const expected = QString(c.traces.at(i)).replace("%1", path);
      EXPECT_TRUE(expected.contains(keptAs.left(20)) ? traced.at(i).contains(expected)
                                                     : traced.at(i).endsWith(expected))
          << traced.at(i).toStdString();
      EXPECT_TRUE(traced.at(i).contains(" ImportVariables() Line ")) << traced.at(i).toStdString();
    }
    QStringList const kept = QDir(folder.path()).entryList({"Conf.json.not-restored-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), c.keptAside ? 1 : 0) << kept.join(", ").toStdString();
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(folder.path() + "/" + kept.first()), content);
      // Moved, not copied: a session's Conf folder keeps a file that a start can read.
      EXPECT_EQ(ReadFile(path), SavedValuesFile::NoValueDocument());
    }
  }
}

// A session's file is its own: a link standing at its name is not read (its target's values
// would come back at every start, and a copy of its bytes stay in the session), and a FIFO
// is never waited on. The platform's file may be linked into place. Nothing is moved or
// copied for any of them, and what the link leads to is untouched.
TEST(SavedValuesDocuments, OnlyARegularFileOfTheSessionIsRead)
{
  QTemporaryDir folder;
  QString const outside = folder.path() + "/outside.json";
  QByteArray const saved = ReadFile(SavedValuesFixture("conf/other_kinds.json"));
  ASSERT_TRUE(WriteFile(outside, saved));
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path() + "/fifo").constData(), 0600), 0);
  struct Case {
    char const* label;
    QString target; // what the link at the name leads to; empty: the FIFO itself stands there
    RegularFile::Links links;
    bool result;
    QString refusal; // the reason traced after "Error: Failed to open file"; empty: none
    QStringList changed;
  };
  Case const cases[] = {
      {"a session's link to a file", outside, RegularFile::Links::Refuse, false, "is a link", {}},
      {"the platform's link to a file", outside, RegularFile::Links::Follow, true, "", {"MUTE=1", "VOLUME=33"}},
      {"a session's link to a FIFO", folder.path() + "/fifo", RegularFile::Links::Refuse, false, "is a link", {}},
      {"the platform's link to a FIFO",
       folder.path() + "/fifo",
       RegularFile::Links::Follow,
       false,
       "is not a regular file",
       {}},
      {"a FIFO in the session", "", RegularFile::Links::Refuse, false, "is not a regular file", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir conf;
    QString const path = conf.path() + "/Conf.json";
    if (c.target.isEmpty())
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
      ASSERT_TRUE(QFile::link(c.target, path));
    LoadedModel model;
    ASSERT_TRUE(model.Load());
    TraceCapture traces;
    // Aside, so that a read left waiting on a FIFO fails the test instead of hanging it.
    auto import = std::async(std::launch::async, [&] {
      return CLASS_IMPORT_VARIABLES(&model.manager).ImportVariables(path, false, c.links);
    });
    if (import.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the import waits on a FIFO";
      for (QString const& fifo : {path, folder.path() + "/fifo"}) {
        int const writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
          ::close(writer);
      }
    }
    EXPECT_EQ(import.get(), c.result);
    EXPECT_EQ(model.ChangedItems(), c.changed);
    QStringList expected;
    if (!c.result)
      expected << "Error: Failed to open file '" + path + "'";
    if (!c.refusal.isEmpty())
      expected << "The saved values file '" + path + "' " + c.refusal + ": it is not read, and no value is restored";
    QStringList const traced = traces.errors();
    EXPECT_EQ(traced.size(), expected.size()) << traced.join("\n").toStdString();
    for (int i = 0; i < qMin(traced.size(), expected.size()); ++i)
      EXPECT_TRUE(traced.at(i).endsWith(expected.at(i))) << traced.at(i).toStdString();
    EXPECT_EQ(QDir(conf.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Conf.json"})
        << "nothing is kept aside or left beside the name";
    EXPECT_EQ(ReadFile(outside), saved);
  }
}

// A session's file that restores nothing is renamed, never copied: it takes no room of its
// own, never lands on a name in use (a file, or a link that would lead the rename
// elsewhere), and the session keeps a file its next start can read. The platform's file is
// no session's: it stays where it is.
TEST(SavedValuesDocuments, AFileThatRestoresNothingIsRenamedAsideNeverOverAnotherName)
{
  QByteArray const damaged = ReadFile(SavedValuesFixture("conf/not_json.txt"));
  QString const stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss");
  QTemporaryDir folder;
  QString const path = folder.path() + "/Conf.json";
  QString const taken = path + ".not-restored-" + stamp;
  QString const outside = folder.path() + "/outside.txt";
  ASSERT_TRUE(WriteFile(path, damaged));
  ASSERT_TRUE(WriteFile(taken, "taken"));
  ASSERT_TRUE(WriteFile(outside, "outside"));
  ASSERT_TRUE(QFile::link(outside, taken + "-2"));
  struct stat before {
  };
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

  LoadedModel model;
  ASSERT_TRUE(model.Load());
  EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&model.manager).ImportVariables(path, false));
  // "-3", or, should the clock have turned a second meanwhile, the first name of the new
  // stamp: the last name either way.
  QStringList const kept =
      QDir(folder.path()).entryList({"Conf.json.not-restored-*"}, QDir::Files | QDir::System, QDir::Name);
  ASSERT_EQ(kept.size(), 3) << kept.join(", ").toStdString();
  QString const keptAs = folder.path() + "/" + kept.last();
  struct stat after {
  };
  ASSERT_EQ(::lstat(QFile::encodeName(keptAs).constData(), &after), 0) << keptAs.toStdString();
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself, renamed";
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(ReadFile(keptAs), damaged);
  EXPECT_EQ(ReadFile(taken), "taken");
  EXPECT_TRUE(QFileInfo(taken + "-2").isSymLink());
  EXPECT_EQ(ReadFile(outside), "outside");
  EXPECT_EQ(ReadFile(path), SavedValuesFile::NoValueDocument());

  // The next start reads the file in place: nothing to restore, nothing more kept.
  LoadedModel next;
  ASSERT_TRUE(next.Load());
  TraceCapture traces;
  EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&next.manager).ImportVariables(path, false));
  EXPECT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
  EXPECT_EQ(QDir(folder.path()).entryList({"Conf.json.not-restored-*"}, QDir::Files | QDir::System).size(),
            kept.size());

  // The platform's file is traced, not moved.
  QTemporaryDir platform;
  QString const platformFile = platform.path() + "/Conf.json";
  ASSERT_TRUE(WriteFile(platformFile, damaged));
  LoadedModel third;
  ASSERT_TRUE(third.Load());
  TraceCapture platformTraces;
  EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&third.manager).ImportVariables(platformFile, false, RegularFile::Links::Follow));
  EXPECT_TRUE(platformTraces.hasError("The saved values file '" + platformFile +
                                      "' cannot be read (illegal value at offset 1): no value is restored from it"))
      << platformTraces.errors().join("\n").toStdString();
  EXPECT_EQ(QDir(platform.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Conf.json"});
  EXPECT_EQ(ReadFile(platformFile), damaged);
}

// A client's write of a value an item cannot hold is refused; so is such a value in a saved
// file, with a trace, instead of being cut to the item's width (65636 would come back as 100,
// 300 as 44). The item keeps the value it had; the good values beside it are restored.
TEST(SavedValuesDocuments, ValuesTheItemsCannotHoldAreRefusedNotNarrowed)
{
  LoadedModel model;
  ASSERT_TRUE(model.Load());
  ASSERT_EQ(model.Write("VOLUME", {}, 42), 0);
  ASSERT_EQ(model.Write("GAIN", {"1", "1"}, 4), 0);
  ASSERT_EQ(model.Write("LEVEL", {}, 123456), 0);
  ASSERT_EQ(model.Write("NAME", {}, "Studio 7"), 0);
  EXPECT_EQ(model.Write("VOLUME", {}, 65636), 4) << "a client's write is refused with E13";
  TraceCapture traces;

  QString const path = SavedValuesFixture("conf/out_of_range_values.json");
  EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&model.manager).ImportVariables(path, false));
  EXPECT_EQ(model.ChangedItems(), QStringList({"GAIN[1,1]=4", "GAIN[2,1]=3", "GAIN[2,2]=20", "GAIN[2,3]=0",
                                               "GAIN[2,4]=7", "LEVEL=123456", "NAME=Studio 7", "VOLUME=42"}));
  QStringList const refused{"65636 for VOLUME at item 0",
                            "276 for GAIN at item 0",
                            "300 for GAIN at item 1",
                            "-236 for GAIN at item 2",
                            "21 for GAIN at item 3",
                            "4294967297 for LEVEL at item 0",
                            "\"A name far too long\" for NAME at item 0"};
  QStringList const traced = traces.errors();
  ASSERT_EQ(traced.size(), refused.size()) << traced.join("\n").toStdString();
  for (int i = 0; i < traced.size(); ++i)
    EXPECT_TRUE(traced.at(i).endsWith("The file's value " + refused.at(i) + " is not one of its values: not restored"))
        << traced.at(i).toStdString();
}

// Each kind's values are written in one JSON type: numbers for the whole kinds and Float,
// booleans for Bool, texts for String. A value of another type in a saved variable's values
// is refused with its JSON text in the trace, as one out of bounds is, instead of coming
// back as 0; and so is a fraction or a huge number among a byte's values, which the saved
// form alone would have made 0 before the check. Between kinds the target decides: a Bool
// saved for a byte gives 1 (see other_kinds.json).
TEST(SavedValuesDocuments, ValuesOfAnotherJsonTypeAreRefused)
{
  LoadedModel model;
  ASSERT_TRUE(model.Load());
  ASSERT_EQ(model.Write("VOLUME", {}, 42), 0);
  ASSERT_EQ(model.Write("NAME", {}, "Studio 7"), 0);
  TraceCapture traces;

  EXPECT_TRUE(
      CLASS_IMPORT_VARIABLES(&model.manager).ImportVariables(SavedValuesFixture("conf/wrong_types.json"), false));
  EXPECT_EQ(model.ChangedItems(), QStringList({"GAIN[1,4]=5", "GAIN[2,4]=7", "NAME=Studio 7", "VOLUME=42"}));
  QStringList const refused{
      "\"40\" for GAIN at item 0",   "true for GAIN at item 1",        "null for GAIN at item 2",
      "2.5 for GAIN at item 4",      "10000000000 for GAIN at item 5", "4294967297 for GAIN at item 6",
      "\"12\" for VOLUME at item 0", "42 for NAME at item 0",          "1 for MUTE at item 0"};
  QStringList const traced = traces.errors();
  ASSERT_EQ(traced.size(), refused.size()) << traced.join("\n").toStdString();
  for (int i = 0; i < traced.size(); ++i)
    EXPECT_TRUE(traced.at(i).endsWith("The file's value " + refused.at(i) + " is not one of its values: not restored"))
        << traced.at(i).toStdString();
}

// A file larger than the model's variables could fill, even with generous room, is not
// parsed: nothing is restored, and it is kept like an unreadable one. Up to that size it is
// read as ever; the bound is the file's size, not its content.
TEST(SavedValuesDocuments, AFileBeyondWhatTheVariablesCanFillIsNotRead)
{
  LoadedModel model;
  ASSERT_TRUE(model.Load());
  qint64 const largest = SavedValuesFile::LargestReadableSize(*model.manager.GetVariablesContainer());
  // The model's six small variables: far less than the 70 MB of a crafted file.
  ASSERT_GT(largest, 1024 * 1024);
  ASSERT_LT(largest, 4 * 1024 * 1024);
  QByteArray const saved = ReadFile(SavedValuesFixture("conf/other_kinds.json"));
  for (qint64 const size : {largest, largest + 1}) {
    SCOPED_TRACE(size);
    QTemporaryDir folder;
    QString const path = folder.path() + "/Conf.json";
    // Blanks after the document keep it valid JSON.
    QByteArray const padded = saved + QByteArray(static_cast<int>(size - saved.size()), ' ');
    ASSERT_TRUE(WriteFile(path, padded));
    LoadedModel fresh;
    ASSERT_TRUE(fresh.Load());
    TraceCapture traces;
    EXPECT_TRUE(CLASS_IMPORT_VARIABLES(&fresh.manager).ImportVariables(path, false));
    QStringList const kept = QDir(folder.path()).entryList({"Conf.json.not-restored-*"}, QDir::Files);
    if (size == largest) {
      EXPECT_EQ(fresh.ChangedItems(), QStringList({"MUTE=1", "VOLUME=33"}));
      EXPECT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
      EXPECT_TRUE(kept.isEmpty());
    } else {
      EXPECT_TRUE(fresh.ChangedItems().isEmpty());
      EXPECT_TRUE(traces.hasError(
          QString("The saved values file '%1' holds %2 bytes, more than the %3 that this device's variables can fill: "
                  "no value is restored from it; it is kept as '%4'")
              .arg(path)
              .arg(size)
              .arg(largest)
              .arg(kept.isEmpty() ? QString() : folder.path() + "/" + kept.first())))
          << traces.errors().join("\n").toStdString();
      ASSERT_EQ(kept.size(), 1);
      EXPECT_EQ(QFileInfo(folder.path() + "/" + kept.first()).size(), size);
    }
  }
}
