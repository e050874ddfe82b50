// The INI writer against QSettings itself: from the same file and the same change, the
// writer leaves the very bytes QSettings leaves, and it replaces what stands at the name
// instead of writing through it.

#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{

class IniFileWrite : public TempFolderTest
{
};

} // namespace

TEST_F(IniFileWrite, WritesWhatQSettingsWrites)
{
  struct Case {
    char const* label;
    QByteArray before; // null: no file
    std::function<void(QSettings&)> change;
  };
  Case const cases[] = {
      {"a new file", QByteArray(),
       [](QSettings& settings) {
         settings.setValue("Name", "still image, \"quoted\".png");
         settings.setValue("Slot", 7u);
       }},
      {"the other keys, sections and comments of the file", "; kept?\n[General]\nb=2\na=1\n\n[net]\nport=80\n",
       [](QSettings& settings) { settings.setValue("slowPerformance", true); }},
      {"a file cleared first", "[General]\nold=1\n[other]\nx=y\n",
       [](QSettings& settings) {
         settings.clear();
         settings.setValue("project", "vadadedozir");
         settings.setValue("version", "2.0.1");
       }},
  };
  int row = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    QString const byQSettings = path(QString("qsettings-%1.ini").arg(row));
    QString const byWriter = path(QString("writer-%1.ini").arg(row));
    ++row;
    if (!c.before.isNull()) {
      ASSERT_TRUE(WriteFile(byQSettings, c.before));
      ASSERT_TRUE(WriteFile(byWriter, c.before));
    }
    {
      QSettings settings(byQSettings, QSettings::IniFormat);
      c.change(settings);
    }
    QString error;
    EXPECT_TRUE(IniFile::Write(byWriter, c.change, &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(byWriter).toStdString(), ReadFile(byQSettings).toStdString());
  }
}

// The keys of a link's target are not read, and the target keeps its bytes: the name then
// holds the change alone.
TEST_F(IniFileWrite, ALinkAtTheNameIsReplacedNeverWrittenThrough)
{
  ASSERT_TRUE(WriteFile(path("outside.ini"), "[General]\nsecret=1\n"));
  for (char const* target : {"outside.ini", "missing.ini"}) {
    SCOPED_TRACE(target);
    QFile::remove(path("settings.ini"));
    ASSERT_TRUE(QFile::link(path(target), path("settings.ini")));
    EXPECT_TRUE(IniFile::Write(path("settings.ini"), [](QSettings& settings) { settings.setValue("a", 1); }));
    EXPECT_FALSE(QFileInfo(path("settings.ini")).isSymLink());
    EXPECT_EQ(ReadFile(path("settings.ini")), "[General]\na=1\n");
    EXPECT_EQ(ReadFile(path("outside.ini")), "[General]\nsecret=1\n");
    EXPECT_FALSE(QFileInfo::exists(path("missing.ini")));
    // The draft's folder beside the file is gone.
    EXPECT_EQ(entries(), QStringList({"outside.ini", "settings.ini"}));
  }
}

// A file that cannot be written stays as it was, and the reason is given.
TEST_F(IniFileWrite, AFailureLeavesTheFileAndSaysWhy)
{
  ASSERT_TRUE(WriteFile(path("plain"), "plain"));
  QString error;
  EXPECT_FALSE(IniFile::Write(
      path("plain/settings.ini"), [](QSettings& settings) { settings.setValue("a", 1); }, &error));
  EXPECT_EQ(
      error.toStdString(),
      ("cannot create a folder for a draft beside " + path("plain/settings.ini") + ": Not a directory").toStdString());
  EXPECT_EQ(ReadFile(path("plain")), "plain");
  EXPECT_EQ(entries(), QStringList{"plain"});
}

