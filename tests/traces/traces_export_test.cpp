// Log packages built from a real log folder and read back with the command-line tools
// (openssl enc -d, unzip), as whoever receives a package reads it.

#include "support/environment_value.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "traces/traces_export.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The published key and IV, spelled out as a reader of the packages spells them.
char const* const kKeyHex = "3f8a1c6e94b27d05e8c3a9f160b4d27e5c81f03a9d6e4b72c05f18e3a7d94b26";
// Decrypt hands both values to openssl as hex through -K and -iv, so the tool uses them as given
// and derives nothing from a password.
char const* const kIvHex = "b59e07c3d1f84a26e37c90b5a1d4f862";

// Each test gets its own temporary root holding Logs, which the exporter reads; downloads, where
// packages land; and tmp, where TMPDIR is pointed so the exporter's working folder can be
// inspected.
class LogExport : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Stops the test before any folder is made if the temporary root could not be created.
    ASSERT_TRUE(m_root.isValid());
    QDir().mkpath(logRoot());
    QDir().mkpath(destination());
    // Made up front because tests point TMPDIR here and then list tmp/TRACES_EXPORT for leftovers.
    QDir().mkpath(m_root.path() + "/tmp");
  }

  QString logRoot() const { return m_root.path() + "/Logs"; }
  QString destination() const { return m_root.path() + "/downloads"; }
  QString tmp() const { return m_root.path() + "/tmp"; }

  // Two application folders, one with a run rotated twice, its CURRENT links and a hidden file.
  void WriteLogFolders()
  {
    QString const app = logRoot() + "/Varudududu";
    // Neither application folder is made beforehand, so the ASSERT_TRUE on these writes relies on
    // WriteFile creating missing parent folders.
    ASSERT_TRUE(WriteFile(app + "/00000003_INFO_2026-01-02_10-00-00.log", "info first\n"));
    // The .001 and .002 rotations of one run are expected back with the .log part dropped and the
    // rotation number kept, e.g. 00000003_INFO_2026-01-02_10-00-00.001.
    ASSERT_TRUE(WriteFile(app + "/00000003_INFO_2026-01-02_10-00-00.log.001", "info second\n"));
    ASSERT_TRUE(WriteFile(app + "/00000003_INFO_2026-01-02_10-00-00.log.002", "info third\n"));
    ASSERT_TRUE(WriteFile(app + "/00000003_ERROR_2026-01-02_10-00-00.log", "error first\n"));
    // A dot-file that must not appear among the package members listed later.
    ASSERT_TRUE(WriteFile(app + "/.hidden", "not packed\n"));
    // CURRENT_INFO.log is a symlink to the newest rotation; the expected member list has no
    // CURRENT entry, so links are left out rather than followed.
    ASSERT_TRUE(QFile::link(app + "/00000003_INFO_2026-01-02_10-00-00.log.002", app + "/CURRENT_INFO.log"));
    ASSERT_TRUE(WriteFile(logRoot() + "/another/00000000_ERROR_2026-01-01_09-00-00.log", "other\n"));
  }

  // openssl enc -d, as a reader without this program does it; the zip's path, empty on failure.
  QString Decrypt(QString const& package)
  {
    // The read-back zip always goes to this one path, so a second call in the same test overwrites
    // the first.
    QString const zip = m_root.path() + "/read-back.zip";
    ProcessResult const result = ProcessRunner::Run(
        "openssl", {"enc", "-d", "-aes-256-cbc", "-K", kKeyHex, "-iv", kIvHex, "-in", package, "-out", zip}, QString(),
        10000);
    EXPECT_TRUE(result.ok()) << result.standardError.toStdString();
    // A failed run has already been reported by the EXPECT above; callers stop on the empty path.
    return result.ok() ? zip : QString();
  }

  // unzip -Z1 prints only member names, one per line, in archive order; SkipEmptyParts drops the
  // empty piece after the last newline.
  static QStringList Members(QString const& zip)
  {
    ProcessResult const result = ProcessRunner::Run("unzip", {"-Z1", zip}, QString(), 10000);
    EXPECT_TRUE(result.ok()) << result.standardError.toStdString();
    return QString::fromUtf8(result.standardOutput).split('\n', Qt::SkipEmptyParts);
  }

  static QByteArray Member(QString const& zip, QString const& name)
  {
    // unzip -p writes the member's bytes to standard output, so the content is compared as stored,
    // without extracting anything to disk.
    ProcessResult const result = ProcessRunner::Run("unzip", {"-p", zip, name}, QString(), 10000);
    EXPECT_TRUE(result.ok()) << name.toStdString();
    return result.standardOutput;
  }

  // Attributes of the two items of a package.xml, by element name.
  static QMap<QString, QString> Attributes(QByteArray const& xml, QString const& element)
  {
    QDomDocument document;
    EXPECT_TRUE(document.setContent(xml));
    QMap<QString, QString> values;
    // Only the first child of the root with that name is read; if there is none, the map stays
    // empty and the caller's comparison fails.
    QDomNamedNodeMap const attributes = document.documentElement().firstChildElement(element).attributes();
    for (int i = 0; i < attributes.count(); ++i)
      values.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    return values;
  }

  // QTemporaryDir removes the folder and everything in it when the fixture is destroyed, so each
  // test starts from an empty tree.
  QTemporaryDir m_root;
};

