/*
 * Tests the session store against the copied fixture sessions. It covers paths derived from the
 * partition, listing, launching a session from its information file, creating, duplicating and
 * deleting. The refusal tests snapshot the partition before the calls and compare it afterwards,
 * so a refused call must leave every file as it was. Where a test checks that an error was traced,
 * it clears the trace capture for each case. The shared unsafe name list feeds the new-session,
 * duplicate and delete refusals alike.
 */
#include "session_store_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace
{

// Names that must never reach the file system.
QStringList const kUnsafeNames = {
    "", ".", "..", "a/b", "../Studio A", "a\\b", QString("a") + QChar(0) + "b", "line\nbreak", "-rf"};

} // namespace

TEST_F(SessionStore, PathsFollowThePartition)
{
  EXPECT_EQ(store.GetPartitionPath(), install.partition());
  EXPECT_EQ(store.GetSessionsPath(), InstallPaths::SessionsFolder());
  EXPECT_EQ(store.GetSessionsPath(), install.partition() + "/resources/Sessions");
  // With no name set, the current path is the sessions folder plus a trailing slash. This shows
  // the path is the folder, '/' and the name joined as they are.
  EXPECT_EQ(store.GetCurrentSessionPath(), store.GetSessionsPath() + "/");
  store.SetSessionName("A");
  EXPECT_EQ(store.GetCurrentSessionPath(), store.GetSessionsPath() + "/A");
}

TEST_F(SessionStore, RunningFollowsTheLaunchedName)
{
  EXPECT_FALSE(store.SessionIsRunning());
  store.SetSessionName("A");
  // Setting the name alone is enough to count as running; no folder or file is needed for it.
  EXPECT_TRUE(store.SessionIsRunning());
  store.ConfigureLaunchedSession("Studio A");
  // ClearData brings the launched record back to a default SessionInformation, which empties the
  // name and so ends SessionIsRunning.
  store.ClearData();
  EXPECT_FALSE(store.SessionIsRunning());
  EXPECT_EQ(store.GetSimulationLaunchedInformation(), SessionInformation());
}

TEST_F(SessionStore, ListingGivesOneRecordPerFolderInNameOrder)
{
  // The order ignores case: escaping_name comes before Studio A, although uppercase letters sort
  // first in plain byte order.
  QStringList const expected = {"escaping_name", "extra_member", "no_info",      "not_json",
                                "old_folder",    "Studio A",     "Tarnivox show"};
  EXPECT_EQ(store.FindAllSessionsSubDirectories(), expected);
  QList<SessionInformation> const sessions = store.GetAllSessionsAvailable();
  ASSERT_EQ(sessions.size(), expected.size());
  QStringList names;
  for (SessionInformation const& session : sessions)
    names << session.name;
  // no_info and not_json come out as empty records, old_folder under the name its file holds.
  EXPECT_EQ(names, (QStringList{"../../outside", "extra_member", "", "", "Studio A", "Studio A", "Tarnivox show"}));
  EXPECT_EQ(sessions.at(2), SessionInformation());
  // Index 5 is the Studio A folder itself; index 4 is old_folder, whose file also names Studio A.
  EXPECT_EQ(sessions.at(5).slotIds, (QStringList{"SLOT_1", "SLOT_2"}));
  // A missing information file is traced as an error but still gives an empty record, so the
  // listing keeps one entry per folder.
  EXPECT_TRUE(traces.hasError("Error: File " + informationFile("no_info") + " doesn't exit"));
}

// A link in the store is no session, wherever it leads: another session, a folder outside,
// nothing at all.
TEST_F(SessionStore, LinksInTheStoreAreNotListed)
{
  // Taken before any link is made. Equality afterwards shows that links are left out whatever they
  // lead to, including a dangling one.
  QStringList const sessions = store.FindAllSessionsSubDirectories();
  ASSERT_TRUE(QFile::link(sessionFolder("Studio A"), sessionFolder("A link to a session")));
  ASSERT_TRUE(QFile::link(install.root(), sessionFolder("A link outside")));
  ASSERT_TRUE(QFile::link(install.root() + "/missing", sessionFolder("A dangling link")));
  EXPECT_EQ(store.FindAllSessionsSubDirectories(), sessions);
  // The record list keeps the length of the folder list, so the record listing skips the links
  // too.
  EXPECT_EQ(store.GetAllSessionsAvailable().size(), sessions.size());
}

