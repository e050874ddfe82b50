#include "session_store_fixture.h"

#include "support/file_size_cap.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace
{

QString LastModified(QString const& informationFile)
{
  return QJsonDocument::fromJson(ReadFile(informationFile)).object().value("lastModified").toString();
}

} // namespace

// A store whose launched session saves its values through a recording exporter, and a
// partition "html" folder holding the web folders of both platform kinds.
class SessionExport : public SessionStore
{
protected:
  void SetUp() override
  {
    SessionStore::SetUp();
    store.InitSessionsManager(install.install(), [this](QString const& path, QString& error) {
      exports << path;
      if (!exportSucceeds)
        error = exportError;
      return exportSucceeds;
    });
    html = install.partition() + "/html";
    for (QString const file : {"/assets/Stills/still_new.raw", "/assets/Edids/edid_new.bin",
                               "/KY_FRAME_LIB/frame_new.raw", "/FRAMELIB_THUMBNAIL/thumb_new.png"})
      ASSERT_TRUE(WriteFile(html + file, file.toUtf8()));
  }

  QString html;
  QStringList exports;
  bool exportSucceeds = true;
  QString exportError;
};

TEST_F(SessionExport, ActionsSaveTheDateThenWhatTheyName)
{
  struct Case {
    char const* label;
    int action;
    bool values;
    bool webFolders;
  };
  Case const cases[] = {
      {"values", 1, true, false},
      {"web folders", 2, false, true},
      {"values then web folders", 3, true, true},
      {"unknown action: the date only", 7, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(store.DeleteSession("Copy"));
    ASSERT_TRUE(store.DuplicateSession("Studio A", "Copy"));
    store.ConfigureLaunchedSession("Copy");
    exports.clear();
    store.ExportSession(static_cast<CLASS_SIMULATOR_SESSIONS_MANAGER::ExportAction>(c.action));

    EXPECT_NE(LastModified(informationFile("Copy")), "2016-06-01T08:00:00Z");
    EXPECT_EQ(exports, c.values ? QStringList{sessionFolder("Copy") + "/Conf/Conf.json"} : QStringList());
    EXPECT_EQ(QFileInfo::exists(sessionFolder("Copy") + "/KY_FRAME_LIB/frame_new.raw"), c.webFolders);
    EXPECT_EQ(QFileInfo::exists(sessionFolder("Copy") + "/FRAMELIB_THUMBNAIL/thumb_new.png"), c.webFolders);
    // The session's own files stay; a non-Tarnivox session never takes stills or EDIDs.
    EXPECT_TRUE(QFileInfo::exists(sessionFolder("Copy") + "/KY_FRAME_LIB/frame1.raw"));
    EXPECT_FALSE(QFileInfo::exists(sessionFolder("Copy") + "/Stills"));
  }
}

TEST_F(SessionExport, TarnivoxSessionsKeepStillsAndEdidsWhateverTheCase)
{
  store.ConfigureLaunchedSession("Tarnivox show"); // platform id "tarnivox_v2"
  store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_PLUMOX_FOLDERS);
  QString const session = sessionFolder("Tarnivox show");
  EXPECT_EQ(ReadFile(session + "/Stills/still_new.raw"), "/assets/Stills/still_new.raw");
  EXPECT_EQ(ReadFile(session + "/Edids/edid_new.bin"), "/assets/Edids/edid_new.bin");
  EXPECT_TRUE(QFileInfo::exists(session + "/Stills/still1.raw"));
  EXPECT_FALSE(QFileInfo::exists(session + "/KY_FRAME_LIB"));
  EXPECT_FALSE(QFileInfo::exists(session + "/FRAMELIB_THUMBNAIL"));
  EXPECT_NE(LastModified(informationFile("Tarnivox show")), "2020-01-01T00:00:00.000Z");
}