// A file far beyond what an INI file of the program holds is neither read nor kept: the
// name then holds the change alone, as for no file.
TEST_F(IniFileWrite, AFileBeyondTheBoundGivesNoKeys)
{
  QFile huge(path("archive.ini"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.write("[General]\nold=1\n") > 0 &&
              huge.resize(FileBounds::kIniFile + 1));
  huge.close();
  EXPECT_TRUE(IniFile::Write(path("archive.ini"), [](QSettings& settings) { settings.setValue("a", 1); }));
  EXPECT_EQ(ReadFile(path("archive.ini")), "[General]\na=1\n");
}

// A file whose keys must not be lost is left as it is when they are not read: beyond the
// bound, a link or a FIFO at the name. At the bound, or with no file, the write goes on.
TEST_F(IniFileWrite, AFileWhoseKeysAreNotReadIsKeptWhenAsked)
{
  QByteArray const keys = "[General]\nold=1\n";
  ASSERT_TRUE(WriteFile(path("outside.ini"), keys));
  struct Row {
    char const* label;
    std::function<bool(QString const&)> make; // lays what stands at the name
    QString error;                            // empty: written
  };
  auto ofSize = [&keys](qint64 size) {
    return [&keys, size](QString const& name) { return WriteFile(name, keys + QByteArray(size - keys.size(), '\n')); };
  };
  Row const rows[] = {
      {"no file", [](QString const&) { return true; }, ""},
      {"at the bound", ofSize(FileBounds::kIniFile), ""},
      {"beyond the bound", ofSize(FileBounds::kIniFile + 1),
       QStringLiteral("holds %1 bytes, more than %2: its keys are not read, and a rewrite would lose them")
           .arg(FileBounds::kIniFile + 1)
           .arg(FileBounds::kIniFile)},
      {"a link", [this](QString const& name) { return QFile::link(path("outside.ini"), name); },
       "is a link: its keys are not read, and a rewrite would lose them"},
      {"a FIFO", [](QString const& name) { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; },
       "is not a regular file: its keys are not read, and a rewrite would lose them"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QString const name = path("settings.ini");
    QFile::remove(name);
    ASSERT_TRUE(row.make(name));
    QFileInfo const before(name);
    QByteArray const bytes = before.isFile() && !before.isSymLink() ? ReadFile(name) : QByteArray();
    QString error;
    bool const written = IniFile::Write(
        name, [](QSettings& settings) { settings.setValue("a", 1); }, &error, IniFile::UnreadFile::Kept);
    EXPECT_EQ(written, row.error.isEmpty()) << error.toStdString();
    if (written) {
      QVariantMap values;
      ASSERT_TRUE(IniFile::Read(name, values));
      EXPECT_EQ(values.value("a").toString(), "1");
      EXPECT_EQ(values.contains("old"), bytes.size() > 0) << "the keys the file held stay";
      continue;
    }
    EXPECT_EQ(error.toStdString(), (name + " " + row.error).toStdString());
    EXPECT_EQ(QFileInfo(name).isSymLink(), before.isSymLink());
    if (!bytes.isEmpty()) {
      EXPECT_EQ(ReadFile(name), bytes);
    }
    EXPECT_EQ(ReadFile(path("outside.ini")), keys);
    EXPECT_EQ(entries().filter(".settings.ini"), QStringList()) << "no draft is left";
  }
}

// What is written is read back: a rewrite that would take the file beyond the bound leaves it
// as it was.
TEST_F(IniFileWrite, AFileIsNeverWrittenBeyondWhatIsReadOfIt)
{
  QByteArray const head = "[General]\nold=";
  for (int const room : {100, 5}) {
    SCOPED_TRACE(room);
    // One long value, which QSettings writes again as it is; the new key takes 10 bytes.
    QByteArray const before = head + QByteArray(FileBounds::kIniFile - room - head.size() - 1, 'x') + "\n";
    ASSERT_TRUE(WriteFile(path("settings.ini"), before));
    QString error;
    bool const written = IniFile::Write(
        path("settings.ini"), [](QSettings& settings) { settings.setValue("added", "yes"); }, &error);
    QVariantMap values;
    ASSERT_TRUE(IniFile::Read(path("settings.ini"), values));
    if (room == 100) {
      EXPECT_TRUE(written) << error.toStdString();
      EXPECT_EQ(values.value("added").toString(), "yes");
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith(path("settings.ini") + " would hold ")) << error.toStdString();
    EXPECT_TRUE(
        error.endsWith(QStringLiteral(" bytes, more than the %1 that are read of it").arg(FileBounds::kIniFile)))
        << error.toStdString();
    EXPECT_EQ(ReadFile(path("settings.ini")), before);
    EXPECT_EQ(entries(), QStringList{"settings.ini"});
  }
}
