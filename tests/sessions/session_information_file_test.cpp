/*
 * Tests the store's reading and writing of a session's information file, a JSON object with the
 * session's name, device, platform, dates and slot and option lists. Each test builds a record or
 * plants a file in a session folder, calls a writer, reader or rewrite of the store, then checks
 * the bytes on disk, the record handed back and the error traces. The reader and every rewrite are
 * also tried on files they must refuse: missing, too large, links and FIFOs. Some tests change
 * process-wide state (a file size cap inside a block, the TZ variable) and limit or restore it so
 * the remaining tests run without it.
 */
#include "session_store_fixture.h"
#include "support/file_size_cap.h"
#include "utils/file_bounds.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QThread>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Baseline record with as many options as slots; the name holds double quotes, so the writer must
// escape them for the round trip below to compare equal.
SessionInformation StudioRecord()
{
  return SessionInformation{"Studio \"A\"",         "DEV_A",
                            "QEL_Switcher",         "1.0",
                            "2016-05-12T10:20:31Z", "2016-05-12T10:20:30.123Z",
                            {"SLOT_1", "SLOT_2"},   {"OPT_SDI", "OPT_HDMI"}};
}

// A missing or unparsable file gives an empty object, because a null QJsonDocument returns an
// empty object rather than failing.
QJsonObject ReadObject(QString const& path)
{
  return QJsonDocument::fromJson(ReadFile(path)).object();
}

// Non-string elements come back as empty texts and a non-array value gives an empty list, so
// padded options written as "" compare equal to empty QStrings.
QStringList Texts(QJsonValue const& value)
{
  QStringList texts;
  for (QJsonValue const element : value.toArray())
    texts.append(element.toString());
  return texts;
}

} // namespace

using SessionInformationFile = SessionStore;

// The expected file fixes the member order, the indentation and the padding of the single option
// to the two slots, byte for byte.
TEST_F(SessionInformationFile, WriterProducesSortedIndentedMembersAndPadsShortOptionLists)
{
  SessionInformation record = StudioRecord();
  record.optionIds = QStringList{"OPT_SDI"}; // shorter than the slot list
  QString const folder = sessionFolder("new");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, record));
  // Compared as QString so that a mismatch prints readable text.
  EXPECT_EQ(QString::fromUtf8(ReadFile(folder + "/SessionInformationsFile.json")),
            QString::fromUtf8(ReadFile(QStringLiteral(VDD_FIXTURES_DIR) + "/sessions/expected_information_file.json")));
}

TEST_F(SessionInformationFile, WriterWritesOneOptionPerSlot)
{
  struct Case {
    char const* label;
    QStringList slotIds, optionIds, writtenOptions;
  };
  // The written option list always has the slot list's length: extra ids are dropped, missing ones
  // become "", and no slots means no options even when options are given.
  Case const cases[] = {
      {"same length", {"S1", "S2"}, {"O1", "O2"}, {"O1", "O2"}},
      {"extra option ids are not written", {"S1", "S2"}, {"O1", "O2", "O3"}, {"O1", "O2"}},
      {"missing option ids are empty texts", {"S1", "S2", "S3"}, {"O1"}, {"O1", "", ""}},
      {"no slots", {}, {"O1"}, {}},
  };
  QString const folder = sessionFolder("new");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    SessionInformation record = StudioRecord();
    record.slotIds = c.slotIds;
    record.optionIds = c.optionIds;
    // Every case writes into the same folder, so each run also checks that the writer replaces a
    // file already there.
    ASSERT_TRUE(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, record));
    QJsonObject const written = ReadObject(folder + "/SessionInformationsFile.json");
    EXPECT_EQ(Texts(written.value("slot_id_array")), c.slotIds);
    EXPECT_EQ(Texts(written.value("options_id_array")), c.writtenOptions);
  }
}

TEST_F(SessionInformationFile, WrittenRecordReadsBackEqual)
{
  QString const folder = sessionFolder("round_trip");
  ASSERT_TRUE(QDir().mkpath(folder));
  // Reading back what was written must restore every field, the escaped quotes in the name
  // included.
  ASSERT_TRUE(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, StudioRecord()));
  SessionInformation read;
  ASSERT_TRUE(store.GetSessionInformationsFileData(folder, read));
  EXPECT_EQ(read, StudioRecord());
}

