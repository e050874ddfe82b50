/*
 * Tests the triggers loader, and how flags, variable changes, requests by name and timers reach
 * the sequencer scripts. A ScriptRig surrounds real containers. Each script traces what it was
 * asked to do; TraceCapture collects those traces, and ScriptLog turns them into lines such as
 * "PAIR process" that the tests compare. Scripts react only after LuaFileInitialization, so the
 * fixture loads the triggers, initialises every instance and clears the capture before each test.
 * Registry and Names read the sequencer and flag containers back in order.
 */
#include "script_rig.h"
#include "test_support.h"

#include "support/trace_capture.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString const kLua = kSequencersFolder + "/Lua";
QString const kTriggers = kSequencersFolder + "/Triggers.json";

QString TriggersFile(char const* name)
{
  // Special-case trigger files sit in a triggers subfolder beside the device's own Triggers.json.
  return kSequencersFolder + "/triggers/" + name;
}

// The registry as "SCRIPT:trigger" in order.
QStringList Registry(ScriptRig& rig)
{
  QStringList entries;
  // There is one entry per trigger, so a script appears once for each of its triggers: "PAIR:A"
  // and "PAIR:AB".
  for (auto const& entry : rig.sequencers.GetSequencersContainer().GetSequencersContainer())
    entries << entry.instance->GetFileName() + ":" + entry.triggerName;
  return entries;
}

QStringList Names(QList<QSharedPointer<CLASS_FLAG>> const& items)
{
  QStringList names;
  for (auto const& item : items)
    names << item->GetName();
  return names;
}

// A loaded sequencer platform with every script initialised.
class Sequencers : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.LoadTriggers(kTriggers, kLua));
    for (auto const& instance : rig.container.GetLuaFile())
      instance->LuaFileInitialization(false);
    // Clearing drops the initialisation traces, so Log holds only what the test itself caused.
    capture.clear();
  }
  void Raise(QString const& flag)
  {
    // Raises the flag through the flag object, as the rig does for a script's SetFlag.
    rig.sequencers.GetFlagsContainer().FindFlagByName(flag)->SendResponseToObserver(flag);
  }
  QStringList Log() const { return ScriptLog(capture.infos()); }

  // capture is declared first, so it is built before the rig and outlives it.
  TraceCapture capture;
  ScriptRig rig;
};

} // namespace

TEST(TriggersLoader, EveryTriggerTypeOfTheDevice)
{
  TraceCapture capture;
  ScriptRig rig;
  ASSERT_TRUE(rig.LoadTriggers(kTriggers, kLua));
  // Entries follow the file's order. LISTENER appears twice, once for F and once for H.
  EXPECT_EQ(Registry(rig), (QStringList{"LISTENER:F", "PAIR:A", "PAIR:AB", "VOLWATCH:VOL", "VOWATCH:VO", "TIMED:TICK",
                                        "ECHO:E", "HALT:H", "LISTENER:H", "WRITER:EV"}));
  // One instance per script, whatever the number of its entries.
  EXPECT_EQ(rig.container.GetLuaFile().size(), 8);
  // Only flag triggers make flags: VOL and VO are variable triggers, TICK a timer and EV an event.
  EXPECT_EQ(Names(rig.sequencers.GetFlagsContainer().GetFlagsContainer()), (QStringList{"F", "A", "AB", "E", "H"}));
  ASSERT_EQ(rig.sequencers.GetTimersContainer().GetTimersContainer().size(), 1);
  EXPECT_EQ(rig.sequencers.GetTimersContainer().GetTimersContainer().first()->GetName(), "TICK");
  ASSERT_EQ(rig.sequencers.GetEventsContainer().GetEventsContainer().size(), 1);
  EXPECT_EQ(rig.sequencers.GetEventsContainer().GetEventsContainer().first()->GetName(), "EV");
  EXPECT_TRUE(capture.errors().isEmpty()) << capture.errors().join('\n').toStdString();
}

