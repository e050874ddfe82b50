// Session archives of the store with the real tar and openssl tools in temporary folders:
// the download, the upload of archives made by us and by the command-line tools, every
// refusal, hostile archives, and the watcher of the uploads folder.

#include "sessions/archive_tools.h"
#include "sessions/session_store_fixture.h"

#include "support/environment_value.h"
#include "support/peak_memory.h"
#include "support/tar_writer.h"
#include "utils/aes_cipher.h"
#include "utils/utils.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/stat.h>

// Readable failure messages for texts.
inline void PrintTo(QString const& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace
{

// The answer texts that DecompressArchiveToUpload returns and that the watcher reports. The tests
// compare them character for character, so the store and these constants must be changed together.
QString const kImported = "The import of sessions has been successfully completed.";
QString const kNoDescription = "This archive does not contain a session description file. Import stopped.";
QString const kNotCompatible = "This archive is not compatible.";
QString const kNoMajor = "Cannot extract the major export version from the sessions archive.";
QString const kOlder = "The session archive was exported in an older version. Import stopped.";
QString const kNewer = "The session archive was exported in an newer version. Import stopped.";
QString const kRefusedEntries =
    "This archive holds entries that are not plain files and folders of sessions. Import stopped.";
QString const kRefusedSessionName = "This archive holds a session whose name cannot be used. Import stopped.";
QString const kRefusedFileName = "This file is not a sessions archive. Import stopped.";

// A description every check accepts. The project matches in case, and the major part "02" is read
// as 2, which is the major of the "2.0.1" that SetUp writes into version.ini. Its version text has
// eight characters, the same as the rows of EachArchiveIsJudgedByItsOwnDescription.
QByteArray const kDescription = "project=vadadedozir\nversion=02.05.00\n";

// Adds to the base store fixture the uploads and downloads folders, scratch folders outside the
// partition, archive makers that use the command-line tools, and a whole-tree snapshot that leaves
// out logs.
class SessionArchives : public SessionStore
{
protected:
  // The base SetUp runs first because the partition and install folders come from it. The folders
  // and settings below depend on it.
  void SetUp() override
  {
    SessionStore::SetUp();
    // ASSERT in SetUp returns from SetUp at once, so a failure here leaves the store without its
    // second configuration.
    ASSERT_TRUE(QDir().mkpath(uploads()) && QDir().mkpath(downloads()));
    // Again, now that the uploads folder exists to be watched.
    store.SetPartitionPath(install.partition());
    // The program folder is where a download reads version.ini. The "2.0.1" written next is what
    // DownloadPacksEverySessionIntoOneArchiveTheToolsOpen expects in archive.ini.
    store.SetProgramFolder(install.install());
    ASSERT_TRUE(WriteFile(install.install() + "/version.ini", "version=2.0.1\n"));
  }

  // The folder whose new files the store's watcher imports. Upload also copies into it before
  // calling the import directly.
  QString uploads() const { return install.partition() + "/html/uploads"; }
  QString downloads() const { return install.partition() + "/html/downloads"; }
  // A folder of the test's own, outside the partition.
  QString scratch(QString const& name) const
  {
    // Placed under the root and not under the partition, so archives built here are never seen by
    // the watcher. Each call with the same name returns the same folder, and the mkpath result is
    // not checked.
    QString const folder = install.root() + "/scratch/" + name;
    QDir().mkpath(folder);
    return folder;
  }

  // <scratch>/Sessions with an archive.ini (none when null) and one small session per name,
  // packed and encrypted by the tools.
  QString ToolArchive(QString const& name, QByteArray const& description, QStringList const& sessions)
  {
    QString const folder = scratch(name);
    // A null QByteArray writes no description, while an empty but non-null one would still write
    // an empty archive.ini. The "no description" row depends on this difference.
    if (!description.isNull()) {
      EXPECT_TRUE(WriteFile(folder + "/Sessions/archive.ini", description));
    }
    // Made even with no description and no sessions, so the tools always find a Sessions folder to
    // pack.
    QDir().mkpath(folder + "/Sessions");
    for (QString const& session : sessions)
      EXPECT_TRUE(WriteFile(folder + "/Sessions/" + session + "/SessionInformationsFile.json", "{}\n"));
    // The archive sits beside the Sessions folder in the scratch folder, so it is not packed into
    // itself.
    QString const archive = folder + "/" + name + ".kys";
    EXPECT_TRUE(MakeArchiveWithTools(folder, archive));
    return archive;
  }

  // Copies the archive into the uploads folder and imports it there.
  QString Upload(QString const& archive, QString const& name = "upload.kys")
  {
    // QFile::copy does not overwrite, so this expectation fails if an earlier import left
    // upload.kys behind. The checks that the uploads folder is empty after each import rely on
    // this.
    EXPECT_TRUE(QFile::copy(archive, uploads() + "/" + name));
    // The import is called directly with the bare name and answers synchronously with one of the
    // texts above.
    return store.DecompressArchiveToUpload(name);
  }

  // Everything of the temporary root but the logs.
  QMap<QString, QByteArray> Everything() const
  {
    // Logs change with every import and would make each before-and-after comparison unequal, so
    // every key with a "/Logs/" segment is dropped.
    QMap<QString, QByteArray> tree = TreeSnapshot(install.root());
    for (auto it = tree.begin(); it != tree.end();)
      it = it.key().contains("/Logs/") ? tree.erase(it) : std::next(it);
    return tree;
  }
};

TEST_F(SessionArchives, DownloadPacksEverySessionIntoOneArchiveTheToolsOpen)
{
  ASSERT_TRUE(WriteFile(downloads() + "/old.kys", "old"));
  ASSERT_TRUE(WriteFile(downloads() + "/OLDER.KYS.ENC", "older"));
  ASSERT_TRUE(WriteFile(downloads() + "/keep.txt", "kept"));
  // The name has a resolution of one second. A stamp truncated to the second can be up to a second
  // earlier than the moment of the call. For example, a call at 12:00:05.400 is named 12_00_05, so
  // the lower bound is moved back by 1000 ms.
  QDateTime const before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
  QString const name = store.FormattingArchiveToDownload();
  QDateTime const after = QDateTime::currentDateTimeUtc();

  QRegularExpressionMatch const match =
      QRegularExpression(R"(^vadadedozir_sessions_(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d)\.kys$)").match(name);
  ASSERT_TRUE(match.hasMatch()) << name.toStdString() << traces.errors().join("\n").toStdString();
  // fromString gives a local time. The spec is set to UTC afterwards so the stamp is compared as
  // the UTC time the name was written in.
  QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy_MM_dd_HH_mm_ss");
  stamp.setTimeSpec(Qt::UTC);
  EXPECT_TRUE(stamp >= before && stamp <= after) << name.toStdString();
  EXPECT_EQ(QDir(downloads()).entryList(QDir::Files, QDir::Name), QStringList({"keep.txt", name}));

  // The download writes its description into the store's own sessions folder, and it is read back
  // from there.
  QSettings const description(sessionsFolder() + "/archive.ini", QSettings::IniFormat);
  EXPECT_EQ(description.value("project").toString(), "vadadedozir");
  EXPECT_EQ(description.value("version").toString(), "2.0.1");

  QString const opened = scratch("opened");
  // Opening the archive with openssl and then tar shows that it is a plain encrypted tar.gz with
  // no format of its own.
  ASSERT_TRUE(DecryptWithTools(downloads() + "/" + name, opened + "/packed.tar.gz"));
  QStringList const members = TarMembers(opened + "/packed.tar.gz");
  EXPECT_TRUE(members.contains("Sessions/archive.ini")) << members.join(' ').toStdString();
  EXPECT_TRUE(members.contains("Sessions/Studio A/Conf/Conf.json")) << members.join(' ').toStdString();
  // No member may lie outside the Sessions prefix. Otherwise unpacking the download elsewhere
  // could write beside that folder.
  for (QString const& member : members)
    EXPECT_TRUE(member.startsWith("Sessions/")) << member.toStdString();
  ASSERT_TRUE(RunTool("tar", {"-xzf", "packed.tar.gz"}, opened));
  // The unpacked tree, archive.ini included, must equal the store byte for byte, so nothing is
  // left out of the pack or changed in it.
  EXPECT_EQ(TreeSnapshot(opened + "/Sessions"), TreeSnapshot(sessionsFolder()));
}

TEST_F(SessionArchives, DownloadWritesTheProgramVersion)
{
  struct Row {
    char const* name;
    QByteArray versionFile; // null: no file
    QString expected;
  };
  // A missing version.ini gives "XX.XX.XX". A version.ini without the key gives an empty version,
  // not the "absent" default, so the key is written even when it has no value.
  Row const rows[] = {{"no version.ini", QByteArray(), "XX.XX.XX"}, {"no key", "other=1\n", ""}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Removed at the start of each row. A failed remove, when the file is already gone, is
    // ignored.
    QFile::remove(install.install() + "/version.ini");
    if (!row.versionFile.isNull()) {
      ASSERT_TRUE(WriteFile(install.install() + "/version.ini", row.versionFile));
    }
    // Only that some name comes back is checked here. The description written alongside is what
    // the row is about.
    EXPECT_FALSE(store.FormattingArchiveToDownload().isEmpty());
    EXPECT_EQ(QSettings(sessionsFolder() + "/archive.ini", QSettings::IniFormat).value("version", "absent").toString(),
              row.expected);
  }
}

TEST_F(SessionArchives, DownloadThatCannotBeMadeAnswersWithoutAName)
{
  // Without the downloads folder the archive cannot be written. The answer is an empty name, and
  // the error is traced.
  ASSERT_TRUE(QDir(downloads()).removeRecursively());
  EXPECT_EQ(store.FormattingArchiveToDownload(), QString());
  EXPECT_TRUE(traces.errors().join('\n').contains("Cannot write the sessions archive"));
  // Made again so that only the broken key causes the second failure.
  ASSERT_TRUE(QDir().mkpath(downloads()));

  // Encryption that fails (a key of the wrong size) leaves no archive behind.
  ArchiveKey broken;
  // One byte shorter than the default key, so encryption fails after packing has already run.
  broken.key.chop(1);
  store.SetArchiveKey(broken);
  EXPECT_EQ(store.FormattingArchiveToDownload(), QString());
  // Nothing stays in the downloads folder, not even a packed but unencrypted file.
  EXPECT_TRUE(QDir(downloads()).isEmpty());
}

TEST_F(SessionArchives, DownloadThenUploadIntoAnEmptyStoreGivesTheSameSessions)
{
  // A store whose folder "old_folder" names the session "Studio A" in its information
  // file: taken in, it would run and save as "Studio A".
  QString name = store.FormattingArchiveToDownload();
  ASSERT_FALSE(name.isEmpty());
  QMap<QString, QByteArray> const whole = TreeSnapshot(sessionsFolder());
  // The sessions folder is emptied and made again, so the import has no stored session to merge
  // into.
  ASSERT_TRUE(QDir(sessionsFolder()).removeRecursively() && QDir().mkpath(sessionsFolder()));
  ASSERT_TRUE(QFile::rename(downloads() + "/" + name, uploads() + "/" + name));
  EXPECT_EQ(store.DecompressArchiveToUpload(name), kRefusedSessionName);
  EXPECT_TRUE(TreeSnapshot(sessionsFolder()).isEmpty());
  // The fixture's sessions are copied back so the second half starts from the full store again.
  ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/sessions/Sessions", sessionsFolder()));

  // Without the two sessions whose information files claim other names, the next download can be
  // taken back.
  for (char const* posing : {"old_folder", "escaping_name"})
    ASSERT_TRUE(QDir(sessionFolder(posing)).removeRecursively());
  name = store.FormattingArchiveToDownload();
  ASSERT_FALSE(name.isEmpty());
  QMap<QString, QByteArray> const sessions = TreeSnapshot(sessionsFolder());
  ASSERT_TRUE(sessions.contains("Studio A/KY_FRAME_LIB/frame1.raw"));
  // Fewer files than the first snapshot shows that the two removed sessions are really gone from
  // the new archive.
  ASSERT_LT(sessions.size(), whole.size());

  ASSERT_TRUE(QDir(sessionsFolder()).removeRecursively() && QDir().mkpath(sessionsFolder()));
  ASSERT_TRUE(QFile::rename(downloads() + "/" + name, uploads() + "/" + name));
  // An import into an empty store must give back exactly the downloaded tree and must delete the
  // upload.
  EXPECT_EQ(store.DecompressArchiveToUpload(name), kImported);
  EXPECT_EQ(TreeSnapshot(sessionsFolder()), sessions);
  EXPECT_TRUE(QDir(uploads()).isEmpty());
}

TEST_F(SessionArchives, ArchiveMadeWithTheToolsIsMergedIntoTheStore)
{
  QString const folder = scratch("tools");
  ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
  // An archived file with the same path as a stored one. After the merge the archive's bytes win.
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Studio A/Conf/Conf.json", "archived values"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Studio B/SessionInformationsFile.json", "{}\n"));
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/tools.kys"));

  EXPECT_EQ(Upload(folder + "/tools.kys"), kImported);
  EXPECT_EQ(ReadFile(sessionFolder("Studio A") + "/Conf/Conf.json"), "archived values");
  // Files only the stored session had stay.
  EXPECT_TRUE(QFileInfo::exists(sessionFolder("Studio A") + "/KY_FRAME_LIB/frame1.raw"));
  EXPECT_EQ(ReadFile(sessionFolder("Studio B") + "/SessionInformationsFile.json"), "{}\n");
  // The store's archive.ini is replaced by the one the archive brought.
  EXPECT_EQ(ReadFile(sessionsFolder() + "/archive.ini"), kDescription);
}