// The slot list comes with the front-end's request: one whose file would be larger than what
// the reader takes is not written (the session could never be read back), and a file already
// there stays whole. A file of the reader's size is written.
TEST_F(SessionInformationFile, WriterRefusesARecordWhoseFileWouldNotBeReadBack)
{
  QString const folder = sessionFolder("many_slots");
  QString const path = folder + "/SessionInformationsFile.json";
  ASSERT_TRUE(QDir().mkpath(folder));
  // A first file is written so that a refused rewrite can be shown to leave it byte for byte.
  ASSERT_TRUE(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, StudioRecord()));
  QByteArray const before = ReadFile(path);
  struct Row {
    char const* label;
    int slotCount;
    bool written;
  };
  // Each slot writes two lines of about 20 bytes (its id and its empty option).
  for (Row const& row : {Row{"60,000 slots, beyond", 60000, false}, Row{"10,000 slots, within", 10000, true}}) {
    SCOPED_TRACE(row.label);
    SessionInformation record = StudioRecord();
    record.slotIds.clear();
    for (int i = 0; i < row.slotCount; ++i)
      record.slotIds.append(QStringLiteral("SLOT_%1").arg(i));
    traces.clear();
    EXPECT_EQ(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, record), row.written);
    if (row.written) {
      SessionInformation read;
      ASSERT_TRUE(store.GetSessionInformationsFileData(folder, read));
      EXPECT_EQ(read.slotIds, record.slotIds);
      // A written record skips the refusal checks, which only apply to a record that was not
      // written.
      continue;
    }
    EXPECT_EQ(ReadFile(path), before);
    // The byte count in the middle of the message varies, so the trace is matched by its two fixed
    // parts, and exactly one such trace is expected.
    EXPECT_EQ(
        traces.errors()
            .filter(QStringLiteral("Error: Failed to create file %1: the document would hold ").arg(path))
            .filter(QStringLiteral(" bytes, more than the %1 that are read of it").arg(FileBounds::kSessionOwnFile))
            .size(),
        1)
        << traces.errors().join('\n').toStdString();
  }
}

TEST_F(SessionInformationFile, WriterFailsWhenTheFolderIsMissing)
{
  QString const folder = sessionFolder("missing");
  // The folder is never created here, and the writer does not create it either: the call fails
  // with a trace.
  EXPECT_FALSE(store.CreatesSessionInformationsFileJsonFromInputParameters(folder, StudioRecord()));
  EXPECT_TRUE(traces.hasError("Error: Failed to create file " + folder + "/SessionInformationsFile.json"));
}

TEST_F(SessionInformationFile, ReaderTakesWhatItCanAndReplacesEveryField)
{
  // An empty file, to go with the fixture's non-JSON file.
  ASSERT_TRUE(WriteFile(informationFile("empty_file"), QByteArray()));
  SessionInformation const stale = StudioRecord();
  struct Case {
    char const* folder;
    SessionInformation expected;
  };
  // The reader returns true even for empty or unparsable files: every field is replaced, with what
  // the file holds or with an empty value, and nothing is traced.
  Case const cases[] = {
      {"extra_member",
       {"extra_member", "DEV_X", "QEL_Switcher", "", "2019-02-03T04:05:06Z", "2019-02-03T04:05:06Z", {}, {"O1"}}},
      {"not_json", SessionInformation()},
      {"empty_file", SessionInformation()},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.folder);
    SessionInformation record = stale;
    // The record starts out full so the test shows each field is overwritten rather than left
    // stale.
    EXPECT_TRUE(store.GetSessionInformationsFileData(sessionFolder(c.folder), record));
    EXPECT_EQ(record, c.expected);
  }
  EXPECT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
}

TEST_F(SessionInformationFile, ReaderLeavesTheRecordAloneWithoutAFile)
{
  SessionInformation record = StudioRecord();
  // With no file the reader fails and keeps the caller's record as it was.
  EXPECT_FALSE(store.GetSessionInformationsFileData(sessionFolder("no_info"), record));
  EXPECT_EQ(record, StudioRecord());
  EXPECT_TRUE(
      traces.hasError("Error: File " + sessionFolder("no_info") + "/SessionInformationsFile.json doesn't exit"));
}