TEST(TriggersLoader, Duplicates)
{
  ScriptRig rig;
  ASSERT_TRUE(rig.LoadTriggers(TriggersFile("duplicates.json"), kLua));
  // Identical entries are each registered, but the flag container keeps F only once.
  EXPECT_EQ(Registry(rig), (QStringList{"LISTENER:F", "LISTENER:F", "PAIR:F"}));
  EXPECT_EQ(Names(rig.sequencers.GetFlagsContainer().GetFlagsContainer()), QStringList{"F"});
}

TEST(TriggersLoader, FilesThatRegisterNothing)
{
  // Each of these loads succeeds, creates no instance and logs no error.
  for (char const* name : {"empty_files.json", "ignored_entries.json", "not_json.json"}) {
    SCOPED_TRACE(name);
    TraceCapture capture;
    ScriptRig rig;
    EXPECT_TRUE(rig.LoadTriggers(TriggersFile(name), kLua));
    EXPECT_TRUE(Registry(rig).isEmpty());
    EXPECT_TRUE(rig.container.GetLuaFile().isEmpty());
    EXPECT_TRUE(capture.errors().isEmpty());
  }
}

TEST(TriggersLoader, Failures)
{
  struct Row {
    char const* file;
    QString error;
    QStringList registry; // what the triggers before the failure left in place
    QStringList flags;
  };
  // Triggers read before the failure stay registered. In unknown_script, LISTENER:F is registered
  // and both F and G are declared, though G's script is missing.
  Row const rows[] = {
      {"missing.json", "Error: Failed to open file '" + TriggersFile("missing.json") + "'.", {}, {}},
      {"empty.json", "Error: File content '" + TriggersFile("empty.json") + "' is empty.", {}, {}},
      {"wrong_case_type.json", "Unrecognized type (flag) during recovery triggers.", {"LISTENER:F"}, {"F"}},
      {"unknown_script.json",
       "Unrecognized lua sequencer name (MISSING) during recovery triggers.",
       {"LISTENER:F"},
       {"F", "G"}},
      {"type_before_script.json", "Unrecognized type (Sometimes) during recovery triggers.", {}, {}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.file);
    TraceCapture capture;
    ScriptRig rig;
    EXPECT_FALSE(rig.LoadTriggers(TriggersFile(row.file), kLua));
    ASSERT_EQ(capture.errors().size(), 1);
    // The message follows a prefix that names the parsing function and a line number.
    EXPECT_TRUE(capture.errors()[0].endsWith(" " + row.error)) << capture.errors()[0].toStdString();
    EXPECT_TRUE(capture.errors()[0].contains(" ParseJsonFile() Line "));
    EXPECT_EQ(Registry(rig), row.registry);
    EXPECT_EQ(Names(rig.sequencers.GetFlagsContainer().GetFlagsContainer()), row.flags);

    // A failed load makes no trigger connection: raising what was declared wakes nobody.
    for (auto const& instance : rig.container.GetLuaFile())
      instance->LuaFileInitialization(false);
    capture.clear();
    // Raising every declared flag after a failed load must log nothing from any script.
    for (QString const& flag : row.flags)
      rig.sequencers.GetFlagsContainer().FindFlagByName(flag)->SendResponseToObserver(flag);
    EXPECT_TRUE(ScriptLog(capture.infos()).isEmpty());
  }
}

// A session may bring its own triggers file, read at each start on the main thread: one far
// beyond what triggers take (sparse, it costs no room) is refused unread, with its size.
TEST(TriggersLoader, AFileBeyondItsBoundIsNotRead)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const path = folder.filePath("Triggers.json");
  QFile file(path);
  // 300 << 20 is 314572800 bytes, far beyond the bound of 16 << 20, that is 16777216, named in the
  // refusal.
  qint64 const size = qint64(300) << 20;
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("{") == 1 && file.resize(size));
  file.close();
  TraceCapture capture;
  ScriptRig rig;
  EXPECT_FALSE(rig.LoadTriggers(path, kLua));
  // Two errors are expected: the refusal with the sizes, and the loader's usual failure to open.
  EXPECT_EQ(capture.errors().filter("Error: Failed to open file '" + path + "'.").size(), 1);
  EXPECT_EQ(
      capture.errors()
          .filter(
              QString("The file '%1' holds %2 bytes, more than %3: it is not read").arg(path).arg(size).arg(16 << 20))
          .size(),
      1)
      << capture.errors().join('\n').toStdString();
  EXPECT_TRUE(Registry(rig).isEmpty());
}