TEST_F(SessionArchives, EachRefusedArchiveHasItsTextAndChangesNoSession)
{
  struct Row {
    char const* name;
    QByteArray description; // null: none
    QString expected;
  };
  // Worked cases. "Vadadedozir" differs only in case and is still not compatible, so the project
  // is compared with case. "2" has no dot, so no major can be read. "XX.XX.XX", which a download
  // writes without a version.ini, is judged older and not unreadable.
  Row const rows[] = {
      {"no description", QByteArray(), kNoDescription},
      {"project in another case", "project=Vadadedozir\nversion=2.0\n", kNotCompatible},
      {"no project", "version=2.0\n", kNotCompatible},
      {"version without a dot", "project=vadadedozir\nversion=2\n", kNoMajor},
      {"empty version", "project=vadadedozir\nversion=\n", kNoMajor},
      {"no version", "project=vadadedozir\n", kNoMajor},
      {"older major", "project=vadadedozir\nversion=1.9.0\n", kOlder},
      {"made without version.ini", "project=vadadedozir\nversion=XX.XX.XX\n", kOlder},
      {"newer major", "project=vadadedozir\nversion=3.0\n", kNewer},
  };
  // Taken once, because every refused row must leave the store exactly as the fixture made it.
  QMap<QString, QByteArray> const before = TreeSnapshot(sessionsFolder());
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row builds its archive in a scratch folder named after the row, so archives of earlier
    // rows are never reused.
    EXPECT_EQ(Upload(ToolArchive(row.name, row.description, {"New session"})), row.expected);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

// Descriptions that differ only in the version, with the same size and the same time as tar
// gives them: each archive is judged by its own.
TEST_F(SessionArchives, EachArchiveIsJudgedByItsOwnDescription)
{
  struct Row {
    QByteArray version;
    QString expected;
  };
  Row const rows[] = {{"02.05.00", kImported}, {"03.05.00", kNewer}, {"01.05.00", kOlder}, {"02.06.00", kImported}};
  // Counts the rows so each gets its own scratch folder.
  int index = 0;
  for (Row const& row : rows) {
    SCOPED_TRACE(row.version.constData());
    QString const folder = scratch("same-time-" + QString::number(index++));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", "project=vadadedozir\nversion=" + row.version + "\n"));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/One/SessionInformationsFile.json", "{}\n"));
    // The fixed --mtime gives every archive.ini the same time, and the equal-length version texts
    // give them the same size.
    ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/a.kys", {"Sessions"}, {"--mtime=@1700000000"}));
    EXPECT_EQ(Upload(folder + "/a.kys"), row.expected);
  }
}