TEST_F(SessionInformationFile, RewritesKeepOtherMembers)
{
  // A rename rewrites only "name": once the old name is put back, the object equals the one read
  // before.
  QJsonObject const before = ReadObject(informationFile("extra_member"));
  ASSERT_TRUE(store.ChangeSessionNameIntoInformationsFile(sessionFolder("extra_member"), "renamed"));
  QJsonObject after = ReadObject(informationFile("extra_member"));
  EXPECT_EQ(after.value("name").toString(), "renamed");
  after.insert("name", before.value("name"));
  EXPECT_EQ(after, before);

  store.ConfigureLaunchedSession("extra_member");
  ASSERT_EQ(store.GetSessionName(), "renamed");
  // Launching took the name "renamed" from the file; the update looks for the file by the store's
  // session name, so it is set back to the folder's name.
  store.SetSessionName("extra_member"); // the folder's name; the file now says otherwise
  ASSERT_TRUE(store.UpdateLastModifiedDataIntoInformationsFile(false));
  after = ReadObject(informationFile("extra_member"));
  EXPECT_EQ(after.value("comment").toString(), "kept through every rewrite");
  EXPECT_EQ(after.value("version"), QJsonValue(3));

  // The key is removed from the launched session's file; the other members stay as they were.
  ASSERT_TRUE(store.RemoveKeyIntoInformationsFile("comment"));
  after = ReadObject(informationFile("extra_member"));
  EXPECT_FALSE(after.contains("comment"));
  EXPECT_EQ(after.value("device_id").toString(), "DEV_X");
  // The whole object is written again in the same layout.
  EXPECT_EQ(ReadFile(informationFile("extra_member")), QJsonDocument(after).toJson(QJsonDocument::Indented));
}

TEST_F(SessionInformationFile, LastModifiedUpdateSetsTheCurrentUtcTime)
{
  store.ConfigureLaunchedSession("Studio A");
  // First with the last-modified date alone, then with the creation date set to the same stamp.
  for (bool const alsoCreation : {false, true}) {
    SCOPED_TRACE(alsoCreation ? "with the creation date" : "last-modified only");
    QString const creationBefore = ReadObject(informationFile("Studio A")).value("creationDate").toString();
    // One second of slack on each side, because the stamp is written in whole seconds.
    QDateTime const before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(store.UpdateLastModifiedDataIntoInformationsFile(alsoCreation));
    QJsonObject const written = ReadObject(informationFile("Studio A"));
    QString const lastModified = written.value("lastModified").toString();
    // Whole seconds, a "T" and a "Z", with no milliseconds.
    EXPECT_TRUE(QRegExp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ").exactMatch(lastModified))
        << lastModified.toStdString();
    QDateTime const stamp = QDateTime::fromString(lastModified, Qt::ISODate);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_EQ(written.value("creationDate").toString(), alsoCreation ? lastModified : creationBefore);
  }
}

TEST_F(SessionInformationFile, RewritesOfAMissingFileTraceAndFail)
{
  // Each rewrite of a missing file fails with a trace and does not create the file (checked at the
  // end).
  QString const path = informationFile("no_info");
  EXPECT_FALSE(store.ChangeSessionNameIntoInformationsFile(sessionFolder("no_info"), "x"));
  EXPECT_TRUE(traces.hasError("Error: File " + path + "doesn't exit"));

  store.SetSessionName("no_info");
  EXPECT_FALSE(store.UpdateLastModifiedDataIntoInformationsFile(true));
  EXPECT_TRUE(traces.hasError("Error: File " + path + " doesn't exit"));
  // Cleared so that the check below sees only RemoveKey's trace and not the identical text the
  // rename left.
  traces.clear();
  EXPECT_FALSE(store.RemoveKeyIntoInformationsFile("name"));
  EXPECT_TRUE(traces.hasError("Error: File " + path + "doesn't exit"));
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SessionInformationFile, AFailedRewriteLeavesThePreviousFileWhole)
{
  // Long slot lists make the file larger than the write limit below, which stands for a
  // disk that fills up in the middle of the write.
  SessionInformation record = StudioRecord();
  record.name = "Studio A";
  // 200 slots and 200 options make the file larger than 4096 bytes (asserted below), well past the
  // 1024-byte cap.
  for (int i = 0; i < 200; ++i) {
    record.slotIds << QString("SLOT_%1").arg(i);
    record.optionIds << QString("OPTION_%1").arg(i);
  }
  ASSERT_TRUE(store.CreatesSessionInformationsFileJsonFromInputParameters(sessionFolder("Studio A"), record));
  QByteArray const before = ReadFile(informationFile("Studio A"));
  ASSERT_GT(before.size(), 4096);
  store.ConfigureLaunchedSession("Studio A");

  bool updated = true;
  bool renamed = true;
  bool written = true;
  {
    // Only the three writes run inside the block where the cap object lives; the reads and checks
    // below run after it.
    FileSizeCap const cap(1024);
    ASSERT_TRUE(cap.active());
    updated = store.UpdateLastModifiedDataIntoInformationsFile(false);
    renamed = store.ChangeSessionNameIntoInformationsFile(sessionFolder("Studio A"), "Studio B");
    written = store.CreatesSessionInformationsFileJsonFromInputParameters(sessionFolder("Studio A"), record);
  }

  EXPECT_FALSE(updated) << traces.errors().join("\n").toStdString();
  EXPECT_FALSE(renamed);
  EXPECT_FALSE(written);
  // All three writes failed, yet the previous content is still there whole, which a write that
  // truncated the file in place would not leave.
  EXPECT_EQ(ReadFile(informationFile("Studio A")), before);
  EXPECT_TRUE(traces.hasError("Error: Failed to write file " + informationFile("Studio A")));
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(sessionFolder("Studio A")).entryList(QDir::Files), QStringList{"SessionInformationsFile.json"});
}