// The caller learns why the values were not saved, for the user; the exporter's own reason
// when it gave one.
TEST_F(SessionExport, AFailedValueExportIsTracedAndTheRestGoesOn)
{
  QString const conf = sessionFolder("Studio A") + "/Conf/Conf.json";
  struct Case {
    char const* label;
    bool succeeds;
    QString reason;
    QString told;
  };
  Case const cases[] = {
      {"a reason given", false, "cannot write " + conf + ": No space left on device",
       "cannot write " + conf + ": No space left on device"},
      {"no reason given", false, QString(), "cannot write " + conf},
      {"saved", true, QString(), QString()},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    traces.clear();
    exports.clear();
    exportSucceeds = c.succeeds;
    exportError = c.reason;
    store.ConfigureLaunchedSession("Studio A");
    QString notSaved;
    store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL, &notSaved);
    EXPECT_EQ(notSaved, c.told);
    EXPECT_EQ(traces.hasError("Export data failed"), !c.succeeds);
    EXPECT_EQ(exports.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(sessionFolder("Studio A") + "/KY_FRAME_LIB/frame_new.raw"));
    EXPECT_NE(LastModified(informationFile("Studio A")), "2016-06-01T08:00:00Z");
  }
}

TEST_F(SessionExport, WithoutAnExporterNothingIsWrittenOrTraced)
{
  CLASS_SIMULATOR_SESSIONS_MANAGER bare;
  bare.SetPartitionPath(install.partition());
  bare.ConfigureLaunchedSession("Studio A");
  auto const before = TreeSnapshot(sessionFolder("Studio A"));
  bare.ExportExternalVariables();
  EXPECT_EQ(TreeSnapshot(sessionFolder("Studio A")), before);
  EXPECT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
}

TEST_F(SessionExport, NothingIsSavedWithoutALaunchedSession)
{
  // An upgrade whose copy failed leaves no launched session; its save must not land in
  // the sessions folder itself, where it would show up as a session.
  auto const before = TreeSnapshot(install.partition());
  store.ConfigureLaunchedSession("no_info");
  ASSERT_FALSE(store.SessionIsRunning());
  store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL);
  store.ImportPlumoxFolders();
  store.CreateSessionInformationsFile();
  EXPECT_TRUE(exports.isEmpty());
  EXPECT_EQ(TreeSnapshot(install.partition()), before);
}

TEST_F(SessionExport, ImportCopiesTheSessionsWebFoldersBackAndMerges)
{
  store.ConfigureLaunchedSession("Studio A");
  store.ImportPlumoxFolders();
  EXPECT_EQ(ReadFile(html + "/KY_FRAME_LIB/frame1.raw"), "frame 1\n");
  EXPECT_TRUE(QFileInfo::exists(html + "/KY_FRAME_LIB/frame_new.raw"));
  // The session has no thumbnail folder: the partition's stays as it was.
  EXPECT_EQ(QDir(html + "/FRAMELIB_THUMBNAIL").entryList(QDir::Files), QStringList{"thumb_new.png"});
}

TEST_F(SessionExport, ThumbnailLinksAreSavedAsTheirContentWhenTheyStayInside)
{
  QString const thumbnails = html + "/FRAMELIB_THUMBNAIL";
  QString const outside = install.root() + "/outside.txt";
  ASSERT_TRUE(WriteFile(outside, "not ours"));
  ASSERT_TRUE(QFile::link(html + "/KY_FRAME_LIB/frame_new.raw", thumbnails + "/thumb_link.png"));
  ASSERT_TRUE(QFile::link(outside, thumbnails + "/escape.png"));
  ASSERT_TRUE(QFile::link(install.root(), thumbnails + "/folder_link"));

  store.ConfigureLaunchedSession("Studio A");
  store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_PLUMOX_FOLDERS);
  QFileInfo const saved(sessionFolder("Studio A") + "/FRAMELIB_THUMBNAIL/thumb_link.png");
  EXPECT_TRUE(saved.isFile());
  EXPECT_FALSE(saved.isSymLink());
  EXPECT_EQ(ReadFile(saved.filePath()), "/KY_FRAME_LIB/frame_new.raw");
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("Studio A") + "/FRAMELIB_THUMBNAIL/escape.png"));
  EXPECT_FALSE(QFileInfo::exists(sessionFolder("Studio A") + "/FRAMELIB_THUMBNAIL/folder_link"));
}