TEST_F(SessionStore, NoSessionsFolderGivesAnEmptyList)
{
  ASSERT_TRUE(QDir(sessionsFolder()).removeRecursively());
  EXPECT_TRUE(store.GetAllSessionsAvailable().isEmpty());

  CLASS_SIMULATOR_SESSIONS_MANAGER unset;
  // A store whose partition was never set lists nothing.
  EXPECT_TRUE(unset.FindAllSessionsSubDirectories().isEmpty());
}

TEST_F(SessionStore, NewSessionBecomesTheLaunchedOneAndGetsItsFile)
{
  // The date string is stored unchanged and fills both the creation date and the last modification
  // date of the launched record.
  ASSERT_TRUE(store.ConfigureNewSession("Fresh", "DEV_A", "QEL_Switcher", "1.0", "2016-05-12T10:20:30.123Z",
                                        {"SLOT_1", "SLOT_2"}, {"OPT_SDI"}));
  EXPECT_TRUE(QFileInfo(sessionFolder("Fresh")).isDir());
  EXPECT_EQ(store.GetCurrentSessionPath(), sessionFolder("Fresh"));
  EXPECT_TRUE(store.SessionIsRunning());
  EXPECT_TRUE(store.IsNewSession());
  EXPECT_EQ(store.GetSimulationLaunchedInformation().lastModified, "2016-05-12T10:20:30.123Z");
  EXPECT_EQ(store.GetSimulationLaunchedInformation().creationDate, "2016-05-12T10:20:30.123Z");
  EXPECT_FALSE(QFileInfo::exists(informationFile("Fresh"))); // written by the next step only

  // Writes the launched record into the current session folder; the read-back goes through the
  // store's own reader.
  store.CreateSessionInformationsFile();
  SessionInformation read;
  ASSERT_TRUE(store.GetSessionInformationsFileData(sessionFolder("Fresh"), read));
  SessionInformation expected = store.GetSimulationLaunchedInformation();
  // With two slots and one option, the file read back holds the option followed by an empty
  // string, so here the written option list has the length of the slot list.
  expected.optionIds = QStringList{"OPT_SDI", ""};
  EXPECT_EQ(read, expected);
}

TEST_F(SessionStore, NewSessionIsRefusedForAnUnsafeOrTakenName)
{
  // Snapshot of the whole partition before any call; the final comparison proves that no refused
  // name created, changed or removed a file.
  auto const before = TreeSnapshot(install.partition());
  // A session is launched first so that each refusal can be checked to leave the launched record
  // alone.
  store.ConfigureLaunchedSession("Tarnivox show");
  SessionInformation const launched = store.GetSimulationLaunchedInformation();
  QStringList names = kUnsafeNames;
  // Both names are taken: no_info counts as an existing session although it has no information
  // file.
  names << "Studio A"
        << "no_info";
  for (QString const& name : names) {
    SCOPED_TRACE(name.toStdString());
    traces.clear();
    EXPECT_FALSE(store.ConfigureNewSession(name, "DEV_Z", "QEL_Switcher", "9.9", "2020-01-01T00:00:00Z", {"S"}, {"O"}));
    // Every refusal must trace an error, which is why the capture is cleared for each name.
    EXPECT_FALSE(traces.errors().isEmpty());
    EXPECT_EQ(store.GetSimulationLaunchedInformation(), launched);
  }
  // Even with nothing launched, the front-end's next step writes nowhere.
  store.ClearData();
  EXPECT_FALSE(store.ConfigureNewSession("Studio A", "DEV_Z", "P", "1", "2020-01-01T00:00:00Z", {}, {}));
  // Called after the refusal as the front-end would call it; the snapshot comparison shows nothing
  // was written.
  store.CreateSessionInformationsFile();
  EXPECT_EQ(TreeSnapshot(install.partition()), before);
}