TEST_F(SessionInformationFile, NewSessionWhileBothDatesAreTheSameInstant)
{
  struct Case {
    char const* label;
    QString lastModified, creationDate;
    bool savedValues; // Conf/Conf.json in the session folder
    bool isNew;
  };
  // When both dates are readable, they decide alone: the session is new only if they are the same
  // instant, whatever the milliseconds. Otherwise it is new only when no Conf/Conf.json was saved.
  Case const cases[] = {
      {"milliseconds written out or not", "2016-05-12T10:20:30.000Z", "2016-05-12T10:20:30Z", false, true},
      {"same text", "2016-05-12T10:20:30Z", "2016-05-12T10:20:30Z", false, true},
      {"readable dates decide, saved values or not", "2016-05-12T10:20:30Z", "2016-05-12T10:20:30Z", true, true},
      {"one second later", "2016-05-12T10:20:31Z", "2016-05-12T10:20:30Z", false, false},
      {"a few milliseconds later", "2016-05-12T10:20:30.123Z", "2016-05-12T10:20:30Z", false, false},
      {"saved before it was created", "2016-05-12T10:20:29Z", "2016-05-12T10:20:30Z", false, false},
      {"both empty", "", "", false, true},
      {"both empty with saved values", "", "", true, false},
      {"one date unreadable", "yesterday", "2016-05-12T10:20:30Z", false, true},
      {"one date unreadable with saved values", "2016-05-12T10:20:30Z", "yesterday", true, false},
      {"a summer-time gap in many local zones", "2016-03-27T02:30:00Z", "2016-03-27T02:30:01Z", false, false},
  };
  // In a zone with summer time, 02:30 on the last Sunday of March does not exist locally:
  // the dates are instants in UTC and must not be read as local times.
  QByteArray const previousZone = qgetenv("TZ");
  // A zone with summer time, in which the 02:30 case does not exist as a local time; the previous
  // value is restored below.
  qputenv("TZ", "Europe/Paris");
  tzset();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case creates "dated" anew and deletes it at the end, so no file or saved values carry
    // over to the next case.
    ASSERT_TRUE(store.ConfigureNewSession("dated", "DEV", "P", "1", "2016-05-12T10:20:30Z", {}, {}));
    store.CreateSessionInformationsFile();
    QJsonObject object = ReadObject(informationFile("dated"));
    object.insert("lastModified", c.lastModified);
    object.insert("creationDate", c.creationDate);
    // The two dates are replaced in the written file; the other members are kept.
    ASSERT_TRUE(WriteFile(informationFile("dated"), QJsonDocument(object).toJson()));
    if (c.savedValues) {
      ASSERT_TRUE(WriteFile(sessionFolder("dated") + "/Conf/Conf.json", "{}"));
    }
    // Launching reads the edited file, and IsNewSession is judged from it.
    store.ConfigureLaunchedSession("dated");
    EXPECT_EQ(store.IsNewSession(), c.isNew);
    ASSERT_TRUE(store.DeleteSession("dated"));
  }
  if (previousZone.isEmpty())
    qunsetenv("TZ");
  else
    qputenv("TZ", previousZone);
  tzset();
}

