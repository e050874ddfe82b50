/*
 * Export tests on the BackupRig fixture. Each export is triggered through the probe script, the
 * .kyc it offers is decrypted with openssl into the root's tmp folder, and the zip's members or
 * unpacked files are checked. The tests cover which category zips each mask packs, the package.xml
 * and VarMemory.xml contents, the archive name taken from xDEVICE_STRING, and missing or empty
 * category folders. They also cover the sync before the archive is offered and failed exports. A
 * failed export must leave the downloads folder, the working folder, the web assets and the
 * variables as they were.
 */
#include "../backup_rig.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "support/file_size_cap.h"
#include "support/script_log.h"

#include <QDirIterator>
#include <QMap>

namespace
{

class TarnivoxExport : public BackupRig
{
protected:
  // Exports through the probe script; the archive's outer zip, decrypted with openssl.
  QString Export(int mask, QString* name = nullptr)
  {
    // On success the probe answers "true|<name>", and section(1) takes the name.
    QString const answer = Probe("export", QString::number(mask));
    EXPECT_TRUE(answer.startsWith("true|VADadedozir_BackupFile_")) << answer.toStdString();
    QString const archiveName = answer.section('|', 1);
    if (name != nullptr)
      *name = archiveName;
    // The downloads folder must hold this one archive only, so an earlier export's archive must be
    // gone.
    EXPECT_EQ(QDir(Downloads()).entryList(QDir::Files), QStringList{archiveName + ".kyc"});
    QString const zip = Root() + "/tmp/" + archiveName + ".zip";
    EXPECT_TRUE(DecryptWithOpenssl(Downloads() + archiveName + ".kyc", zip));
    return zip;
  }
};

TEST_F(TarnivoxExport, EachMaskPacksItsCategories)
{
  struct Row {
    int mask;
    QStringList zips;
  };
  // For example, 50 is 0x20|0x10|0x02 and packs the zips of masks 2 and 0x20 together. Mask 0
  // packs no category.
  Row const rows[] = {
      {0, {}},
      {1, {"Tarnivox_VarMemory.zip"}},
      {2, {"Tarnivox_Edids.zip", "Tarnivox_Stills.zip"}},
      {4, {"Tarnivox_Plumox.zip"}},
      {8, {"Tarnivox_Snapshots.zip"}},
      {0x20, {"Tarnivox_Edids.zip", "Tarnivox_Plumox.zip"}},
      {0x40, {"Tarnivox_Plumox.zip"}},
      {50, {"Tarnivox_Edids.zip", "Tarnivox_Plumox.zip", "Tarnivox_Stills.zip"}},
      {127,
       {"Tarnivox_Edids.zip", "Tarnivox_Plumox.zip", "Tarnivox_Snapshots.zip", "Tarnivox_Stills.zip",
        "Tarnivox_VarMemory.zip"}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.mask);
    QStringList expected = row.zips;
    // package.xml is expected in every archive. The list is sorted before it is compared with the
    // members.
    expected << "package.xml";
    expected.sort();
    EXPECT_EQ(ZipMembers(Export(row.mask)), expected);
  }
}

TEST_F(TarnivoxExport, PackageDescriptionAndVariableMemory)
{
  // Character codes 65 to 68 fill the four positions of row 0, which gives "ABCD" in the archive
  // name's device id.
  for (int position = 0; position < 4; ++position)
    Write("xDEVICE_STRING", {"0", QString::number(position)}, 65 + position);
  QString name;
  QString const zip = Export(1, &name);
  // Prefix, device id, then six numeric fields of two digits, except a four-digit third field.
  EXPECT_TRUE(QRegularExpression("^VADadedozir_BackupFile_ABCD1234_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d$")
                  .match(name)
                  .hasMatch())
      << name.toStdString();
  QString const unpacked = Root() + "/tmp/unpacked";
  Run("unzip", {"-qq", zip, "-d", unpacked});
  EXPECT_EQ(ReadFile(unpacked + "/package.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<PackageBackupItem xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
            "    <FileItem FileType=\"1\" ZipName=\"" +
                name.toUtf8() +
                "\"/>\n"
                "    <DeviceItem Dev=\"3\" Id=\"ABCD1234\" Version=\"2\" Var_Version=\"7\" Source=\"Simulator\"/>\n"
                "</PackageBackupItem>\n");
  EXPECT_EQ(ZipMembers(unpacked + "/Tarnivox_VarMemory.zip"), QStringList({"xml/", "xml/VarMemory.xml"}));
  Run("unzip", {"-qq", unpacked + "/Tarnivox_VarMemory.zip", "-d", unpacked + "/memory"});
  QString const memory = QString::fromUtf8(ReadFile(unpacked + "/memory/xml/VarMemory.xml"));
  EXPECT_TRUE(memory.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VarMemory xmlns:xsi="));
  EXPECT_TRUE(memory.contains("<VarValues>075</VarValues>\n            <Name>VOLUME</Name>"));
  EXPECT_TRUE(memory.contains("<VarValues>001,001,001,001,001,001</VarValues>\n            <Name>PRESET_ROUTE</Name>"));
  EXPECT_TRUE(memory.contains("<Range>\n                <int>3</int>\n                <int>2</int>\n"));
  EXPECT_TRUE(memory.contains("<Name>LABEL</Name>"));
  EXPECT_FALSE(memory.contains("<Name>TEMPERATURE</Name>")); // not memorised
  EXPECT_FALSE(memory.contains("<Name>xDEV</Name>"));
  // Seven variables are memorised; TEMPERATURE and xDEV are among those left out.
  EXPECT_EQ(memory.count("<Var>"), 7);
  // Read and written from outside, or neither.
  EXPECT_TRUE(memory.contains("<Name>VOLUME</Name>") &&
              memory.section("<Name>VOLUME</Name>", 1).section("</Var>", 0, 0).contains("<Access>RW</Access>"));
  // A variable neither read nor written from outside has an empty Access element.
  EXPECT_TRUE(memory.section("<Name>FAN_MODE</Name>", 1).section("</Var>", 0, 0).contains("\n            <Access/>\n"))
      << memory.toStdString();
}

TEST_F(TarnivoxExport, TheArchiveNameKeepsTheDeviceStringSaveItsSlashes)
{
  // A blank and a backslash stay as the device gives them; a slash would name a folder.
  int const codes[] = {'A', ' ', '/', '\\'};
  for (int position = 0; position < 4; ++position)
    Write("xDEVICE_STRING", {"0", QString::number(position)}, codes[position]);
  QString name;
  Export(0, &name);
  EXPECT_TRUE(name.startsWith("VADadedozir_BackupFile_A _\\1234_")) << name.toStdString();
}

TEST_F(TarnivoxExport, AMissingOrEmptyCategoryFolderIsLeftOut)
{
  // A device that never took a snapshot: its folder is empty, or not there at all.
  for (bool const made : {true, false}) {
    SCOPED_TRACE(made ? "empty folder" : "no folder");
    ASSERT_TRUE(QDir(Assets("Snapshots")).removeRecursively());
    if (made) {
      ASSERT_TRUE(QDir().mkpath(Assets("Snapshots")));
    }
    // Without snapshots, mask 8 yields only package.xml, and 127 yields every other category.
    EXPECT_EQ(ZipMembers(Export(8)), QStringList{"package.xml"});
    EXPECT_EQ(ZipMembers(Export(127)), QStringList({"Tarnivox_Edids.zip", "Tarnivox_Plumox.zip", "Tarnivox_Stills.zip",
                                                    "Tarnivox_VarMemory.zip", "package.xml"}));
  }
}

TEST_F(TarnivoxExport, TheEncryptedArchiveIsSynchronisedBeforeItIsOffered)
{
  // Exactly one recorded sync may name the .kyc.
  RecordSyncs("Export");
  QString name;
  Export(0, &name);
  QStringList const syncs = SyncRecords();
  // The archive is on disk before it is copied for download.
  EXPECT_TRUE(syncs.filter(name + ".kyc").size() == 1) << syncs.join('\n').toStdString();
}

TEST_F(TarnivoxExport, OnlyTheLatestArchiveStaysAndAMissingFolderIsLeftOut)
{
  // This first export leaves an archive that the next export must replace. With Stills gone, that
  // export packs Edids only and traces "Cannot create Stills zip" without any Lua error.
  Export(2);
  ASSERT_TRUE(QDir(Assets("Stills")).removeRecursively());
  // The next export empties the downloads folder and packs what it can.
  EXPECT_EQ(ZipMembers(Export(2)), QStringList({"Tarnivox_Edids.zip", "package.xml"}));
  EXPECT_TRUE(LuaErrorMessages(traces.errors()).isEmpty());
  EXPECT_TRUE(traces.errors().join('\n').contains("Cannot create Stills zip"));
}

TEST_F(TarnivoxExport, NoArchiveNoNameAndTheScriptIsTold)
{
  // A file where the downloads folder should be: the archive cannot be offered.
  ASSERT_TRUE(QDir(Downloads()).removeRecursively());
  // chopped(1) drops the trailing separator, so the file takes the downloads folder's own name.
  ASSERT_TRUE(WriteFile(Downloads().chopped(1), "in the way"));
  // The probe answers just "false", with no name, when the archive cannot be made.
  EXPECT_EQ(Probe("export", "1"), "false");
  EXPECT_TRUE(traces.errors().join('\n').contains(".kyc was not made."));
}

// Bytes that zip cannot shrink, so each step of the export writes about that much.
QByteArray Incompressible(int size, quint32 seed)
{
  QByteArray bytes(size, '\0');
  for (char& byte : bytes) {
    // Linear congruential steps, each keeping the top 8 bits of the state. Different seeds give
    // the two files different content.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

QMap<QString, QByteArray> Tree(QString const& folder)
{
  QMap<QString, QByteArray> tree;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    // Keys are full paths. An unreadable file maps to "unreadable", so it still takes part in the
    // comparison.
    tree.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
  }
  return tree;
}

TEST_F(TarnivoxExport, AFullDiskFailsTheRequestAndOffersNothing)
{
  // 120 KiB each, so the Stills and Edids zips each need about that much room.
  ASSERT_TRUE(WriteFile(Assets("Stills/big.png"), Incompressible(120 * 1024, 1)));
  ASSERT_TRUE(WriteFile(Assets("Edids/big.bin"), Incompressible(120 * 1024, 2)));
  Write("VOLUME", {}, 42);
  QMap<QString, QByteArray> const web = Tree(Assets());
  QString const working = Root() + "/tmp/VA_Dadedozir/Export";
  // Caps where everything, the categories, then only the whole archive cannot be written.
  for (rlim_t const cap : {rlim_t(0), rlim_t(64 * 1024), rlim_t(180 * 1024)}) {
    SCOPED_TRACE(cap);
    QString answer;
    {
      // The cap is scoped so it is lifted before the checks. Where it cannot be set the test is
      // skipped.
      FileSizeCap const full(cap);
      if (!full.active())
        GTEST_SKIP() << "no file-size cap here";
      answer = Probe("export", "127");
    }
    EXPECT_EQ(answer, "false");
    EXPECT_EQ(QDir(Downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(working).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(Tree(Assets()), web);
    EXPECT_EQ(Value("VOLUME").toUInt(), 42u);
  }
  // With room again the same request gives the whole archive.
  EXPECT_EQ(ZipMembers(Export(127)), QStringList({"Tarnivox_Edids.zip", "Tarnivox_Plumox.zip", "Tarnivox_Snapshots.zip",
                                                  "Tarnivox_Stills.zip", "Tarnivox_VarMemory.zip", "package.xml"}));
  // After a successful export the assets hold exactly one file more than before.
  EXPECT_EQ(Tree(Assets()).size(), web.size() + 1);
}

} // namespace