TEST_F(LogExport, EncryptedPackageOpensWithTheOpensslToolAndHoldsEveryLogUnderItsOwnName)
{
  WriteLogFolders();
  // Makes the exporter create its TRACES_EXPORT working folder under tmp(), where the test can
  // check that it is emptied afterwards.
  EnvironmentValue const tmpdir("TMPDIR", tmp());
  // Recorded so the test can show that exporting does not leave the process in another current
  // folder.
  QString const currentFolder = QDir::currentPath();
  CLASS_TRACES_EXPORT exporter(logRoot());
  QString fileName;
  // The text form takes the application version as a string and returns the new package's name
  // through fileName.
  ASSERT_TRUE(exporter.ExportLogs(destination(), "2.3.4b", fileName));

  EXPECT_EQ(QDir::currentPath(), currentFolder);
  // The number after BackupFile_ is the Id that this overload writes as 0 into package.xml; then
  // come the time fields, and .kyc marks the encrypted form.
  EXPECT_TRUE(QRegularExpression("^VADadedozir_BackupFile_0_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d\\.kyc$")
                  .match(fileName)
                  .hasMatch())
      << fileName.toStdString();
  // Only the new package is in the destination, with no partial or temporary file beside it.
  EXPECT_EQ(QDir(destination()).entryList(QDir::Files), QStringList{fileName});
  // Nothing is left behind in the working folders.
  EXPECT_TRUE(
      QDir(tmp() + "/TRACES_EXPORT").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

  QString const zip = Decrypt(destination() + "/" + fileName);
  ASSERT_FALSE(zip.isEmpty());
  // Folders are entries of their own with a trailing slash; neither the hidden file nor the link
  // is present.
  QStringList const expected = {
      "package.xml",
      "VADadedozir_Logs/another/",
      "VADadedozir_Logs/another/00000000_ERROR_2026-01-01_09-00-00",
      "VADadedozir_Logs/Varudududu/",
      "VADadedozir_Logs/Varudududu/00000003_ERROR_2026-01-02_10-00-00",
      "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00",
      "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00.001",
      "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00.002",
  };
  QStringList members = Members(zip);
  // package.xml must be stored first; only the members after it are sorted.
  ASSERT_EQ(members.value(0), "package.xml");
  // Within one folder zip stores the files in the order it meets them on disk.
  std::sort(members.begin() + 1, members.end(), [](QString const& a, QString const& b) {
    // Orders members by application folder without regard to case, so another comes before the
    // capitalised folder, then by whole name within a folder; a folder entry such as another/
    // precedes its files because a prefix sorts first.
    return a.section('/', 1, 1).compare(b.section('/', 1, 1), Qt::CaseInsensitive) < 0 ||
           (a.section('/', 1, 1) == b.section('/', 1, 1) && a < b);
  });
  EXPECT_EQ(members, expected);
  // Each rotation keeps its own content, so stripping .log did not swap the base file with .001 or
  // .002.
  EXPECT_EQ(Member(zip, "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00"), "info first\n");
  EXPECT_EQ(Member(zip, "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00.001"), "info second\n");
  EXPECT_EQ(Member(zip, "VADadedozir_Logs/Varudududu/00000003_INFO_2026-01-02_10-00-00.002"), "info third\n");

  QByteArray const xml = Member(zip, "package.xml");
  // The exact declaration and the final newline are checked as bytes, since the DOM parse below
  // accepts other spellings.
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackageBackupItem ")) << xml.toStdString();
  EXPECT_TRUE(xml.endsWith("</PackageBackupItem>\n")) << xml.toStdString();
  // Five newlines in all, counted to pin the layout beyond what the DOM checks see.
  EXPECT_EQ(xml.count('\n'), 5);
  QDomDocument document;
  ASSERT_TRUE(document.setContent(xml));
  QDomElement const root = document.documentElement();
  EXPECT_EQ(root.tagName(), "PackageBackupItem");
  EXPECT_EQ(root.attribute("xmlns:xsd"), "http://www.w3.org/2001/XMLSchema");
  EXPECT_EQ(root.attribute("xmlns:xsi"), "http://www.w3.org/2001/XMLSchema-instance");
  EXPECT_EQ(root.firstChildElement().tagName(), "FileItem");
  EXPECT_EQ(Attributes(xml, "FileItem"),
            (QMap<QString, QString>{{"ZipName", fileName.chopped(4)}, {"FileType", "127"}}));
  // Major goes in bits 24 and up, minor in bits 16 to 23 and patch in the low bits, with the b
  // setting bit 31: 0x80000000 | 0x02000000 | 0x00030000 | 4 = 0x82030004, written in decimal as
  // 2181234692; this overload writes Dev 1024 and Var_Version 0.
  unsigned int const version = (1u << 31) | (2u << 24) | (3u << 16) | 4u;
  EXPECT_EQ(Attributes(xml, "DeviceItem"),
            (QMap<QString, QString>{
                {"Dev", "1024"}, {"Id", "0"}, {"Version", QString::number(version)}, {"Var_Version", "0"}}));
}

TEST_F(LogExport, PlainPackageCarriesTheDeviceValuesAndAnEmptyRootGivesOnlyTheDescription)
{
  CLASS_TRACES_EXPORT exporter(logRoot());
  // The numeric form takes Id 5, Dev 42, an already packed version and Var_Version 9, and writes
  // an unencrypted .zip; it returns no name, so the name is found by listing the folder.
  ASSERT_TRUE(exporter.ExportLogs(destination(), 5, 42, 0x01020003, 9));
  QStringList const files = QDir(destination()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression("^VADadedozir_BackupFile_5_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d\\.zip$")
                  .match(files[0])
                  .hasMatch())
      << files[0].toStdString();
  QString const zip = destination() + "/" + files[0];
  // Logs exists but is empty, so package.xml is the only member and no folder entry is written.
  EXPECT_EQ(Members(zip), QStringList{"package.xml"});
  QByteArray const xml = Member(zip, "package.xml");
  EXPECT_EQ(Attributes(xml, "FileItem"),
            (QMap<QString, QString>{{"ZipName", files[0].chopped(4)}, {"FileType", "127"}}));
  EXPECT_EQ(Attributes(xml, "DeviceItem"),
            (QMap<QString, QString>{
                {"Dev", "42"}, {"Id", "5"}, {"Version", QString::number(0x01020003)}, {"Var_Version", "9"}}));
}

TEST_F(LogExport, FailuresAreReportedAndLeaveNothingBehind)
{
  WriteLogFolders();
  EnvironmentValue const tmpdir("TMPDIR", tmp());
  // Lists everything left in the exporter's working folder, hidden entries included.
  auto leftovers = [this] {
    return QDir(tmp() + "/TRACES_EXPORT").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };

  {
    SCOPED_TRACE("destination folder missing");
    CLASS_TRACES_EXPORT exporter(logRoot());
    QString fileName;
    // The destination folder does not exist, so the final move fails after the package has been
    // built.
    EXPECT_FALSE(exporter.ExportLogs(m_root.path() + "/nowhere", "1.0.0", fileName));
    EXPECT_TRUE(fileName.endsWith(".kyc")); // known before the move that failed
    // The numeric form fails the same way.
    EXPECT_FALSE(exporter.ExportLogs(m_root.path() + "/nowhere", 1, 2, 3, 4));
    EXPECT_TRUE(leftovers().isEmpty());
  }
  {
    SCOPED_TRACE("zip fails");
    QTemporaryDir bin;
    // A script named zip, found first on PATH, writes an error message to stderr and exits with
    // 14, so both forms fail at the zipping step.
    ASSERT_TRUE(WriteFile(bin.path() + "/zip", "#!/bin/sh\necho 'zip error: disk full' >&2\nexit 14\n"));
    // Owner read and execute permissions are enough for the shell to run the script.
    QFile::setPermissions(bin.path() + "/zip", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EnvironmentValue const path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));
    TraceCapture traces;
    CLASS_TRACES_EXPORT exporter(logRoot());
    QString fileName;
    EXPECT_FALSE(exporter.ExportLogs(destination(), "1.0.0", fileName));
    // Unlike a failed move, a zip failure leaves fileName empty.
    EXPECT_TRUE(fileName.isEmpty());
    EXPECT_FALSE(exporter.ExportLogs(destination(), 1, 2, 3, 4));
    // The zip tool's stderr text must reach the error traces.
    EXPECT_TRUE(traces.errors().join("\n").contains("zip error: disk full"));
    EXPECT_TRUE(QDir(destination()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
  }
  {
    SCOPED_TRACE("encryption fails");
    CLASS_TRACES_EXPORT exporter(logRoot());
    ArchiveKey broken;
    broken.key.chop(1);
    // The default key with its last byte dropped is set so that the package cannot be encrypted.
    exporter.SetArchiveKey(broken);
    QString fileName;
    EXPECT_FALSE(exporter.ExportLogs(destination(), "1.0.0", fileName));
    EXPECT_TRUE(QDir(destination()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
  }
}

// A folder of Logs that is a link leads out of the log folder: it is left out, as linked
// files are, and nothing of what it leads to is packed.
TEST_F(LogExport, LinkedFoldersAreLeftOut)
{
  WriteLogFolders();
  ASSERT_TRUE(WriteFile(m_root.path() + "/elsewhere/secret.log", "not a log of ours\n"));
  // Logs/linked is a symlink to a folder outside Logs that holds secret.log.
  ASSERT_TRUE(QFile::link(m_root.path() + "/elsewhere", logRoot() + "/linked"));
  EnvironmentValue const tmpdir("TMPDIR", tmp());
  CLASS_TRACES_EXPORT exporter(logRoot());
  QString fileName;
  ASSERT_TRUE(exporter.ExportLogs(destination(), "1.0.0", fileName));
  QString const zip = Decrypt(destination() + "/" + fileName);
  ASSERT_FALSE(zip.isEmpty());
  QStringList const members = Members(zip);
  // The real folders are still packed, so the check below is not passed by an empty package.
  EXPECT_TRUE(members.contains("VADadedozir_Logs/another/")) << members.join(", ").toStdString();
  for (QString const& member : members)
    EXPECT_FALSE(member.contains("linked") || member.contains("secret")) << member.toStdString();
}

// A download that fails keeps the earlier packages: they go only once the new one stands.
TEST_F(LogExport, FailedDownloadKeepsTheEarlierPackages)
{
  WriteLogFolders();
  ASSERT_TRUE(WriteFile(destination() + "/earlier.kyc", "earlier package"));
  EnvironmentValue const tmpdir("TMPDIR", tmp());
  QTemporaryDir bin;
  // The zip script fails at once without printing anything.
  ASSERT_TRUE(WriteFile(bin.path() + "/zip", "#!/bin/sh\nexit 14\n"));
  QFile::setPermissions(bin.path() + "/zip", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EnvironmentValue const path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));
  // Sets up the global TracesExportObj that TRACES_ExportLogs uses; the test deletes and clears it
  // itself so later tests find it unset.
  TRACES_InitExport(logRoot(), nullptr);
  QString fileName;
  EXPECT_FALSE(TRACES_ExportLogs(destination(), "1.0.0", fileName));
  delete TracesExportObj;
  TracesExportObj = nullptr;
  // Hidden files are listed too, so a leftover dot-file would show up here.
  EXPECT_EQ(QDir(destination()).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.kyc"});
  QFile earlier(destination() + "/earlier.kyc");
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "earlier package");
}

// The download folder on a partition too small for the new package (a small tmpfs, given
// by run_on_small_tmpfs.sh; the work folder lies on another file system): the answer is
// false, no part of the new package stays, under its name or any other, and the earlier
// package is kept whole.
TEST_F(LogExport, FullPartitionKeepsTheEarlierPackageAndLeavesNoPartOfTheNew)
{
  // Set only when the test runs on the small partition; without it the test is skipped.
  QString const partition = qEnvironmentVariable("VDD_SMALL_PARTITION");
  if (partition.isEmpty())
    GTEST_SKIP() << "needs a small partition (run through run_on_small_tmpfs.sh)";
  QString const downloads = partition + "/downloads";
  ASSERT_TRUE(QDir().mkpath(downloads));
  // 100 KiB of a repeated byte, compared whole afterwards.
  QByteArray const earlier(100 * 1024, 'e');
  ASSERT_TRUE(WriteFile(downloads + "/earlier.kyc", earlier));
  // Logs that do not compress, larger than the whole partition.
  QFile random("/dev/urandom");
  ASSERT_TRUE(random.open(QIODevice::ReadOnly));
  ASSERT_TRUE(WriteFile(logRoot() + "/Varudududu/00000001_INFO_2026-01-02_10-00-00.log", random.read(1024 * 1024)));
  EnvironmentValue const tmpdir("TMPDIR", tmp());
  // Equality with the free space measured after the export shows that nothing the export wrote
  // still takes space there, even a file absent from the listing.
  qint64 const free = QStorageInfo(partition).bytesAvailable();

  TRACES_InitExport(logRoot(), nullptr);
  QString fileName;
  EXPECT_FALSE(TRACES_ExportLogs(downloads, "1.0.0", fileName));
  delete TracesExportObj;
  TracesExportObj = nullptr;
  EXPECT_EQ(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"earlier.kyc"});
  QFile kept(downloads + "/earlier.kyc");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), earlier);
  QStorageInfo storage(partition);
  storage.refresh();
  EXPECT_EQ(storage.bytesAvailable(), free);

  // The plain package the same way.
  CLASS_TRACES_EXPORT exporter(logRoot());
  // The plain form must fail on the full partition in the same way and leave only the earlier
  // package.
  EXPECT_FALSE(exporter.ExportLogs(downloads, 1, 2, 3, 4));
  EXPECT_EQ(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"earlier.kyc"});
}

