#include "saved_values_fixture.h"

#include "sessions/export_variables.h"
#include "support/file_size_cap.h"

#include <QSignalSpy>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QByteArray const kEmptyDocument = "{\n    \"\": [\n    ]\n}\n";

QStringList ArrayNames(QJsonArray const& array)
{
  QStringList names;
  for (QJsonValue const element : array)
    names << element.toObject().value("Name").toString();
  return names;
}

// Makes creating files in a folder fail for the calling thread until it goes out of
// scope, while the files already there stay writable: the folder loses its write
// permission and, when we run as root (who ignores it), the thread's file-system identity
// becomes an unprivileged user's, who stands for the files' owner.
class FolderClosedToWriting
{
public:
  FolderClosedToWriting(QString const& folder, QString const& root) : m_folder(folder.toLocal8Bit())
  {
    chmod(m_folder.constData(), 0555);
    if (geteuid() != 0)
      return;
    for (QFileInfo const& file : QDir(folder).entryInfoList(QDir::Files))
      chmod(file.filePath().toLocal8Bit().constData(), 0666);
    // The unprivileged user must still reach the folder to find it closed.
    for (QString path = QFileInfo(folder).path(); path.startsWith(root); path = QFileInfo(path).path())
      chmod(path.toLocal8Bit().constData(), 0755);
    setfsuid(65534);
    m_droppedIdentity = true;
  }
  ~FolderClosedToWriting()
  {
    if (m_droppedIdentity)
      setfsuid(0);
    chmod(m_folder.constData(), 0755);
  }

private:
  QByteArray m_folder;
  bool m_droppedIdentity = false;
};

} // namespace

TEST_F(SavedValues, StopSavesTheChangedValuesAndTheNextLaunchRestoresThem)
{
  ChangeValues();
  ASSERT_EQ(running.ChangedItems(), ChangedAtStop());
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(confFile()).path())); // created by the save
  StopSession();

  // One member under the empty key; the variables in the reverse order of their first
  // change, each exactly as the variable writes itself, in the indented layout.
  QByteArray const text = ReadFile(confFile());
  QJsonDocument const document = QJsonDocument::fromJson(text);
  ASSERT_EQ(document.object().keys(), QStringList{""});
  QJsonArray const array = document.object().value("").toArray();
  EXPECT_EQ(ArrayNames(array), (QStringList{"ENGINEERING", "LEVEL", "NAME", "GAIN", "VOLUME"}));
  for (QJsonValue const element : array) {
    QString const name = element.toObject().value("Name").toString();
    EXPECT_EQ(element.toObject(), running.Var(name)->ToJson()) << name.toStdString();
  }
  EXPECT_EQ(text, document.toJson(QJsonDocument::Indented));
  EXPECT_TRUE(text.startsWith("{\n    \"\": [\n        {\n            \""));

  LoadedModel next;
  ASSERT_TRUE(next.Load());
  ASSERT_EQ(next.ChangedItems(), QStringList());
  EXPECT_TRUE(Relaunch(next));
  EXPECT_EQ(next.ChangedItems(), ChangedAtStop());
  // The restored values count as changes, so the next stop saves them again.
  EXPECT_EQ(next.DifferingList(), (QStringList{"ENGINEERING", "LEVEL", "NAME", "GAIN", "VOLUME"}));
  EXPECT_EQ(errors(), QString());
}

TEST_F(SavedValues, ValuesBackAtTheirDefaultsLeaveTheEmptyDocument)
{
  ChangeValues();
  StopSession();
  ASSERT_GT(ReadFile(confFile()).size(), kEmptyDocument.size());

  // The next session puts every value back; its stop must not leave the old file behind,
  // or the old values would come back at the launch after.
  LoadedModel next;
  ASSERT_TRUE(next.Load());
  ASSERT_TRUE(Relaunch(next));
  store.InitSessionsManager(install.install(), &next.manager);
  ASSERT_EQ(next.Write("VOLUME", {}, 15), 0);
  ASSERT_EQ(next.Write("GAIN", {"1", "1"}, 10), 0);
  ASSERT_EQ(next.Write("GAIN", {"2", "3"}, 10), 0);
  ASSERT_EQ(next.Write("NAME", {}, "Studio"), 0);
  ASSERT_EQ(next.Write("LEVEL", {}, 0), 0);
  ASSERT_EQ(next.Write("ENGINEERING", {}, 0), 0);
  ASSERT_EQ(next.DifferingList(), QStringList());
  StopSession();
  EXPECT_EQ(ReadFile(confFile()), kEmptyDocument);

  LoadedModel third;
  ASSERT_TRUE(third.Load());
  EXPECT_TRUE(Relaunch(third));
  EXPECT_EQ(third.ChangedItems(), QStringList());
  EXPECT_EQ(errors(), QString());
}