TEST_F(SessionArchives, FilesThatAreNoArchiveOfOursHaveNoDescription)
{
  QString const good = ToolArchive("good", kDescription, {"New session"});
  // The bytes of a sound archive, used for the truncated copy below.
  QByteArray const bytes = ReadFile(good);
  QString const folder = scratch("bad");
  // Two description files that differ only in case are not one description.
  ASSERT_TRUE(WriteFile(folder + "/twice/Sessions/archive.ini", kDescription));
  ASSERT_TRUE(WriteFile(folder + "/twice/Sessions/ARCHIVE.INI", kDescription));
  ASSERT_TRUE(MakeArchiveWithTools(folder + "/twice", folder + "/twice.kys"));
  // Half the size rounded down to a multiple of 16. For example, 1000 bytes become 500, then 31 ×
  // 16 = 496 bytes.
  ASSERT_TRUE(WriteFile(folder + "/truncated.kys", bytes.left(bytes.size() / 2 / 16 * 16)));
  // Bytes that were never encrypted, and an empty file.
  ASSERT_TRUE(WriteFile(folder + "/garbage.kys", QByteArray(4096, 'x')));
  ASSERT_TRUE(WriteFile(folder + "/empty.kys", QByteArray()));
  // A sound archive under another key.
  ArchiveKey otherKey;
  // A key of 32 bytes that differs from the default ArchiveKey. The archive packed with it is
  // sound but cannot be opened with the store's key.
  otherKey.key = QByteArray(32, '\x11');
  ASSERT_TRUE(MakeArchiveWithTools(scratch("good"), folder + "/other_key.kys", {"Sessions"}, {}, otherKey));

  QMap<QString, QByteArray> const before = TreeSnapshot(sessionsFolder());
  for (char const* name : {"twice", "truncated", "garbage", "empty", "other_key"}) {
    SCOPED_TRACE(name);
    // Every one of these files gets the same answer as an archive without a description.
    EXPECT_EQ(Upload(folder + "/" + name + ".kys"), kNoDescription);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

TEST_F(SessionArchives, SessionsTogetherMayNotExceedThirty)
{
  // The fixture holds seven sessions. The limits below are worked from that count.
  QStringList const stored = CLASS_UTILS::FindAllSubdirectories(sessionsFolder());
  ASSERT_EQ(stored.size(), 7);
  auto newNames = [](int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
      names.append(QString("New %1").arg(i));
    return names;
  };
  struct Row {
    char const* name;
    QStringList sessions;
    QString expected;
  };
  Row const rows[] = {
      {"one too many", newNames(24),
       "After importing, you would have 31 sessions. More than the maximum allowed which is 30."},
      {"a stored name counts once", newNames(23) + QStringList{"Studio A"}, kImported},
      {"exactly thirty", newNames(23), kImported},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Upload(ToolArchive(row.name, kDescription, row.sessions)), row.expected);
  }
  EXPECT_EQ(CLASS_UTILS::FindAllSubdirectories(sessionsFolder()).size(), 30);
}

TEST_F(SessionArchives, HostileArchivesChangeNothingOutsideTheSessionsFolder)
{
  // A file outside the whole store. Several rows aim at it, and its bytes are checked through the
  // full snapshot.
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(WriteFile(outside + "/victim.txt", "original"));
  struct Row {
    char const* name;
    // Each row shapes the scratch folder, adds tar members and options, and returns false if it
    // could not build its case.
    std::function<bool(QString const& folder, QStringList& members, QStringList& options)> shape;
    QString expected;
  };
  Row const rows[] = {
      {"member climbing out with ../",
       [&](QString const& folder, QStringList& members, QStringList& options) {
         // tar's -P keeps ".." and leading slashes in member names, so the hostile names reach the
         // archive unchanged.
         options << "-P";
         members << "Sessions/../../../outside/victim.txt";
         // Written where the "../" member points relative to the packing folder, so tar finds the
         // file to pack.
         return WriteFile(folder + "/../../outside/victim.txt", "replaced");
       },
       kRefusedEntries},
      {"absolute member",
       [&](QString const&, QStringList& members, QStringList& options) {
         options << "-P";
         members << outside + "/victim.txt";
         return true;
       },
       kRefusedEntries},
      {"symbolic link",
       [&](QString const& folder, QStringList&, QStringList&) {
         // A symbolic link packed as the session folder "Studio A", pointing outside.
         return QFile::link(outside, folder + "/Sessions/Studio A");
       },
       kRefusedEntries},
      {"hard link",
       [&](QString const& folder, QStringList&, QStringList&) {
         // Two names of one file, which tar packs as a file and a hard link entry.
         return WriteFile(folder + "/Sessions/S/a", "a") &&
                RunTool("ln", {folder + "/Sessions/S/a", folder + "/Sessions/S/b"});
       },
       kRefusedEntries},
      {"named pipe",
       [&](QString const& folder, QStringList&, QStringList&) {
         return RunTool("mkfifo", {folder + "/Sessions/S/pipe"});
       },
       kRefusedEntries},
      {"device file",
       [&](QString const& folder, QStringList&, QStringList&) {
         // A device node made with the system's mknod. The row expects only the refusal of a
         // non-plain entry.
         return RunTool("mknod", {folder + "/Sessions/S/null", "c", "1", "3"});
       },
       kRefusedEntries},
      {"folder in one place, file in another",
       [&](QString const& folder, QStringList& members, QStringList& options) {
         // "Sessions/S/Conf" comes first as a folder, then as a file.
         options << "--transform"
                 << "s,^other/Conf$,Sessions/S/Conf,";
         // Packed after "Sessions", so the transformed name comes after the folder of the same
         // path.
         members << "other/Conf";
         return WriteFile(folder + "/Sessions/S/Conf/Conf.json", "{}") && WriteFile(folder + "/other/Conf", "file");
       },
       kNoDescription},
      {"control character in a name",
       [&](QString const& folder, QStringList&, QStringList&) { return WriteFile(folder + "/Sessions/a\nb/f", "x"); },
       kRefusedEntries},
      {"session name read as an option",
       [&](QString const& folder, QStringList&, QStringList&) { return WriteFile(folder + "/Sessions/-rf/f", "x"); },
       kRefusedSessionName},
      {"session name too long",
       [&](QString const& folder, QStringList&, QStringList&) {
         // A session name of 201 characters is refused as a name that cannot be used.
         return WriteFile(folder + "/Sessions/" + QString(201, 'n') + "/f", "x");
       },
       kRefusedSessionName},
      {"hidden folder among the sessions",
       [&](QString const& folder, QStringList&, QStringList&) { return WriteFile(folder + "/Sessions/.h0/big", "x"); },
       kRefusedSessionName},
      {"plain file among the sessions",
       [&](QString const& folder, QStringList&, QStringList&) { return WriteFile(folder + "/Sessions/notes", "x"); },
       kRefusedEntries},
      {"member outside Sessions",
       [&](QString const& folder, QStringList& members, QStringList&) {
         members << "Other";
         return WriteFile(folder + "/Other/x.txt", "x");
       },
       kRefusedEntries},
      {"session whose information file names another",
       [&](QString const& folder, QStringList&, QStringList&) {
         // A new folder whose information file claims a stored session's name is refused like a
         // clashing name.
         return WriteFile(folder + "/Sessions/Alien/SessionInformationsFile.json", R"({"name": "Studio A"})");
       },
       kRefusedSessionName},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's index, taken from its address in the array, gives each row its own folder. "inner"
    // leaves room for the archive one level up, outside what is packed.
    QString const folder = scratch(QString("hostile/%1/inner").arg(&row - rows));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
    QDir().mkpath(folder + "/Sessions/S");
    QStringList members{"Sessions"};
    QStringList options;
    ASSERT_TRUE(row.shape(folder, members, options));
    // cleanPath turns "inner/.." into the row's folder, so the archive path has no ".." in it.
    QString const archive = QDir::cleanPath(folder + "/../hostile.kys");
    ASSERT_TRUE(MakeArchiveWithTools(folder, archive, members, options));
    // The snapshots below read every file: a pipe would block them.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // What the archive would overwrite holds other bytes than the archive's.
    ASSERT_TRUE(WriteFile(outside + "/victim.txt", "original"));

    // The full root is snapshotted, not only the sessions folder, so writes through links or ".."
    // anywhere would show.
    QMap<QString, QByteArray> const before = Everything();
    EXPECT_EQ(Upload(archive), row.expected);
    QMap<QString, QByteArray> after = Everything();
    after.remove("partition/html/uploads/upload.kys");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

// Archives whose unpacked size or number of entries is beyond the bounds are refused from
// tar's listing, before anything is unpacked.
TEST_F(SessionArchives, ArchivesBeyondTheBoundsAreRefusedBeforeUnpacking)
{
  // Both bounds are reported with one text, whichever of them an archive passes.
  QString const kTooLarge =
      "This archive is too large: it may hold at most 50000 entries and 1 GiB of files. Import stopped.";
  // A hundred thousand empty files, written header by header.
  TarWriter many;
  // Type flag '5' makes a folder entry and '0' a regular file, as in ustar headers.
  many.Add("Sessions/", '5');
  many.Add("Sessions/archive.ini", '0', kDescription);
  many.Add("Sessions/Many/", '5');
  // 100,000 entries, twice the 50,000 the message names, with no content to unpack.
  for (int i = 0; i < 100000; ++i)
    many.Add("Sessions/Many/f" + QByteArray::number(i), '0');
  QByteArray encrypted;
  // Encrypted with the default key, so the only reason to refuse is the count.
  ASSERT_TRUE(AesCipher::EncryptBuffer(many.Gzipped(), ArchiveKey().key, ArchiveKey().iv, encrypted));
  QString const manyArchive = scratch("many") + "/many.kys";
  ASSERT_TRUE(WriteFile(manyArchive, encrypted));

  // 1.1 GiB of one sparse file: a few hundred bytes packed.
  QString const folder = scratch("large");
  ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Large/SessionInformationsFile.json", "{}"));
  // 1100 MiB is more than 1 GiB (1024 MiB), yet the file holds no written data.
  ASSERT_TRUE(RunTool("truncate", {"-s", "1100M", folder + "/Sessions/Large/big"}));
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/../large.kys", {"Sessions"}, {"--sparse"}));
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_LT(QFileInfo(folder + "/../large.kys").size(), 10000);

  // The "large" folder itself was removed, so the archive is named through its cleaned path.
  for (QString const& archive : {manyArchive, QDir::cleanPath(folder + "/../large.kys")}) {
    SCOPED_TRACE(archive.toStdString());
    QMap<QString, QByteArray> const before = Everything();
    EXPECT_EQ(Upload(archive), kTooLarge);
    QMap<QString, QByteArray> after = Everything();
    // Without this the copied upload would count as a change if the import failed to delete it.
    after.remove("partition/html/uploads/upload.kys");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

// A link in the store where the archive holds a session's folder, or a folder of one, is
// never written through: the archive is refused whole, the log names the link, and what the
// link leads to (outside the store or another session) keeps its bytes.
TEST_F(SessionArchives, StoredSessionThatIsALinkIsNotWrittenThrough)
{
  QString const kOutside = "This archive would write outside the sessions folder. Import stopped.";
  QString const kDoesNotFit = "This archive does not fit the stored sessions: a file stands where it holds a folder, "
                              "or a folder where it holds a file. Import stopped.";
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(WriteFile(outside + "/kept.txt", "kept"));
  struct Row {
    char const* label;
    // The link path is relative to the sessions folder, while its target is absolute.
    QString link;    // below the sessions folder
    QString leadsTo; // absolute
    QString member;  // the archived file that would go through the link
    QString result;
    QString traced;
  };
  // One link leads out of the store and one into another session. The first and third rows share
  // an answer, and the second is refused because a link stands in the archive's way.
  Row const rows[] = {
      {"a session folder leading outside", "Linked", outside, "Linked/kept.txt", kOutside,
       " is a link that leads out of the sessions folder"},
      {"a session folder leading to another session", "Linked", sessionFolder("Studio A"), "Linked/kept.txt",
       kDoesNotFit, " is a link: nothing is written through it"},
      {"a session's Conf leading outside", "Studio A/Conf", outside, "Studio A/Conf/kept.txt", kOutside,
       " is a link that leads out of the sessions folder"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QString const link = sessionsFolder() + "/" + row.link;
    QString const saved = link + ".saved";
    if (QFileInfo::exists(link)) {
      ASSERT_TRUE(QDir().rename(link, saved));
    }
    // QFile::link takes the target first and the link's name second.
    ASSERT_TRUE(QFile::link(row.leadsTo, link));
    QString const folder = scratch(QString("linked/%1").arg(&row - rows));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/" + row.member, "replaced"));
    ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/linked.kys"));
    // The bytes behind the link and the whole store are compared after the refusal.
    auto const outsideBefore = TreeSnapshot(outside);
    auto const storeBefore = TreeSnapshot(sessionsFolder());

    // Cleared so hasError sees only the traces of this import.
    traces.clear();
    EXPECT_EQ(Upload(folder + "/linked.kys"), row.result);
    // The trace names the link's own path inside the store, not its target.
    EXPECT_TRUE(traces.hasError("Refused sessions archive: " + link + row.traced))
        << traces.errors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(outside), outsideBefore);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), storeBefore);
    ASSERT_TRUE(QFile::remove(link));
    if (QFileInfo::exists(saved)) {
      ASSERT_TRUE(QDir().rename(saved, link));
    }
  }
}

// Every target is looked at before the first copy: an archive that does not fit the store
// changes nothing, not even the new session that would have come first.
TEST_F(SessionArchives, ArchiveThatDoesNotFitTheStoreIsNotMergedAtAll)
{
  QString const kDoesNotFit = "This archive does not fit the stored sessions: a file stands where it holds a folder, "
                              "or a folder where it holds a file. Import stopped.";
  struct Row {
    char const* name;
    char const* member;
  };
  Row const rows[] = {
      {"file where the store has a folder", "Studio A/Conf"},
      {"folder where the store has a file", "Studio A/SessionInformationsFile.json/inner"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString const folder = scratch(QString("clash/%1").arg(&row - rows));
    ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
    // The new session comes before the clash. Its absence afterwards shows that nothing was copied
    // before the checks ended.
    ASSERT_TRUE(WriteFile(folder + "/Sessions/A new one/SessionInformationsFile.json", "{}"));
    // The first row packs a file where the store has the Conf folder. The second packs a folder
    // where the store has a file.
    ASSERT_TRUE(WriteFile(folder + "/Sessions/" + row.member, "clash"));
    ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/clash.kys"));

    QMap<QString, QByteArray> const before = TreeSnapshot(sessionsFolder());
    EXPECT_EQ(Upload(folder + "/clash.kys"), kDoesNotFit);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

// A copy that fails all the same (here a path beyond what the system opens, which only the
// sessions folder's longer path reaches) takes away the sessions the import created.
TEST_F(SessionArchives, CopyThatFailsRemovesTheSessionsItCreated)
{
  // `count` folders of 240 letters, one in the other.
  auto const nested = [](int count, char letter) {
    // For example, a count of 3 gives three 240-letter names joined with "/", 722 characters in
    // all.
    QStringList folders;
    for (int i = 0; i < count; ++i)
      folders << QString(240, QLatin1Char(letter));
    return folders.join('/');
  };
  // The store is given its partition through "/." steps: paths into its sessions folder
  // grow beyond what the system takes, those into the upload's working folder beside it do
  // not.
  QString const deep = install.root() + "/" + nested(3, 'd');
  // Each "/." adds two characters and changes no place, so 1100 of them make the partition path
  // 2200 characters longer than the folder it names.
  QString const partition = deep + QString("/.").repeated(1100) + "/partition";
  store.SetPartitionPath(partition);
  QString const sessions = partition + "/resources/Sessions";
  // The files are written through the short real path. The store reaches the same files through
  // the long one.
  ASSERT_TRUE(
      WriteFile(deep + "/partition/resources/Sessions/Stored/SessionInformationsFile.json", R"({"name": "Stored"})"));
  ASSERT_TRUE(QDir().mkpath(deep + "/partition/html/uploads"));

  QString const folder = scratch("deep");
  ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Stored/added", "merged"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/New/SessionInformationsFile.json", R"({"name": "New"})"));
  // Copied after the information file, which has made the new session's folder by then.
  ASSERT_TRUE(WriteFile(folder + "/Sessions/New/" + nested(5, 'z') + "/f", "far"));
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/deep.kys"));
  ASSERT_GT((sessions + "/New/" + nested(5, 'z')).size(), 4096);

  // Copied through the real path, and imported by bare name through the store's long path.
  ASSERT_TRUE(QFile::copy(folder + "/deep.kys", deep + "/partition/html/uploads/deep.kys"));
  EXPECT_EQ(store.DecompressArchiveToUpload("deep.kys"),
            "The import of sessions failed: not every file could be copied into the sessions folder.");
  // The session the import created is gone again, while the stored one it merged into keeps its
  // file.
  EXPECT_FALSE(QFileInfo::exists(sessions + "/New"));
  EXPECT_TRUE(QFileInfo(sessions + "/Stored/SessionInformationsFile.json").isFile());
  EXPECT_FALSE(QFileInfo::exists(deep + "/partition/html/uploads/deep.kys"));
  // Removes the deep tree made directly under the root, starting at its first 240-letter folder.
  ASSERT_TRUE(QDir(install.root() + "/" + QString(240, 'd')).removeRecursively());
}

TEST_F(SessionArchives, OnlyBareArchiveNamesAreTaken)
{
  QString const archive = ToolArchive("good", kDescription, {"New session"});
  ASSERT_TRUE(QFile::copy(archive, uploads() + "/-x.kys"));
  // A name starting with "-" is refused, and the file is deleted from the uploads folder.
  EXPECT_EQ(store.DecompressArchiveToUpload("-x.kys"), kRefusedFileName);
  EXPECT_FALSE(QFileInfo::exists(uploads() + "/-x.kys"));

  // A name that leads out of the uploads folder is neither read nor deleted.
  ASSERT_TRUE(QFile::copy(archive, install.partition() + "/html/escaped.kys"));
  // A name with a folder step is refused before anything is read, so the file outside the uploads
  // folder stays.
  EXPECT_EQ(store.DecompressArchiveToUpload("../escaped.kys"), kRefusedFileName);
  EXPECT_TRUE(QFileInfo::exists(install.partition() + "/html/escaped.kys"));
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("New session")));
}

TEST_F(SessionArchives, WatcherImportsAnUploadOnlyOnceItStoppedGrowing)
{
  // Uploads are taken once they have not grown for 200 ms. Writing every 120 ms stays below that,
  // so no chunk may trigger an import.
  store.SetUploadSettleTime(200);
  QSignalSpy reports(&store, &CLASS_SIMULATOR_SESSIONS_MANAGER::SIGNAL_UploadHasBeenFinished);
  QByteArray const bytes = ReadFile(ToolArchive("growing", kDescription, {"New session"}));
  int const chunks = 8;
  // One more than an eighth, so eight chunks cover every byte. For example, 1000 bytes give chunks
  // of 126, and 8 × 126 = 1008 ≥ 1000, with mid returning only what is left.
  int const chunk = bytes.size() / chunks + 1;
  QFile upload(uploads() + "/growing.kys");
  ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
  for (int i = 0; i < chunks; ++i) {
    upload.write(bytes.mid(i * chunk, chunk));
    // Flushed so the watcher sees the file grow after each chunk and not only at close.
    upload.flush();
    QTest::qWait(120);
    EXPECT_EQ(reports.count(), 0) << "imported after chunk " << i;
  }
  upload.close();
  // After the last write the settle time passes, and the one import's report must come within five
  // seconds.
  ASSERT_TRUE(reports.wait(5000));
  EXPECT_EQ(reports.at(0).at(0).toString(), kImported);
  EXPECT_TRUE(QFileInfo(sessionFolder("New session")).isDir());
  EXPECT_FALSE(QFileInfo::exists(uploads() + "/growing.kys"));
}

TEST_F(SessionArchives, WatcherImportsEachArchiveInNameOrder)
{
  store.SetUploadSettleTime(100);
  QSignalSpy reports(&store, &CLASS_SIMULATOR_SESSIONS_MANAGER::SIGNAL_UploadHasBeenFinished);
  // Not a .kys file, so the watcher never reports on it, and it stays.
  ASSERT_TRUE(WriteFile(uploads() + "/notes.txt", "not an archive"));
  ASSERT_TRUE(WriteFile(uploads() + "/a.kys", "not an archive either"));
  // "a.kys" is expected to be answered before "B.KYS". In byte order 'B' comes before 'a', so the
  // order is case-insensitive, and the suffix is matched without case.
  ASSERT_TRUE(QFile::copy(ToolArchive("good", kDescription, {"New session"}), uploads() + "/B.KYS"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.count() >= 2; }, 5000));
  // A further wait so that a third, unexpected report would still be counted.
  QTest::qWait(300);
  ASSERT_EQ(reports.count(), 2);
  EXPECT_EQ(reports.at(0).at(0).toString(), kNoDescription);
  EXPECT_EQ(reports.at(1).at(0).toString(), kImported);
  EXPECT_EQ(QDir(uploads()).entryList(QDir::Files), QStringList{"notes.txt"});
}

// An upload is worked on beside the sessions folder, never in the system's temporary
// folder, and its working folder goes afterwards; a link in the working folder's place is
// not followed.
TEST_F(SessionArchives, UploadIsWorkedOnBesideTheSessionsFolder)
{
  QString const temporaryFolder = scratch("tmp");
  // TMPDIR points into a scratch folder, so use of the system's temporary folder would leave
  // entries there.
  EnvironmentValue const temporary("TMPDIR", temporaryFolder);
  // The working folder beside the sessions folder. It must be gone after each import.
  QString const work = install.partition() + "/resources/Sessions_Temp";
  EXPECT_EQ(Upload(ToolArchive("good", kDescription, {"New session"})), kImported);
  EXPECT_TRUE(QFileInfo(sessionFolder("New session")).isDir());
  EXPECT_EQ(QDir(temporaryFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_FALSE(QFileInfo::exists(work));

  QString const elsewhere = scratch("elsewhere");
  // A link takes the working folder's place. The import must not unpack through it, and it answers
  // as if no description were found.
  ASSERT_TRUE(QFile::link(elsewhere, work));
  EXPECT_EQ(Upload(ToolArchive("other", kDescription, {"Other session"})), kNoDescription);
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("Other session")));
  EXPECT_TRUE(QDir(uploads()).isEmpty());
}

// An upload that comes under the name of the one being imported is the next upload: the
// import leaves it in the uploads folder, and it is imported and answered on its own turn.
TEST_F(SessionArchives, UploadComingUnderTheSameNameDuringAnImportIsImportedOnItsOwnTurn)
{
  store.SetUploadSettleTime(100);
  QString const second = ToolArchive("second", kDescription, {"Second session"});
  // Becomes true only once the copy has succeeded, so a failed copy is tried again at the next
  // call.
  bool written = false;
  // Asked during the first import's checks, once its file has been taken.
  store.SetSimulationRunningCheck([&] {
    if (!written)
      written = QFile::copy(second, uploads() + "/upload.kys");
    // false means no simulation is running, so the first import goes on after the second file has
    // appeared.
    return false;
  });
  QSignalSpy reports(&store, &CLASS_SIMULATOR_SESSIONS_MANAGER::SIGNAL_UploadHasBeenFinished);
  // Placed in the uploads folder directly, so the watcher, not a direct call, starts the first
  // import.
  ASSERT_TRUE(QFile::copy(ToolArchive("first", kDescription, {"First session"}), uploads() + "/upload.kys"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return reports.count() >= 2; }, 5000));
  QTest::qWait(300);
  ASSERT_TRUE(written);
  ASSERT_EQ(reports.count(), 2);
  EXPECT_EQ(reports.at(0).at(0).toString(), kImported);
  EXPECT_EQ(reports.at(1).at(0).toString(), kImported);
  EXPECT_TRUE(QFileInfo(sessionFolder("First session")).isDir());
  EXPECT_TRUE(QFileInfo(sessionFolder("Second session")).isDir());
  EXPECT_TRUE(QDir(uploads()).isEmpty());
}

} // namespace