TEST_F(LogExport, DownloadReplacesEarlierPackagesOnly)
{
  ASSERT_TRUE(WriteFile(destination() + "/old.kyc", "x"));
  ASSERT_TRUE(WriteFile(destination() + "/OLDER.KYC", "x"));
  // Two .kyc files in different cases, plus a .zip that must survive.
  ASSERT_TRUE(WriteFile(destination() + "/keep.zip", "x"));

  TRACES_InitExport(logRoot(), nullptr);
  QString fileName;
  // Success removes old.kyc and OLDER.KYC, so the .kyc suffix is matched regardless of case, while
  // keep.zip stays.
  EXPECT_TRUE(TRACES_ExportLogs(destination(), "1.0.0", fileName));
  QStringList expected = {"keep.zip", fileName};
  expected.sort();
  // Both sides are sorted by name so that only the set of files is compared.
  EXPECT_EQ(QDir(destination()).entryList(QDir::Files, QDir::Name), expected);
  delete TracesExportObj;
  TracesExportObj = nullptr;

  TraceCapture traces;
  // With the global object deleted and cleared, the call fails and reports an error instead of
  // using it.
  EXPECT_FALSE(TRACES_ExportLogs(destination(), "1.0.0", fileName));
  EXPECT_TRUE(traces.hasError("The log export is not set up"));
}

