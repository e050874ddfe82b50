#include "../backup_rig.h"
#include "support/test_zip.h"

#include "backup/zip_archives.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace
{

class TarnivoxImport : public BackupRig
{
protected:
  // Exports everything and moves the archive into the uploads folder; returns its name.
  QString Backup()
  {
    QString const answer = Probe("export", "127");
    QString const name = answer.section('|', 1) + ".kyc";
    EXPECT_TRUE(QFile::rename(Downloads() + name, Uploads() + name)) << answer.toStdString();
    return name;
  }

  // Makes "<name>.kyc" in the uploads folder from the given files, zipped and encrypted
  // with the command-line tools.
  void MakeArchive(QString const& name, QMap<QString, QByteArray> const& files)
  {
    QString const folder = Root() + "/tmp/make-" + name;
    for (auto file = files.begin(); file != files.end(); ++file)
      ASSERT_TRUE(WriteFile(folder + "/" + file.key(), file.value()));
    Run("zip", {"-rq", Root() + "/tmp/" + name + ".zip", "."}, folder);
    ASSERT_TRUE(EncryptWithOpenssl(Root() + "/tmp/" + name + ".zip", Uploads() + name + ".kyc"));
  }

  static QByteArray Package(QByteArray const& fileType, QByteArray const& dev)
  {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackageBackupItem>\n    <FileItem FileType=\"" + fileType +
           "\" ZipName=\"x\"/>\n    <DeviceItem Dev=\"" + dev +
           "\" Id=\"ABCD0042\" Version=\"1\" Var_Version=\"2\" Source=\"Simulator\"/>\n</PackageBackupItem>\n";
  }

  void ChangeEverything()
  {
    Write("VOLUME", {}, 10);
    Write("PRESET_ROUTE", {"2", "1"}, 7);
    Write("LABEL", {}, "Other");
    Write("IP_PORT", {}, 80);
    ASSERT_TRUE(QDir(Assets("Stills")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Assets("Stills")));
    ASSERT_TRUE(WriteFile(Assets("Stills/new.png"), "new"));
    ASSERT_TRUE(WriteFile(Assets("Edids/edid1.bin"), "changed"));
    ASSERT_TRUE(WriteFile(Assets("Misc/Settings/settings.json"), "changed"));
    ASSERT_TRUE(WriteFile(Assets("Misc/Shortcuts/shortcuts.json"), "changed"));
    ASSERT_TRUE(WriteFile(Assets("Misc/other.txt"), "changed"));
  }
};

TEST_F(TarnivoxImport, RoundTripRestoresValuesAndFolders)
{
  QString const archive = Backup();
  ChangeEverything();
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  EXPECT_EQ(Probe("unpack", archive), "0|127&3&AAAA1234&2&7");
  EXPECT_FALSE(QFileInfo::exists(Uploads() + archive));
  Probe("apply", "127,7,255");
  QCoreApplication::processEvents();
  EXPECT_EQ(stop.count(), 1);
  EXPECT_EQ(Value("VOLUME").toUInt(), 75u);
  EXPECT_EQ(Value("PRESET_ROUTE", 2).toUInt(), 1u); // preset 2, output 1
  EXPECT_EQ(Value("LABEL").toString(), "Studio");   // a text comes back as text
  EXPECT_EQ(Value("IP_PORT").toUInt(), 10500u);
  EXPECT_EQ(ReadFile(Assets("Stills/still1.png")), "still one");
  EXPECT_EQ(ReadFile(Assets("Stills/lib/still2.png")), "still two");
  EXPECT_FALSE(QFileInfo::exists(Assets("Stills/new.png")));
  EXPECT_EQ(ReadFile(Assets("Edids/edid1.bin")), "edid one");
  EXPECT_EQ(ReadFile(Assets("Misc/Settings/settings.json")), "{\"a\":1}");
  EXPECT_EQ(ReadFile(Assets("Misc/Shortcuts/shortcuts.json")), "{\"b\":2}");
  EXPECT_EQ(ReadFile(Assets("Misc/other.txt")), "changed"); // not one of the three sub-folders
  EXPECT_TRUE(QDir(Uploads()).isEmpty());
}

TEST_F(TarnivoxImport, TheDecryptedArchiveIsSynchronisedBeforeItIsUnpacked)
{
  QString const archive = Backup();
  RecordSyncs("Import");
  ASSERT_EQ(Probe("unpack", archive).left(2), "0|");
  QStringList const syncs = SyncRecords();
  // The first sees the decrypted zip alone, before anything is unpacked from it.
  EXPECT_EQ(syncs.value(0), archive + ".zip ") << syncs.join('\n').toStdString();
}

TEST_F(TarnivoxImport, TextsComeBackAsTheyWent)
{
  Write("LABEL", {}, "");
  Write("OUTPUT_NAME", {"2"}, "");
  QString const archive = Backup(); // NOTE keeps "Hall A, left"
  for (char const* name : {"LABEL", "NOTE"})
    Write(name, {}, "Other");
  Write("OUTPUT_NAME", {"1"}, "Other");
  Write("OUTPUT_NAME", {"2"}, "Other");
  ASSERT_EQ(Probe("unpack", archive).left(2), "0|");
  Probe("apply", "1,0,255");
  EXPECT_EQ(Value("LABEL").toString(), "");            // empty, not padded
  EXPECT_EQ(Value("NOTE").toString(), "Hall A, left"); // one item: the whole text
  EXPECT_EQ(Value("OUTPUT_NAME", 0).toString(), "Out");
  EXPECT_EQ(Value("OUTPUT_NAME", 1).toString(), "");
  EXPECT_FALSE(traces.errors().join('\n').contains("cannot come back whole"));

  // Several items cannot hold a ",": the export says so.
  Write("OUTPUT_NAME", {"1"}, "Main, left");
  Backup();
  EXPECT_TRUE(traces.hasError("The text Main, left of OUTPUT_NAME at 0 holds a \",\": it cannot come back whole from a "
                              "backup."))
      << traces.errors().join('\n').toStdString();
}

// A "VarMemory.xml" that names the device's identity, state and request variables beside a
// memorised one: only the memorised one is written.
TEST_F(TarnivoxImport, OnlyTheVariablesABackupHoldsAreWritten)
{
  auto var = [](QByteArray const& name, QByteArray const& values) {
    return "        <Var>\n            <VarValues>" + values + "</VarValues>\n            <Name>" + name +
           "</Name>\n            <Group>DEVICE</Group>\n            <Revision>1</Revision>\n        </Var>\n";
  };
  QByteArray const memory = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VarMemory>\n    <VarList>\n" +
                            var("DEV", "7") + var("xDEVICE_SERIAL_NUM", "999") + var("TEMPERATURE", "90") +
                            var("VOLUME", "33") + "    </VarList>\n</VarMemory>\n";
  MakeArchive("crafted", {{"package.xml", Package("1", "3")},
                          {"Tarnivox_VarMemory.zip", MakeTestZip({{"xml/VarMemory.xml", memory}})}});
  ASSERT_EQ(Probe("unpack", "crafted.kyc").left(2), "0|");
  Probe("apply", "1,0,255");
  EXPECT_EQ(Value("VOLUME").toUInt(), 33u);
  EXPECT_EQ(Value("xDEV").toUInt(), 3u);
  EXPECT_EQ(Value("xDEVICE_SERIAL_NUM").toUInt(), 1234u);
  EXPECT_EQ(Value("TEMPERATURE").toUInt(), 40u);
  for (char const* name : {"xDEV", "xDEVICE_SERIAL_NUM", "TEMPERATURE"})
    EXPECT_TRUE(traces.hasError(
        QStringLiteral("The imported variable %1 is not one that a backup holds: it is not written").arg(name)))
        << name;
}

TEST_F(TarnivoxImport, FiltersAndPlumoxSubFoldersChooseWhatComesBack)
{
  QString const archive = Backup();
  ChangeEverything();
  ASSERT_EQ(Probe("unpack", archive).left(2), "0|");
  // Variable memory without the preset and interface filters; Plumox shortcuts only.
  Probe("apply", "101,2,0");
  EXPECT_EQ(Value("VOLUME").toUInt(), 75u);         // in no filter's group: always
  EXPECT_EQ(Value("PRESET_ROUTE", 2).toUInt(), 7u); // "Preset Memories" not selected
  EXPECT_EQ(Value("IP_PORT").toUInt(), 80u);        // "IP Interfaces" not selected
  EXPECT_EQ(ReadFile(Assets("Misc/Shortcuts/shortcuts.json")), "{\"b\":2}");
  EXPECT_EQ(ReadFile(Assets("Misc/Settings/settings.json")), "changed");
  EXPECT_EQ(ReadFile(Assets("Stills/new.png")), "new"); // stills (2) not selected
  // The same unpack applied again, with the preset filter this time.
  Probe("apply", "1,0,6");
  EXPECT_EQ(Value("PRESET_ROUTE", 2).toUInt(), 1u);
  EXPECT_EQ(Value("IP_PORT").toUInt(), 80u);
}

// A value the variable cannot hold is refused, as a client's write of it is, instead of
// being cut to the variable's width: 356 and 300 would come back into the byte VOLUME (range
// 0 to 100) as 100 and 44, 65543 into the word PRESET_ROUTE as 7. The variable keeps its value.
TEST_F(TarnivoxImport, ValuesTheVariablesCannotHoldAreRefusedNotNarrowed)
{
  ASSERT_EQ(Probe("unpack", Backup()).left(2), "0|");
  Probe("apply", "1,0,255"); // leaves the variable memory unpacked for the applies below
  QString const memory = Root() + "/tmp/VA_Dadedozir/Import/Tarnivox_VarMemory/xml/VarMemory.xml";
  QString const exported = QString::fromUtf8(ReadFile(memory));
  ASSERT_TRUE(exported.contains("<Name>VOLUME</Name>")) << memory.toStdString();
  unsigned int const route = Value("PRESET_ROUTE", 0).toUInt();
  for (char const* volume : {"356", "300"}) {
    SCOPED_TRACE(volume);
    QString edited = exported;
    edited.replace(QRegularExpression("<VarValues>[^<]*</VarValues>(\\s*<Name>VOLUME</Name>)"),
                   QString("<VarValues>%1</VarValues>\\1").arg(volume));
    edited.replace(QRegularExpression("<VarValues>[^<]*</VarValues>(\\s*<Name>PRESET_ROUTE</Name>)"),
                   "<VarValues>65543,2,3,4,5,6</VarValues>\\1");
    ASSERT_TRUE(WriteFile(memory, edited.toUtf8()));
    Write("VOLUME", {}, 10);
    traces.clear();
    Probe("apply", "1,0,255");
    EXPECT_EQ(Value("VOLUME").toUInt(), 10u);
    EXPECT_EQ(Value("PRESET_ROUTE", 0).toUInt(), route);
    EXPECT_EQ(Value("PRESET_ROUTE", 1).toUInt(), 2u);
    EXPECT_EQ(Value("PRESET_ROUTE", 5).toUInt(), 6u);
    QString const refused = " is not one of its values: not written";
    EXPECT_TRUE(traces.hasError(QString("The imported value %1 of VOLUME at 0").arg(volume) + refused))
        << traces.errors().join('\n').toStdString();
    EXPECT_TRUE(traces.hasError("The imported value 65543 of PRESET_ROUTE at 0" + refused));
  }
}

TEST_F(TarnivoxImport, RefusedArchivesGiveTheirStatusAndText)
{
  MakeArchive("nopackage", {{"readme.txt", "no package"}});
  MakeArchive("othermodel", {{"package.xml", Package("1", "5")}});
  MakeArchive("debugonly", {{"package.xml", Package("1", "")}});
  ASSERT_TRUE(WriteFile(Uploads() + "garbage.kyc", QByteArray(100, 'g')));
  ASSERT_TRUE(WriteFile(Root() + "/tmp/plain.txt", "not a zip"));
  ASSERT_TRUE(EncryptWithOpenssl(Root() + "/tmp/plain.txt", Uploads() + "notzip.kyc"));
  struct Row {
    char const* file;
    char const* answer;
  };
  Row const rows[] = {
      {"backup.KYC", "255|package file is not valid"},
      {"../outside/keep.kyc", "255|package file is not valid"},
      {"missing.kyc", "255|Unable to decrypt package file"},
      {"garbage.kyc", "255|Unable to decrypt package file"},
      {"notzip.kyc", "255|Unable to unpack package file"},
      {"nopackage.kyc", "255|Unable to load package description file"},
      {"othermodel.kyc", "255|Device is not compatible with file backup device"},
      {"debugonly.kyc", "255|Device is not compatible with file backup device"},
  };
  for (Row const& row : rows)
    EXPECT_EQ(Probe("unpack", row.file), row.answer) << row.file;
  // unzip's own exit code and words for a file that is no zip.
  EXPECT_TRUE(traces.errors().filter("Error code: '9 - Error message: '").filter("' during the unzip.").size() == 1)
      << traces.errors().join('\n').toStdString();

  // A debug board takes any backup, even one naming no model.
  MakeArchive("debug", {{"package.xml", Package("1", "")}});
  Write("xDEV", {}, 99);
  EXPECT_EQ(Probe("unpack", "debug.kyc"), "0|1&&ABCD0042&1&2");
}

TEST_F(TarnivoxImport, CraftedArchivesChangeNothingOutsideTheirFolders)
{
  // Members that climb out, an absolute member and a symbolic link, each in its own archive.
  QString const maker = Root() + "/tmp/maker.py";
  ASSERT_TRUE(WriteFile(maker, "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    z.writestr('package.xml', sys.argv[3])\n"
                               "    if sys.argv[2] == 'link':\n"
                               "        info = zipfile.ZipInfo('Tarnivox_Stills.zip')\n"
                               "        info.external_attr = 0o120777 << 16\n"
                               "        z.writestr(info, '../../../outside/keep.txt')\n"
                               "    else:\n"
                               "        z.writestr(sys.argv[2], 'evil')\n"));
  QString const package = QString::fromUtf8(Package("2", "3"));
  for (QString const member : {"../../../outside/evil.txt", "/tmp/evil-absolute.txt", "link"}) {
    SCOPED_TRACE(member.toStdString());
    QString const zip = Root() + "/tmp/crafted.zip";
    QFile::remove(zip);
    Run("python3", {maker, zip, member, package});
    ASSERT_TRUE(EncryptWithOpenssl(zip, Uploads() + "crafted.kyc"));
    EXPECT_EQ(Probe("unpack", "crafted.kyc"), "255|Unable to unpack package file");
  }
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
  EXPECT_EQ(QDir(Root() + "/outside").entryList(QDir::Files), QStringList{"keep.txt"});
  EXPECT_FALSE(QFileInfo::exists("/tmp/evil-absolute.txt"));

  // A category zip inside a sound archive that climbs out: that category fails, nothing leaks.
  QString const stills = Root() + "/tmp/stills.zip";
  Run("python3", {maker, stills, "../../../../outside/evil.txt", package});
  MakeArchive("inner", {{"package.xml", Package("2", "3")}, {"Tarnivox_Stills.zip", ReadFile(stills)}});
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  ASSERT_EQ(Probe("unpack", "inner.kyc"), "0|2&3&ABCD0042&1&2");
  Probe("apply", "2,0,0");
  EXPECT_EQ(stop.count(), 0); // a failed apply asks for no restart
  EXPECT_EQ(QDir(Root() + "/outside").entryList(QDir::Files), QStringList{"keep.txt"});
  EXPECT_EQ(ReadFile(Assets("Stills/still1.png")), "still one");
}

TEST_F(TarnivoxImport, BombsAndTricksAreRefusedBeforeAnythingIsUnpacked)
{
  QByteArray const package = Package("2", "3");
  TestZipMember const packageMember{"package.xml", package};
  TestZipMember device{"Tarnivox_Stills.zip", ""};
  device.mode = 0020644; // a character device
  TestZipMember folder{"Tarnivox_Edids.zip/", ""};
  folder.mode = 0040755;
  QList<TestZipMember> manyFiles{packageMember};
  for (int i = 0; i < 100000; ++i)
    manyFiles.append({"f/" + QByteArray::number(i), ""});
  // 1025 members of 1 MiB of zeros: about 1 MiB of archive, more than 1 GiB unpacked.
  QList<TestZipMember> bomb{packageMember};
  TestZipMember const zeros = DeflatedMember("z", QByteArray(1 << 20, '\0'));
  for (int i = 0; i < 1025; ++i) {
    bomb.append(zeros);
    bomb.last().name = "z" + QByteArray::number(i);
  }
  struct Case {
    char const* name;
    QList<TestZipMember> members;
    char const* trace; // how the refusal ends, when the archive is refused before unzip runs
  };
  Case const cases[] = {
      {"a device file", {packageMember, device}, "is not a plain file or folder."},
      {"a file, then a folder of that name",
       {packageMember, {"Tarnivox_Edids.zip", "x"}, {"Tarnivox_Edids.zip/y", "y"}},
       nullptr},
      {"a folder, then a file of that name", {packageMember, folder, {"Tarnivox_Edids.zip", "x"}}, nullptr},
      {"100000 empty files", manyFiles, "it holds 100001 members, more than the 10000 a backup may hold."},
      {"more than 1 GiB unpacked", bomb, nullptr},
  };
  QString const zip = Root() + "/tmp/trick.zip";
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WriteTestZip(zip, row.members));
    ASSERT_TRUE(EncryptWithOpenssl(zip, Uploads() + "trick.kyc"));
    EXPECT_EQ(Probe("unpack", "trick.kyc"), "255|Unable to unpack package file");
    if (row.trace) {
      EXPECT_TRUE(traces.hasError(row.trace)) << traces.errors().join('\n').toStdString();
    }
  }
  // The bomb is refused by its directory, by the bound or for lack of space.
  EXPECT_TRUE(traces.hasError("more than the 1073741824 a backup may hold.") ||
              traces.errors().join('\n').contains("bytes free."));

  // A directory claiming more than any disk holds (zip64 sizes): refused before unzip runs.
  QString const maker = Root() + "/tmp/claims.py";
  ASSERT_TRUE(WriteFile(maker, "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    info = zipfile.ZipInfo('package.xml')\n"
                               "    info.external_attr = 0o100644 << 16\n"
                               "    z.writestr(info, sys.argv[2])\n"
                               "    z.filelist[-1].file_size = 1 << 60\n"));
  QFile::remove(zip);
  ASSERT_TRUE(Run("python3", {maker, zip, QString::fromUtf8(package)}).ok());
  ASSERT_TRUE(EncryptWithOpenssl(zip, Uploads() + "claims.kyc"));
  EXPECT_EQ(Probe("unpack", "claims.kyc"), "255|Unable to unpack package file");
  EXPECT_TRUE(traces.errors().join('\n').contains("it unpacks to 1152921504606846976 bytes, more than the "))
      << traces.errors().join('\n').toStdString();

  // The same bounds hold for a category zip at the apply: the stills stay as they were.
  QByteArray innerBomb = MakeTestZip(bomb.mid(1));
  MakeArchive("innerbomb", {{"package.xml", package}, {"Tarnivox_Stills.zip", innerBomb}});
  ASSERT_EQ(Probe("unpack", "innerbomb.kyc"), "0|2&3&ABCD0042&1&2");
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  Probe("apply", "2,0,0");
  EXPECT_EQ(stop.count(), 0);
  EXPECT_EQ(ReadFile(Assets("Stills/still1.png")), "still one");
  EXPECT_EQ(ReadFile(Assets("Stills/lib/still2.png")), "still two");

  EXPECT_EQ(QDir(Root() + "/outside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
  EXPECT_EQ(ReadFile(Assets("Edids/edid1.bin")), "edid one");
}

// Lowers the unpacked-bytes bound of archives for one test, so small archives show a bomb.
class UnpackedBound
{
public:
  explicit UnpackedBound(qint64 bytes) { ZipArchives::SetMaxUnpackedBytes(bytes); }
  ~UnpackedBound() { ZipArchives::SetMaxUnpackedBytes(ZipArchives::kMaxUnpackedBytes); }
};

// Stands in front of unzip in PATH and notes, after each run that unpacks into a folder, how
// many bytes the files of that folder hold. The note is the name of an empty file, which
// any cap on the size of the files unzip writes still lets through.
class UnzipSpy
{
public:
  UnzipSpy()
  {
    QString const unzip = QStandardPaths::findExecutable("unzip");
    EXPECT_FALSE(unzip.isEmpty());
    QString const script = m_bin.path() + "/unzip";
    EXPECT_TRUE(WriteFile(
        script, "#!/bin/sh\n\"" + unzip.toUtf8() + "\" \"$@\"\ncode=$?\ndest=\nprevious=\n" +
                    "for a; do [ \"$previous\" = -d ] && dest=$a; previous=$a; done\n" + "if [ -n \"$dest\" ]; then\n" +
                    "  total=$(find \"$dest\" -type f -printf '%s\\n' | awk '{s += $1} END {print s + 0}')\n" +
                    "  touch \"" + m_bin.path().toUtf8() + "/written-$$-$total\"\nfi\nexit $code\n"));
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    m_path.emplace("PATH", m_bin.path() + ":" + qEnvironmentVariable("PATH"));
  }
  UnzipSpy(UnzipSpy const&) = delete;
  UnzipSpy& operator=(UnzipSpy const&) = delete;

  // The most bytes found after a run since the last call; -1 when nothing was unpacked.
  qint64 TakeMostWritten()
  {
    qint64 most = -1;
    for (QString const& note : QDir(m_bin.path()).entryList({"written-*"}, QDir::Files)) {
      most = qMax(most, note.section('-', 2).toLongLong());
      QFile::remove(m_bin.path() + "/" + note);
    }
    return most;
  }

private:
  QTemporaryDir m_bin;
  std::optional<EnvironmentValue> m_path;
};

// Zips whose directories claim a few bytes a member while the data inflates to more: every
// check made before unzip runs passes, and what unzip writes never passes the bound, for
// the package at its unpack and for a category zip at the apply.
TEST_F(TarnivoxImport, ArchivesThatUnderstateTheirSizesAreStoppedWhileUnpacking)
{
  qint64 const limit = 64 * 1024;
  UnpackedBound const bound(limit);
  UnzipSpy unzip;
  TestZipMember const packageMember{"package.xml", Package("2", "3")};
  QString const importFolder = Root() + "/tmp/VA_Dadedozir/Import";
  struct Case {
    char const* name;
    QList<TestZipMember> members;
    char const* trace; // what stopped it; none: the package unpacks
  };
  Case const cases[] = {
      {"a member larger than the bound", {packageMember, UnderstatedMember("big", 200 * 1024)}, "' during the unzip."},
      {"members that each fit the bound but not together",
       {packageMember, UnderstatedMember("a", 40 * 1024), UnderstatedMember("b", 40 * 1024)},
       "' during the unzip."},
      {"many members that each fit the bound",
       {packageMember, UnderstatedMember("a", 30 * 1024), UnderstatedMember("b", 30 * 1024),
        UnderstatedMember("c", 30 * 1024), UnderstatedMember("d", 30 * 1024)},
       "' during the unzip."},
      // The same lie within the bound: what refuses the others is the bound, not the lie.
      {"a member that stays within the bound", {packageMember, UnderstatedMember("small", 40 * 1024)}, nullptr},
  };
  QString const zip = Root() + "/tmp/understated.zip";
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    traces.clear();
    ASSERT_TRUE(WriteTestZip(zip, row.members));
    ASSERT_TRUE(EncryptWithOpenssl(zip, Uploads() + "understated.kyc"));
    unzip.TakeMostWritten();
    QString const answer = Probe("unpack", "understated.kyc");
    qint64 const written = unzip.TakeMostWritten();
    EXPECT_GT(written, 0);
    EXPECT_LE(written, limit);
    if (!row.trace) {
      EXPECT_EQ(answer, "0|2&3&ABCD0042&1&2");
      continue;
    }
    EXPECT_EQ(answer, "255|Unable to unpack package file");
    EXPECT_TRUE(traces.errors().join('\n').contains(row.trace)) << traces.errors().join('\n').toStdString();
    // Nothing of the archive stays behind in the working folder.
    EXPECT_EQ(QDir(importFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }

  // A category zip that lies: that category fails at the apply, the stills stay as they were.
  MakeArchive("inner", {{"package.xml", Package("2", "3")},
                        {"Tarnivox_Stills.zip", MakeTestZip({UnderstatedMember("still.png", 200 * 1024)})}});
  ASSERT_EQ(Probe("unpack", "inner.kyc"), "0|2&3&ABCD0042&1&2");
  QSignalSpy stop(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation);
  traces.clear();
  unzip.TakeMostWritten();
  Probe("apply", "2,0,0");
  EXPECT_LE(unzip.TakeMostWritten(), limit);
  EXPECT_EQ(stop.count(), 0);
  EXPECT_TRUE(traces.errors().join('\n').contains("' during the unzip.")) << traces.errors().join('\n').toStdString();
  EXPECT_EQ(QDir(importFolder + "/Tarnivox_Stills").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
  EXPECT_EQ(QDir(Assets("Stills")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"lib", "still1.png"}));
  EXPECT_EQ(ReadFile(Assets("Stills/still1.png")), "still one");
  EXPECT_EQ(QDir(Root() + "/outside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
}

} // namespace