// Bombs through the upload: each is stopped at the bound it passes, in a moment and
// without the listing held in memory (the names of the third take 80 MB together).
TEST_F(SessionArchives, UploadBombsAreStoppedAtTheirBoundsAtOnce)
{
  QString const kTooLarge =
      "This archive is too large: it may hold at most 50000 entries and 1 GiB of files. Import stopped.";
  TarWriter start;
  start.Add("Sessions/", '5');
  start.Add("Sessions/archive.ini", '0', kDescription);
  start.Add("Sessions/Bomb/", '5');
  // Two 512-byte blocks of zeros end a tar archive.
  QByteArray const end(1024, '\0');

  TarWriter emptyFiles;
  for (int i = 0; i < 10000; ++i)
    emptyFiles.Add("Sessions/Bomb/f", '0');
  TarWriter longNames;
  for (int i = 0; i < 1000; ++i)
    longNames.AddLong("Sessions/Bomb/" + QByteArray(4000 - 14 - 6, 'n') + QByteArray::number(100000 + i), '0');
  struct Row {
    char const* name;
    QByteArray packed;
    qint64 members;
    qint64 bytes;
    qint64 nameBytes;
  };
  Row const rows[] = {
      {"8 GiB of zeros",
       TarWriter::GzipRepeated(start.Bytes() + TarWriter::Header("Sessions/Bomb/zeros", '0', qint64(8191) << 20),
                               QByteArray(1 << 20, '\0'), 8191, end),
       1000, 1 << 20, 1 << 16},
      {"2,000,000 empty files", TarWriter::GzipRepeated(start.Bytes(), emptyFiles.Bytes(), 200, end), 1000, 1 << 20,
       1 << 16},
      {"20,000 names of 4,000 bytes", TarWriter::GzipRepeated(start.Bytes(), longNames.Bytes(), 20, end),
       TarListing::kMaximumMembers, TarListing::kMaximumUnpackedBytes, 1 << 20},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.packed.isEmpty());
    QByteArray encrypted;
    ASSERT_TRUE(AesCipher::EncryptBuffer(row.packed, ArchiveKey().key, ArchiveKey().iv, encrypted));
    QString const archive = scratch("bombs") + "/bomb.kys";
    ASSERT_TRUE(WriteFile(archive, encrypted));
    // The limits stay as set for later rows. Each row sets all three again.
    store.SetUploadLimits(row.members, row.bytes, row.nameBytes);

    QMap<QString, QByteArray> const before = TreeSnapshot(sessionsFolder());
    // Growth of the process's peak is compared, so memory used before this row does not count.
    qint64 const peakBefore = PeakMemoryKb();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(Upload(archive), kTooLarge);
    EXPECT_LT(elapsed.elapsed(), 20000);
    // The listing may raise the peak by less than 64 MiB, well under the 80 MB of names in the
    // third row.
    EXPECT_LT(PeakMemoryKb() - peakBefore, 64 * 1024);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
  }
}