TEST_F(SessionStore, NewSessionWithoutSessionsFolderKeepsTheRecord)
{
  ASSERT_TRUE(QDir(sessionsFolder()).removeRecursively());
  // Creation fails with a copy error when the sessions folder is gone.
  EXPECT_FALSE(store.ConfigureNewSession("Fresh", "DEV_A", "P", "1.0", "2016-05-12T10:20:30Z", {}, {}));
  EXPECT_TRUE(traces.hasError("Cannot copy " + sessionFolder("Fresh")));
  // The name stays set after the failure, so the record is kept even though no folder exists for
  // it.
  EXPECT_EQ(store.GetSessionName(), "Fresh");
  // Creation does not remake the missing sessions folder.
  EXPECT_FALSE(QFileInfo::exists(sessionsFolder()));
}

TEST_F(SessionStore, LaunchingTakesTheRecordFromTheInformationFile)
{
  struct Case {
    QString name;
    QString launchedName; // empty: nothing launched
  };
  Case const cases[] = {
      {"Studio A", "Studio A"}, {"old_folder", "Studio A"}, // the file's name wins, and with it the folder
      {"no_info", ""},          {"escaping_name", ""},      // its file names a folder outside the store
      {"missing", ""},          {"../Sessions/Studio A", ""}, {"", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Each case starts from the name "previous", so an empty expected name shows that a refusal
    // cleared the old name rather than leaving it in place.
    store.SetSessionName("previous");
    store.ConfigureLaunchedSession(c.name);
    EXPECT_EQ(store.GetSessionName(), c.launchedName);
    EXPECT_EQ(store.SessionIsRunning(), !c.launchedName.isEmpty());
    if (!c.launchedName.isEmpty())
      EXPECT_EQ(store.GetCurrentSessionPath(), sessionFolder(c.launchedName));
    else
      EXPECT_EQ(store.GetSimulationLaunchedInformation(), SessionInformation());
  }
  store.ConfigureLaunchedSession("old_folder");
  // old_folder's record keeps its own file's date even though its name, and with it its path,
  // leads to the Studio A folder.
  EXPECT_EQ(store.GetSimulationLaunchedInformation().lastModified, "2018-02-01T00:00:00Z");
  // The refusal is traced with the name as read and the folder whose file held it.
  EXPECT_TRUE(traces.hasError("Refused session name \"../../outside\" read in " + sessionFolder("escaping_name")));
}

TEST_F(SessionStore, DuplicateCopiesEverythingAndNamesTheCopy)
{
  auto const source = TreeSnapshot(sessionFolder("Studio A"));
  ASSERT_TRUE(store.DuplicateSession("Studio A", "Studio B"));
  // The source tree is compared before and after, so duplication only reads the source.
  EXPECT_EQ(TreeSnapshot(sessionFolder("Studio A")), source);

  auto copy = TreeSnapshot(sessionFolder("Studio B"));
  // The information file is taken out of both snapshots: it is the one file allowed to differ, and
  // the rest of the copy must match file for file.
  QJsonObject information = QJsonDocument::fromJson(copy.take("SessionInformationsFile.json")).object();
  EXPECT_EQ(information.value("name").toString(), "Studio B");
  auto expected = source;
  QJsonObject original = QJsonDocument::fromJson(expected.take("SessionInformationsFile.json")).object();
  EXPECT_EQ(copy, expected);
  // Putting the source's name back must give the source's JSON object exactly, so only the name
  // member changed.
  information.insert("name", "Studio A");
  EXPECT_EQ(information, original);
}

TEST_F(SessionStore, DuplicateIsRefusedWithoutTouchingAnything)
{
  struct Case {
    char const* label;
    QString source, target;
    QString trace;
  };
  // A case with an empty trace checks only the refusal and the unchanged tree.
  QList<Case> cases = {
      {"onto itself", "Studio A", "Studio A", "Cannot copy the session \"Studio A\" onto itself"},
      {"onto another session", "Studio A", "Tarnivox show", "A session named \"Tarnivox show\" exists already"},
      {"onto a folder without information", "Studio A", "no_info", "A session named \"no_info\" exists already"},
      {"missing source", "missing", "Copy", ""},
  };
  // Each unsafe name is tried as the target and as the source; the trace quotes the name as it was
  // given.
  for (QString const& name : kUnsafeNames) {
    cases.append({"unsafe target", "Studio A", name, "Refused session name \"" + name + "\""});
    cases.append({"unsafe source", name, "Copy", "Refused session name \"" + name + "\""});
  }
  auto const before = TreeSnapshot(install.partition());
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + c.source.toStdString() + " -> " + c.target.toStdString());
    traces.clear();
    EXPECT_FALSE(store.DuplicateSession(c.source, c.target));
    if (!c.trace.isEmpty()) {
      EXPECT_TRUE(traces.hasError(c.trace)) << traces.errors().join("\n").toStdString();
    }
    EXPECT_EQ(TreeSnapshot(install.partition()), before);
  }
}