TEST(TriggersLoader, ProtocolNamesActAsVariableTriggers)
{
  TraceCapture capture;
  ScriptRig rig;
  // VOL and VO are given as protocol names, so they load without error as variable triggers and no
  // flag is made.
  ASSERT_TRUE(rig.LoadTriggers(TriggersFile("protocol_names.json"), kLua, {"VOL", "VO"}));
  EXPECT_TRUE(capture.errors().isEmpty());
  EXPECT_TRUE(rig.sequencers.GetFlagsContainer().GetFlagsContainer().isEmpty());
  EXPECT_EQ(Registry(rig), (QStringList{"VOLWATCH:VOL", "VOWATCH:VO"}));

  for (auto const& instance : rig.container.GetLuaFile())
    instance->LuaFileInitialization(false);
  // Only VOLWATCH wakes: VO is a prefix of VOL, but the trigger must equal the name.
  rig.sequencers.OneVariableHasBeenChanged("VOL", "3", "");
  EXPECT_EQ(ScriptLog(capture.infos()), QStringList{"VOLWATCH request VOL|3|"});
}

TEST_F(Sequencers, RaisedNamesWakeEveryTriggerTheyContain)
{
  // "AB" contains both A and AB, so both of PAIR's entries wake. "A" contains only its own name.
  Raise("AB");
  EXPECT_EQ(Log(), (QStringList{"PAIR process", "PAIR process"}));
  capture.clear();
  Raise("A");
  EXPECT_EQ(Log(), QStringList{"PAIR process"});
  capture.clear();
  // Through the script library, as a script raises it.
  rig.Create(kLua + "/WRITER.lua")->AddOneRunningLeft("LuaProcess", "", "", "");
  // "XF1" contains only the flag F among F, A, AB, E and H, so only LISTENER's F entry wakes.
  rig.sequencers.OneTriggerHasBeenUpped("XF1");
  EXPECT_EQ(Log(), QStringList{"LISTENER process"});
}

TEST_F(Sequencers, VariableChangesWakeEqualTriggersOnly)
{
  auto const writer = rig.Create(kLua + "/WRITER.lua");
  writer->AddOneRunningLeft("LuaRequest", "VOL", "42", "");
  writer->run();
  // The write reaches the rig with an empty index, and the rig passes it to the sequencers as a
  // variable change.
  EXPECT_EQ(rig.Calls("SetVarValue"), QStringList{"VOL;;42"});
  EXPECT_EQ(Log(), QStringList{"VOLWATCH request VOL|42|"});
}

TEST_F(Sequencers, RequestsByNameReachEachEntryOfTheScript)
{
  // PAIR has two entries, so the request reaches it twice. Matching is case-sensitive, and an
  // unknown name reaches no one.
  rig.sequencers.CallSequencerByLuaRequest("PAIR", "x", "y", "z");
  EXPECT_EQ(Log(), (QStringList{"PAIR request x|y|z", "PAIR request x|y|z"}));
  capture.clear();
  rig.sequencers.CallSequencerByLuaRequest("pair", "x", "y", "z");
  rig.sequencers.CallSequencerByLuaRequest("NOBODY", "x", "y", "z");
  EXPECT_TRUE(Log().isEmpty());
}

TEST_F(Sequencers, ARunningSequencerOnlyQueuesWhatItRaises)
{
  rig.sequencers.CallSequencerByLuaRequest("ECHO", "", "", "");
  // What ECHO raises while running waits until its request is done, then wakes it once per raise.
  EXPECT_EQ(Log(), (QStringList{"ECHO raise 1", "ECHO raise 2", "ECHO request done", "ECHO process", "ECHO process"}));
  EXPECT_EQ(rig.Calls("SetFlag"), (QStringList{"E", "E"}));
}