// The stop of the running session saves it over whatever an import brought: an archive
// holding that session is refused until the simulation is stopped.
TEST_F(SessionArchives, ArchiveHoldingTheRunningSessionWaitsForTheStop)
{
  QString const kRunning = "This archive holds the session that is running. Stop the simulation before importing "
                           "it. Import stopped.";
  QString const folder = scratch("running");
  ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Studio A/added", "from the archive"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Another/SessionInformationsFile.json", "{}"));
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/running.kys"));

  // Marks "Studio A" as the running session. The archive holds a file for it.
  store.ConfigureLaunchedSession("Studio A");
  ASSERT_TRUE(store.SessionIsRunning());
  QMap<QString, QByteArray> const before = TreeSnapshot(sessionsFolder());
  // Refused whole, so even "Another", which does not run, is not added.
  EXPECT_EQ(Upload(folder + "/running.kys"), kRunning);
  EXPECT_EQ(TreeSnapshot(sessionsFolder()), before);

  // Another session runs: the archive is taken.
  store.ConfigureLaunchedSession("Tarnivox show");
  ASSERT_TRUE(store.SessionIsRunning());
  EXPECT_EQ(Upload(folder + "/running.kys"), kImported);
  EXPECT_EQ(ReadFile(sessionFolder("Studio A") + "/added"), "from the archive");
  EXPECT_TRUE(QDir(uploads()).isEmpty());
}