TEST_F(SessionInformationFile, ANewSessionWithoutAReadableDateIsDatedNow)
{
  // Empty, a word, and a date with a space in place of the "T": none of them is readable.
  for (QString const& date : {QString(), QStringLiteral("yesterday"), QStringLiteral("2016-05-12 10:20:30")}) {
    SCOPED_TRACE(date.toStdString());
    // One millisecond back, because the written stamp has millisecond resolution.
    QDateTime const before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    ASSERT_TRUE(store.ConfigureNewSession("undated", "DEV", "P", "1", date, {}, {}));
    QDateTime const after = QDateTime::currentDateTimeUtc();
    store.CreateSessionInformationsFile();
    QJsonObject const object = ReadObject(informationFile("undated"));
    QString const written = object.value("creationDate").toString();
    EXPECT_EQ(object.value("lastModified").toString(), written);
    // The form with milliseconds, never on a whole second, so that a save stamped within
    // the same second still reads as later.
    QDateTime const stamp = QDateTime::fromString(written, "yyyy-MM-ddTHH:mm:ss.zzzZ");
    ASSERT_TRUE(stamp.isValid()) << written.toStdString();
    EXPECT_NE(stamp.time().msec(), 0);
    // The parse with a literal "Z" gives a local time; it is rebuilt as UTC to compare with the
    // bounds taken in UTC.
    QDateTime const utc(stamp.date(), stamp.time(), Qt::UTC);
    EXPECT_TRUE(utc >= before && utc <= after) << written.toStdString();
    // Both dates hold the same stamp and no values are saved, so the session counts as new.
    EXPECT_TRUE(store.IsNewSession());
    ASSERT_TRUE(store.DeleteSession("undated"));
  }
  // A readable date goes in as given.
  ASSERT_TRUE(store.ConfigureNewSession("dated", "DEV", "P", "1", "2016-05-12T10:20:30.123Z", {}, {}));
  // The record held by the store after ConfigureNewSession, before any file is written.
  EXPECT_EQ(store.GetSimulationLaunchedInformation().creationDate, "2016-05-12T10:20:30.123Z");
  EXPECT_EQ(store.GetSimulationLaunchedInformation().lastModified, "2016-05-12T10:20:30.123Z");
}