// A session folder that is a link, as one laid in the store or swapped in while the session
// ran: no operation of the store takes it for a session, each refusal names the link, and
// what the link leads to (here a copy of a session, information file included) keeps every
// byte. Each row works on a fresh link.
TEST_F(SessionExport, ASessionFolderThatIsALinkIsNeitherReadNorWrittenThrough)
{
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(CopyTreeForTest(sessionFolder("Studio A"), outside));
  QString const link = sessionFolder("Linked");
  QString const linkTrace = "The folder " + link + " is a link: nothing is read or written through it";
  SessionInformation record;
  ASSERT_TRUE(store.GetSessionInformationsFileData(outside, record));

  struct Row {
    char const* label;
    std::function<void()> operation;
  };
  Row const rows[] = {
      {"start",
       [&] {
         store.ConfigureLaunchedSession("Linked");
         EXPECT_FALSE(store.SessionIsRunning());
       }},
      {"duplicate from", [&] { EXPECT_FALSE(store.DuplicateSession("Linked", "Copy")); }},
      {"duplicate onto", [&] { EXPECT_FALSE(store.DuplicateSession("Studio A", "Linked")); }},
      {"save of the running session",
       [&] {
         store.SetSessionName("Linked"); // launched, then its folder became a link
         QString notSaved;
         QString foldersNotSaved;
         store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL, &notSaved, &foldersNotSaved);
         EXPECT_EQ(notSaved.toStdString(), ("the folder " + link + " is a link").toStdString());
         EXPECT_EQ(foldersNotSaved.toStdString(), ("the folder " + link + " is a link").toStdString());
         EXPECT_TRUE(traces.hasError("Export data failed"));
         EXPECT_TRUE(exports.isEmpty());
         EXPECT_FALSE(store.UpdateLastModifiedDataIntoInformationsFile(false));
       }},
      {"information file written",
       [&] { EXPECT_FALSE(store.CreatesSessionInformationsFileJsonFromInputParameters(link, record)); }},
      {"information file renamed", [&] { EXPECT_FALSE(store.ChangeSessionNameIntoInformationsFile(link, "Linked")); }},
  };
  auto const outsideBefore = TreeSnapshot(outside);
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(QFile::link(outside, link));
    auto const storeBefore = TreeSnapshot(sessionsFolder());
    traces.clear();
    exports.clear();
    row.operation();
    EXPECT_TRUE(traces.hasError(linkTrace)) << traces.errors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(outside), outsideBefore);
    EXPECT_EQ(TreeSnapshot(sessionsFolder()), storeBefore);
    store.ClearData();
    ASSERT_TRUE(QFile::remove(link));
  }
}

// A session's web folders that are links: the stop's copy of the partition's web folders
// writes nothing where they lead, names each, and still saves the session's other folder.
// The partition's own web folders may be linked into place by the installation: the start
// copies the session's folders back through such a link, as ever.
TEST_F(SessionExport, WebFolderLinksOfASessionAreNotWrittenThrough)
{
  struct Row {
    char const* label;
    QString session;
    QString linked;  // the session's folder that is a link
    QString saved;   // a file of the other folder, saved as ever
    QString leadsTo; // below the outside folder
  };
  Row const rows[] = {
      {"frame library to a folder elsewhere", "Studio A", "KY_FRAME_LIB", "FRAMELIB_THUMBNAIL/thumb_new.png",
       "elsewhere"},
      {"thumbnails to nothing", "Studio A", "FRAMELIB_THUMBNAIL", "KY_FRAME_LIB/frame_new.raw", "missing/folder"},
      {"stills to a folder elsewhere", "Tarnivox show", "Stills", "Edids/edid_new.bin", "elsewhere"},
  };
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside + "/elsewhere"));
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QString const link = sessionFolder(row.session) + "/" + row.linked;
    ASSERT_TRUE(QDir(link).removeRecursively());
    ASSERT_TRUE(QFile::link(outside + "/" + row.leadsTo, link));
    traces.clear();
    store.ConfigureLaunchedSession(row.session);
    store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_PLUMOX_FOLDERS);
    EXPECT_TRUE(traces.hasError("The folder " + link + " is a link: nothing is read or written through it"))
        << traces.errors().join("\n").toStdString();
    EXPECT_TRUE(QDir(outside + "/elsewhere").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside + "/missing"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(sessionFolder(row.session) + "/" + row.saved).isFile());
    ASSERT_TRUE(QFile::remove(link) && QDir().mkpath(link));
  }

  // The partition's frame library linked into place: the start's copy goes through it.
  QString const installed = install.root() + "/installed_frames";
  ASSERT_TRUE(QDir(html + "/KY_FRAME_LIB").removeRecursively());
  ASSERT_TRUE(QDir().mkpath(installed));
  ASSERT_TRUE(QFile::link(installed, html + "/KY_FRAME_LIB"));
  store.ConfigureLaunchedSession("extra_member");
  ASSERT_TRUE(WriteFile(sessionFolder("extra_member") + "/KY_FRAME_LIB/frame.raw", "frame"));
  store.ImportPlumoxFolders();
  EXPECT_EQ(ReadFile(installed + "/frame.raw"), "frame");
}