// Files and folders enter the store with the modes the program gives its own files: a
// read-only Conf.json would make every later save of the session fail.
TEST_F(SessionArchives, ImportedEntriesTakeTheProgramsOwnModes)
{
  QString const folder = scratch("modes");
  ASSERT_TRUE(WriteFile(folder + "/Sessions/archive.ini", kDescription));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Modes/Conf/Conf.json", "{}"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Modes/tool", "#!/bin/sh\n"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Studio A/Conf/Conf.json", "{\"replaced\": true}"));
  // Read-only modes in the archive. After import each must still be writable by the owner.
  ASSERT_EQ(::chmod(QFile::encodeName(folder + "/Sessions/Modes/Conf/Conf.json").constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder + "/Sessions/Studio A/Conf/Conf.json").constData(), 0400), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder + "/Sessions/Modes/tool").constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder + "/Sessions/Modes/Conf").constData(), 0500), 0);
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/modes.kys"));
  ::chmod(QFile::encodeName(folder + "/Sessions/Modes/Conf").constData(), 0700);

  // umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t const mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Upload(folder + "/modes.kys"), kImported);
  auto const modeOf = [](QString const& path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
  };
  // With a mask of 022 every file becomes 0644, the packed 0755 tool included, and every folder
  // 0755.
  EXPECT_EQ(modeOf(sessionFolder("Modes") + "/Conf/Conf.json"), 0666 & ~mask);
  EXPECT_EQ(modeOf(sessionFolder("Studio A") + "/Conf/Conf.json"), 0666 & ~mask);
  EXPECT_EQ(modeOf(sessionFolder("Modes") + "/tool"), 0666 & ~mask);
  EXPECT_EQ(modeOf(sessionFolder("Modes") + "/Conf"), 0777 & ~mask);
}