// The information file is the session's own: a link at its name would list, launch and
// rename the session after another file (and a rename would rewrite that file's content
// into the session); a FIFO held the sessions list for ever. Neither is read, and the
// reader's record and the file's target stay as they were.
TEST_F(SessionInformationFile, ALinkOrAFifoAtItsNameIsNotRead)
{
  // Another session's file serves as the link's target; its bytes are checked to be unchanged
  // after each case.
  QString const other = informationFile("Studio A");
  QByteArray const otherContent = ReadFile(other);
  ASSERT_FALSE(otherContent.isEmpty());
  struct Case {
    char const* label;
    bool fifo;
    char const* reason;
  };
  for (Case const& row :
       {Case{"a link to another session's file", false, "is a link"}, Case{"a FIFO", true, "is not a regular file"}}) {
    SCOPED_TRACE(row.label);
    QString const folder = sessionFolder("odd");
    QString const path = folder + "/SessionInformationsFile.json";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::remove(path);
    if (row.fifo)
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
      ASSERT_TRUE(QFile::link(other, path));
    traces.clear();
    // Aside, so that a read left waiting on the FIFO fails the test instead of hanging it.
    auto read = std::async(std::launch::async, [&] {
      SessionInformation record = StudioRecord();
      bool const listed = store.GetSessionInformationsFileData(folder, record);
      // The rename must refuse as well, or it would write through the link into the other
      // session's file.
      bool const renamed = store.ChangeSessionNameIntoInformationsFile(folder, "renamed");
      return !listed && !renamed && record.name == StudioRecord().name && record.deviceId == StudioRecord().deviceId;
    });
    // On a timeout, opening the FIFO for writing without blocking and closing it again gives a
    // reader stuck in the open an end of file, so read.get() below can return. It is tried twice,
    // 100 ms apart.
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the FIFO is waited on";
      for (int i = 0; i < 2; ++i) {
        int const writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
          ::close(writer);
        QThread::msleep(100);
      }
    }
    EXPECT_TRUE(read.get()) << "nothing was read, and the record is untouched";
    // One refusal trace for each of the two calls, the reader and the rename.
    EXPECT_TRUE(traces.hasError("Error: Failed to open file " + path));
    EXPECT_EQ(traces.errors().filter("The file " + path + " " + row.reason + ": it is not read").size(), 2)
        << traces.errors().join('\n').toStdString();
    EXPECT_EQ(ReadFile(other), otherContent);
    // The link is still there: nothing replaced it with a regular file.
    EXPECT_EQ(QFileInfo(path).isSymLink(), !row.fifo) << "the name is left as it was";
  }
}

// A file far beyond what an information file holds is not read (every sessions list would
// read it whole): the reader and the rewrites fail with its size in a trace and leave the
// record and the file as they were. A file at the bound still reads.
TEST_F(SessionInformationFile, AFileBeyondItsBoundIsNotRead)
{
  // A small object; the padding added after it is spaces, which JSON skips, so only the size
  // changes between rows.
  QByteArray const text = QJsonDocument(QJsonObject{{"name", "big"}}).toJson();
  struct Row {
    char const* label;
    qint64 size;
    bool read;
  };
  // Exactly at the bound it still reads, one byte over it does not, and a 300 MiB file is refused
  // too.
  for (Row const& row : {Row{"at the bound", FileBounds::kSessionOwnFile, true},
                         Row{"one byte beyond", FileBounds::kSessionOwnFile + 1, false},
                         Row{"sparse, 300 MiB", qint64(300) << 20, false}}) {
    SCOPED_TRACE(row.label);
    QString const folder = sessionFolder("big");
    QString const path = folder + "/SessionInformationsFile.json";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The object, then blanks, which JSON reads past: only the size differs.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    // Below 16 MiB the padding is really written; larger sizes come from resize, which extends the
    // file without writing 300 MiB of data.
    if (row.size < (qint64(16) << 20)) {
      ASSERT_TRUE(file.write(QByteArray(row.size - text.size(), ' ')) == row.size - text.size());
    } else {
      ASSERT_TRUE(file.resize(row.size));
    }
    file.close();
    traces.clear();
    SessionInformation record = StudioRecord();
    EXPECT_EQ(store.GetSessionInformationsFileData(folder, record), row.read);
    // The record takes the file's name only when the file is read, and keeps its own otherwise.
    EXPECT_EQ(record.name, row.read ? QString("big") : StudioRecord().name);
    EXPECT_EQ(store.ChangeSessionNameIntoInformationsFile(folder, "renamed"), row.read);
    if (row.read)
      continue;
    EXPECT_EQ(QFileInfo(path).size(), row.size) << "the file is left as it was";
    // Two traces, one from the reader and one from the rename, each giving the size and the bound.
    EXPECT_EQ(traces.errors()
                  .filter(QString("The file %1 holds %2 bytes, more than %3: it is not read")
                              .arg(path)
                              .arg(row.size)
                              .arg(FileBounds::kSessionOwnFile))
                  .size(),
              2)
        << traces.errors().join('\n').toStdString();
  }
}