TEST_F(SavedValues, ASessionThatNeverChangedAnythingGetsNoConfFolder)
{
  // Without a Conf folder of its own the session keeps starting from the platform's.
  StopSession();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(confFile()).path()));
  EXPECT_EQ(errors(), QString());
}

TEST_F(SavedValues, AFailedSaveLeavesThePreviousFileWhole)
{
  ChangeValues();
  StopSession();
  QByteArray const before = ReadFile(confFile());
  ASSERT_GT(before.size(), 256);
  QString const confFolder = QFileInfo(confFile()).path();
  ASSERT_EQ(running.Write("VOLUME", {}, 77), 0);

  struct Case {
    char const* label;
    std::function<std::shared_ptr<void>()> failure;
  };
  Case const cases[] = {
      {"disk full", [&] { return std::make_shared<FileSizeCap>(256); }},
      {"Conf folder closed to writing",
       [&] { return std::make_shared<FolderClosedToWriting>(confFolder, install.root()); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteFile(confFile(), before));
    traces.clear();
    store.ConfigureLaunchedSession("Studio");
    {
      std::shared_ptr<void> const failure = c.failure();
      store.ExportExternalVariables();
    }
    EXPECT_TRUE(traces.hasError("Export data failed"));
    EXPECT_EQ(ReadFile(confFile()), before);
    EXPECT_EQ(QDir(confFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Conf.json"});
  }
  // Once the disk has room again the same save goes through.
  store.ExportExternalVariables();
  EXPECT_NE(ReadFile(confFile()), before);
}

// A session's "Conf" that is a link (to /etc, say) would have the save write Conf.json
// there. The save is refused whether values changed or all came back to their defaults
// (which rewrites an existing file), the user is told that the folder is a link, and what
// the link leads to keeps its bytes.
TEST_F(SavedValues, AConfFolderThatIsALinkIsNotWrittenThrough)
{
  QString const confFolder = QFileInfo(confFile()).path();
  QString const outside = install.root() + "/outside";
  ASSERT_TRUE(WriteFile(outside + "/Conf.json", "outside"));
  ASSERT_TRUE(QFile::link(outside, confFolder));
  auto const before = TreeSnapshot(outside);
  struct Row {
    char const* label;
    bool changeValues;
  };
  for (Row const row : {Row{"values at their defaults", false}, Row{"values changed", true}}) {
    SCOPED_TRACE(row.label);
    if (row.changeValues)
      ChangeValues();
    traces.clear();
    store.ConfigureLaunchedSession("Studio");
    QString notSaved;
    store.ExportSession(CLASS_SIMULATOR_SESSIONS_MANAGER::EXPORT_VARIABLES, &notSaved);
    EXPECT_EQ(notSaved, "the folder " + confFolder + " is a link");
    EXPECT_TRUE(traces.hasError("The folder " + confFolder + " is a link: nothing is read or written through it"));
    EXPECT_TRUE(traces.hasError("Export data failed"));
    EXPECT_EQ(TreeSnapshot(outside), before);
    EXPECT_TRUE(QFileInfo(confFolder).isSymLink());
  }
}

TEST_F(SavedValues, AModelThatIsGoneSavesNothing)
{
  auto* model = new LoadedModel;
  ASSERT_TRUE(model->Load());
  CLASS_EXPORT_VARIABLES exporter(install.install(), &model->manager);
  ASSERT_TRUE(exporter.ExportExternalVariables(install.root() + "/first/Conf.json"));
  delete model;
  EXPECT_FALSE(exporter.ExportExternalVariables(install.root() + "/second/Conf.json"));
  EXPECT_FALSE(QFileInfo::exists(install.root() + "/second"));
}