// An archive whose description file is spelled "ARCHIVE.INI" leaves one description file
// in the store, under its own name, so the next download is taken back.
TEST_F(SessionArchives, DescriptionInAnotherCaseReplacesTheStoresOwn)
{
  QString const folder = scratch("upper");
  // The description is spelled in capitals, and its version differs from the store's archive.ini.
  ASSERT_TRUE(WriteFile(folder + "/Sessions/ARCHIVE.INI", "project=vadadedozir\nversion=02.07.00\n"));
  ASSERT_TRUE(WriteFile(folder + "/Sessions/Upper/SessionInformationsFile.json", "{}"));
  ASSERT_TRUE(MakeArchiveWithTools(folder, folder + "/upper.kys"));
  ASSERT_TRUE(WriteFile(sessionsFolder() + "/archive.ini", "project=vadadedozir\nversion=2.0.0\n"));

  EXPECT_EQ(Upload(folder + "/upper.kys"), kImported);
  // QDir name filters match without case unless QDir::CaseSensitive is given. A single
  // "archive.ini" means no "ARCHIVE.INI" stayed beside it.
  EXPECT_EQ(QDir(sessionsFolder()).entryList({"archive.ini"}, QDir::Files), QStringList{"archive.ini"});
  EXPECT_EQ(ReadFile(sessionsFolder() + "/archive.ini"), "project=vadadedozir\nversion=02.07.00\n");

  // The two sessions that claim other names would make the next download refused.
  for (char const* posing : {"old_folder", "escaping_name"})
    ASSERT_TRUE(QDir(sessionFolder(posing)).removeRecursively());
  QString const name = store.FormattingArchiveToDownload();
  ASSERT_FALSE(name.isEmpty());
  ASSERT_TRUE(QFile::rename(downloads() + "/" + name, uploads() + "/" + name));
  // The download after the merge carries the new description and is taken back.
  EXPECT_EQ(store.DecompressArchiveToUpload(name), kImported);
}