TEST(EncodeUpdaterVersion, PacksThreePartsAndFlagsBetas)
{
  struct Case {
    char const* text;
    unsigned int expected;
    bool traced;
  };
  // Empty parts between dots are skipped, so "1..2.3" and ".1.2.3." still give three parts; a
  // trailing b or B sets bit 31; a part that is not a number counts as 0 without a trace ("1.2.b3"
  // gives patch 0); any count of parts other than three gives 0 and traces an error.
  Case const cases[] = {
      {"1.2.3", 0x01020003u, false},
      {"1.2.3b", 0x81020003u, false},
      {"1.2.3B", 0x81020003u, false},
      {"1.2.b3", 0x01020000u, false},
      {"1..2.3", 0x01020003u, false},
      {".1.2.3.", 0x01020003u, false},
      {"1.300.3", (1u << 24) | (300u << 16) | 3u, false}, // no range check: runs into the next field
      {"XX.XX.XX", 0, false},
      {"1.2", 0, true},
      {"1.2.3.4", 0, true},
      {"", 0, true},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.text);
    TraceCapture traces;
    EXPECT_EQ(EncodeUpdaterVersion(row.text), row.expected);
    // Compared in both directions, so rows with traced false also check that no error is traced.
    EXPECT_EQ(traces.hasError(QString("Wrong updater version format ") + row.text), row.traced);
  }
}

} // namespace