// A web folder the stop cannot save is told to the caller, for the user, and traced with
// the folder, the file and the reason; the other folder is saved as ever. A web folder
// missing on the partition's side has nothing to save.
TEST_F(SessionExport, AWebFolderThatCannotBeSavedIsToldAndTheOtherGoesOn)
{
  QString const session = sessionFolder("Copy");
  QString const frames = session + "/KY_FRAME_LIB";
  QString const thumbnails = session + "/FRAMELIB_THUMBNAIL";
  QString const notAFolder = ": Not a directory";
  struct Row {
    char const* label;
    std::function<void()> breakIt;
    QString told;
    rlim_t sizeCap = RLIM_INFINITY;
  };
  Row const rows[] = {
      {"frame library is a plain file",
       [&] { ASSERT_TRUE(QDir(frames).removeRecursively() && WriteFile(frames, "plain")); },
       "cannot create the folder " + frames + notAFolder},
      {"frame library is a link",
       [&] {
         ASSERT_TRUE(QDir(frames).removeRecursively() && QDir().mkpath(install.root() + "/elsewhere"));
         ASSERT_TRUE(QFile::link(install.root() + "/elsewhere", frames));
       },
       "the folder " + frames + " is a link"},
      {"a folder at a frame's name", [&] { ASSERT_TRUE(QDir().mkpath(frames + "/frame_new.raw/inside")); },
       "cannot put the new file in place of " + frames + "/frame_new.raw: Is a directory"},
      {"both folders are plain files",
       [&] {
         ASSERT_TRUE(QDir(frames).removeRecursively() && WriteFile(frames, "plain"));
         ASSERT_TRUE(WriteFile(thumbnails, "plain"));
       },
       "cannot create the folder " + thumbnails + notAFolder + "; cannot create the folder " + frames + notAFolder},
      {"a frame larger than the disk takes",
       [&] { ASSERT_TRUE(WriteFile(html + "/KY_FRAME_LIB/large.raw", QByteArray(64 * 1024, 'x'))); },
       "cannot write " + frames + "/large.raw: File too large", 32 * 1024},
      {"the partition's frame library is missing",
       [&] {
         ASSERT_TRUE(QDir(html + "/KY_FRAME_LIB").removeRecursively());
         ASSERT_TRUE(QDir(frames).removeRecursively() && WriteFile(frames, "plain"));
       },
       QString()},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(store.DeleteSession("Copy"));
    ASSERT_TRUE(store.DuplicateSession("Studio A", "Copy"));
    ASSERT_TRUE(QDir(html).removeRecursively());
    ASSERT_TRUE(WriteFile(html + "/KY_FRAME_LIB/frame_new.raw", "frame"));
    ASSERT_TRUE(WriteFile(html + "/FRAMELIB_THUMBNAIL/thumb_new.png", "thumb"));
    row.breakIt();
    store.ConfigureLaunchedSession("Copy");
    traces.clear();
    QString valuesNotSaved;
    QString foldersNotSaved;
    {
      FileSizeCap const cap(row.sizeCap);
      ASSERT_TRUE(cap.active());
      store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_ALL, &valuesNotSaved, &foldersNotSaved);
    }
    EXPECT_EQ(foldersNotSaved.toStdString(), row.told.toStdString());
    EXPECT_TRUE(valuesNotSaved.isEmpty()) << valuesNotSaved.toStdString();
    for (QString const& told : row.told.split("; ", Qt::SkipEmptyParts)) {
      QString const folder = told.contains("FRAMELIB_THUMBNAIL") ? "FRAMELIB_THUMBNAIL" : "KY_FRAME_LIB";
      EXPECT_TRUE(traces.hasError("The web folder " + html + "/" + folder + " was not saved into " + session + "/" +
                                  folder + ": " + told))
          << traces.errors().join("\n").toStdString();
    }
    if (row.told.isEmpty()) {
      EXPECT_TRUE(traces.errors().isEmpty()) << traces.errors().join("\n").toStdString();
    }
    if (!row.told.contains("FRAMELIB_THUMBNAIL")) {
      EXPECT_EQ(ReadFile(thumbnails + "/thumb_new.png"), "thumb");
    }
    store.ClearData();
  }
}