// Without a UTF-8 locale tar shows "é" as "\303\251": names still come back whole.
TEST_F(SessionArchives, NamesComeBackWholeWithoutAUtf8Locale)
{
  std::vector<std::unique_ptr<EnvironmentValue>> locale;
  for (char const* name : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"}) {
    // Each variable is held by an EnvironmentValue and then unset, so tar runs without any locale.
    locale.push_back(std::make_unique<EnvironmentValue>(name, QString()));
    qunsetenv(name);
  }
  // The first name is "Café" in UTF-8 bytes, which tar escapes without a UTF-8 locale.
  QStringList const names{QString::fromUtf8("Caf\xc3\xa9"), "My Session"};
  for (QString const& name : names)
    ASSERT_TRUE(WriteFile(informationFile(name), "{\"name\": \"" + name.toUtf8() + "\"}"));
  // A file name inside a session with non-ASCII letters. It must also come back whole.
  ASSERT_TRUE(WriteFile(sessionFolder(names.first()) + "/Stills/\xc3\xa9t\xc3\xa9 1.png", "still"));
  for (char const* posing : {"old_folder", "escaping_name"})
    ASSERT_TRUE(QDir(sessionFolder(posing)).removeRecursively());

  QString const archive = store.FormattingArchiveToDownload();
  ASSERT_FALSE(archive.isEmpty());
  QMap<QString, QByteArray> const sessions = TreeSnapshot(sessionsFolder());
  // Emptied so the import restores the tree alone and the snapshot can be compared whole.
  ASSERT_TRUE(QDir(sessionsFolder()).removeRecursively() && QDir().mkpath(sessionsFolder()));
  ASSERT_TRUE(QFile::rename(downloads() + "/" + archive, uploads() + "/" + archive));
  EXPECT_EQ(store.DecompressArchiveToUpload(archive), kImported);
  EXPECT_EQ(TreeSnapshot(sessionsFolder()), sessions);
}

// The download packs the sessions where they stand: a temporary folder that cannot be
// used does not keep it from being made, and links stay out of it.
TEST_F(SessionArchives, DownloadPacksTheSessionsInPlace)
{
  ASSERT_TRUE(WriteFile(install.root() + "/not_a_folder", "file"));
  // TMPDIR names a path below a plain file, so no temporary folder can be made there.
  EnvironmentValue const temporary("TMPDIR", install.root() + "/not_a_folder/tmp");
  // A symbolic link inside a stored session, pointing at one of its own files.
  ASSERT_TRUE(QFile::link(sessionFolder("Studio A") + "/Conf/Conf.json", sessionFolder("Studio A") + "/linked"));

  QString const name = store.FormattingArchiveToDownload();
  ASSERT_FALSE(name.isEmpty());
  // Only the new archive is in the downloads folder, and nothing was left while packing.
  EXPECT_EQ(QDir(downloads()).entryList(QDir::Files), QStringList{name});
  QString const opened = scratch("in_place");
  ASSERT_TRUE(DecryptWithTools(downloads() + "/" + name, opened + "/packed.tar.gz"));
  QStringList const members = TarMembers(opened + "/packed.tar.gz");
  EXPECT_TRUE(members.contains("Sessions/Studio A/Conf/Conf.json")) << members.join(' ').toStdString();
  EXPECT_FALSE(members.contains("Sessions/Studio A/linked"));
}