TEST_F(Sequencers, TimersWakeTheirSequencerWhileElapsed)
{
  // TIMED:TICK is the sixth entry in the loaded registry's order.
  auto const timed = rig.sequencers.GetSequencersContainer().GetSequencersContainer().at(5).instance;
  ASSERT_EQ(timed->GetFileName(), "TIMED");
  // The declared timer TICK is never started and never elapsed.
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "poll", "TICK", "");
  // A zero duration elapses at once, but the wake comes later, so WaitUntil polls until the third
  // line appears.
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "launch", "0", "");
  ASSERT_TRUE(WaitUntil([&]() { return Log().size() == 3; })) << Log().join('\n').toStdString();
  EXPECT_EQ(Log(), (QStringList{"TIMED poll TICK false", "TIMED launched TICK_1", "TIMED woken TICK_1 true"}));

  // Once reported, the timer is gone and its name is free again.
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "poll", "TICK_1", "");
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "launch", "60000", "");
  // A new launch after the report takes TICK_1 again.
  EXPECT_EQ(Log().mid(3), (QStringList{"TIMED poll TICK_1 false", "TIMED launched TICK_1"}));
}

TEST_F(Sequencers, StoppingTheSimulationSilencesRunningTimers)
{
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "launch", "0", "");
  rig.sequencers.CallSequencerByLuaRequest("TIMED", "launch", "10", "");
  rig.ClearSimulation();
  // Waits 100 ms for any wake after the clear, expecting none.
  EXPECT_FALSE(WaitUntil([&]() { return Log().size() > 2; }, 100));
  EXPECT_EQ(Log(), (QStringList{"TIMED launched TICK_1", "TIMED launched TICK_2"}));
}

TEST_F(Sequencers, AStopFromInsideADispatchEndsIt)
{
  // QPointer turns null when its instance is deleted, which shows the clear destroyed every
  // script.
  QList<QPointer<CLASS_LUA_FILE>> instances;
  for (auto const& instance : rig.container.GetLuaFile())
    instances << QPointer<CLASS_LUA_FILE>(instance.data());
  // HALT's request reaches ImportCancel, and this hook stops the simulation from inside it.
  rig.onImportCancel = [this]() { rig.ClearSimulation(); };

  Raise("H");
  // LISTENER's entry for H comes after HALT's: the walk stops with the registry.
  EXPECT_EQ(Log(), QStringList{"HALT stopping"});
  EXPECT_TRUE(Registry(rig).isEmpty());
  for (auto const& instance : instances)
    EXPECT_TRUE(instance.isNull());
}

TEST_F(Sequencers, AReloadDoesNotDoubleTheTriggerConnections)
{
  // Clearing and then loading again must not leave the old trigger connections beside the new
  // ones.
  rig.ClearSimulation();
  ASSERT_TRUE(rig.LoadTriggers(kTriggers, kLua));
  for (auto const& instance : rig.container.GetLuaFile())
    instance->LuaFileInitialization(false);
  capture.clear();
  Raise("F");
  // A single line shows one connection per trigger after the reload.
  EXPECT_EQ(Log(), QStringList{"LISTENER process"});
}

TEST_F(Sequencers, UninitialisedSequencersKeepTheirCalls)
{
  rig.ClearSimulation();
  ASSERT_TRUE(rig.LoadTriggers(kTriggers, kLua));
  auto const listener = rig.container.GetLuaFile().first();
  ASSERT_EQ(listener->GetFileName(), "LISTENER");
  // Before initialisation, neither the raise nor the request produces a line.
  Raise("F");
  rig.sequencers.CallSequencerByLuaRequest("LISTENER", "a", "b", "c");
  EXPECT_TRUE(Log().isEmpty());
  listener->LuaFileInitialization(false);
  listener->run();
  // After initialisation and run, the calls kept earlier play in order: F's process first, then
  // the request once for each of LISTENER's two entries.
  EXPECT_EQ(Log(), (QStringList{"LISTENER process", "LISTENER request a|b|c", "LISTENER request a|b|c"}));
}