TEST_F(SessionStore, DeleteRemovesOneSessionOnly)
{
  ASSERT_TRUE(store.DeleteSession("Studio A"));
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("Studio A")));
  // Only the named folder goes; a sibling session's file stays.
  EXPECT_TRUE(QFileInfo::exists(informationFile("Tarnivox show")));
  // DeleteSession reports success when no folder of that name exists.
  EXPECT_TRUE(store.DeleteSession("never_existed"));
}

TEST_F(SessionStore, DeleteRefusesUnsafeNames)
{
  auto const before = TreeSnapshot(install.partition());
  for (QString const& name : kUnsafeNames) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(store.DeleteSession(name));
  }
  CLASS_SIMULATOR_SESSIONS_MANAGER unset; // no partition yet: no folder to delete from
  EXPECT_FALSE(unset.DeleteSession("resources"));
  EXPECT_EQ(TreeSnapshot(install.partition()), before);
}

// A link standing at the session's name goes itself, whatever it leads to, and what it
// leads to stays.
TEST_F(SessionStore, DeletingASessionThatIsALinkRemovesTheLinkOnly)
{
  QString const outside = install.root() + "/outside";
  // A session copy outside the store, so a link to it looks like a real session folder.
  ASSERT_TRUE(CopyTreeForTest(sessionFolder("Studio A"), outside + "/folder"));
  ASSERT_TRUE(WriteFile(outside + "/file", "file"));
  auto const before = TreeSnapshot(outside);
  for (QString const& leadsTo : {QString("folder"), QString("file"), QString("missing")}) {
    SCOPED_TRACE(leadsTo.toStdString());
    // The same link name is reused on every pass, so each deletion must remove the link itself or
    // the next link call fails its assertion.
    ASSERT_TRUE(QFile::link(outside + "/" + leadsTo, sessionFolder("Linked")));
    EXPECT_TRUE(store.DeleteSession("Linked"));
    // isSymLink rather than exists: exists follows the link and is false for a dangling one, so
    // only isSymLink shows the link itself is gone.
    EXPECT_FALSE(QFileInfo(sessionFolder("Linked")).isSymLink());
    EXPECT_EQ(TreeSnapshot(outside), before);
  }
}

TEST_F(SessionStore, DeleteRemovesALinkNotWhatItPointsTo)
{
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(WriteFile(outside + "/keep.txt", "keep"));
  // The link sits inside a session folder, so the recursive deletion must remove the link without
  // going into the folder it leads to.
  ASSERT_TRUE(QFile::link(outside, sessionFolder("Studio A") + "/linked"));
  ASSERT_TRUE(store.DeleteSession("Studio A"));
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("Studio A")));
  EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
}
