// The update-package manager against packages made with tar and openssl: every state of a
// request, the refusal of members that leave the work folder, and the updater program run.

#include "gateway/update_package_builder.h"
#include "gateway/updater.h"
#include "support/environment_value.h"
#include "support/peak_memory.h"
#include "support/tar_writer.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class Updater : public ::testing::Test
{
public: // the case tables below shape the fixture through a reference
  void SetUp() override
  {
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir().mkpath(updaterDir()));
    ASSERT_TRUE(QDir().mkpath(work()));
    updater.SetPartitionPath(partition());
  }

  QString partition() const { return m_root.path() + "/partition"; }
  QString updaterDir() const { return partition() + "/html/updater"; }
  QString work() const { return partition() + "/Updater_Work"; }
  QStringList workEntries() const
  {
    return QDir(work()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  // A package with version.ini and a program ending with that exit code.
  static void StandardContent(UpdatePackageBuilder& builder, int exitCode = 0)
  {
    builder.AddFile("version.ini", "version=3.1.0\n");
    builder.AddProgram(exitCode);
  }

  int Request(QString* version = nullptr)
  {
    QString received = "untouched";
    updater.UpdaterNewRequest(received);
    if (version)
      *version = received;
    return updater.GetCurrentUpdaterState();
  }
  // A request for a package of the standard content shaped further; the state, with the
  // error traces of the request in `errors`.
  int RequestPackage(std::function<void(UpdatePackageBuilder&)> const& shape, QString& errors)
  {
    UpdatePackageBuilder builder;
    StandardContent(builder);
    shape(builder);
    EXPECT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
    TraceCapture traces;
    int const state = Request();
    errors = traces.errors().join("\n");
    return state;
  }

  QTemporaryDir m_root;
  CLASS_UPDATER updater;
};

TEST_F(Updater, ReadyPackageIsUnpackedAndItsProgramRunFromTheWorkFolder)
{
  EXPECT_EQ(updater.GetCurrentUpdaterState(), 0);
  UpdatePackageBuilder builder;
  StandardContent(builder);
  builder.AddFolder("payload");
  builder.AddFile("payload/data.bin", "data");
  builder.AddLink("current", "payload/data.bin"); // a link inside the folder is kept
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/Update.KYU"));

  QString version;
  ASSERT_EQ(Request(&version), 2);
  EXPECT_EQ(version, "3.1.0");
  EXPECT_EQ(updater.GetKyUpdaterFilePath(), work() + "/Update.KYU.tar.gz");
  EXPECT_TRUE(QDir(updaterDir()).isEmpty());
  EXPECT_EQ(workEntries(), QStringList({"Varudududu_Updater", "current", "payload", "version.ini"}));
  EXPECT_EQ(ReadFile(work() + "/current"), "data");

  // Applied twice in a row: run twice, each time with "--update true", in the work folder.
  for (int run = 0; run < 2; ++run) {
    QFile::remove(work() + "/ran.txt");
    updater.UpdaterApplyRequest();
    EXPECT_EQ(updater.GetCurrentUpdaterState(), 15);
    EXPECT_EQ(ReadFile(work() + "/ran.txt"), "--update true\n");
  }

  // The version is read again from the folder of the (removed) archive.
  QString again;
  updater.GetUpdaterPackageVersion(updater.GetKyUpdaterFilePath(), again);
  EXPECT_EQ(again, "3.1.0");
}

TEST_F(Updater, ApplyWithoutRequestRunsTheProgramLeftInTheWorkFolder)
{
  ASSERT_TRUE(WriteFile(work() + "/Varudududu_Updater", "#!/bin/sh\necho \"$@\" > ran.txt\nexit 0\n"));
  QFile::setPermissions(work() + "/Varudududu_Updater", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  ASSERT_EQ(updater.GetCurrentUpdaterState(), 0);
  updater.UpdaterApplyRequest();
  EXPECT_EQ(updater.GetCurrentUpdaterState(), 15);
  EXPECT_EQ(ReadFile(work() + "/ran.txt"), "--update true\n");

  ASSERT_TRUE(QFile::remove(work() + "/Varudududu_Updater"));
  TraceCapture traces;
  updater.UpdaterApplyRequest();
  EXPECT_EQ(updater.GetCurrentUpdaterState(), 14);
  EXPECT_TRUE(
      traces.hasError("Updater program doesn't exist in the updater package ( " + work() + "/Varudududu_Updater!"));
}

TEST_F(Updater, EveryFailingStepEndsInItsState)
{
  struct Case {
    char const* name;
    std::function<void(Updater&)> prepare;
    int state;
    QString trace;
    bool packageStays;
    bool programStays; // an apply afterwards runs the program left in the work folder
  };
  auto package = [](std::function<void(UpdatePackageBuilder&)> const& shape) {
    return [shape](Updater& test) {
      UpdatePackageBuilder builder;
      shape(builder);
      ASSERT_TRUE(builder.WritePackage(test.updaterDir() + "/a.kyu"));
    };
  };
  QString const workDir = work();
  std::vector<Case> const cases = {
      {"no updater folder", [](Updater& t) { QDir(t.updaterDir()).removeRecursively(); }, 5,
       "Updater directory ( " + updaterDir() + ") doesn't exist.", false, true},
      {"no package",
       [](Updater& t) {
         // None of these counts as a package.
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/.hidden.kyu", "x"));
         QDir().mkpath(t.updaterDir() + "/folder.kyu");
         ASSERT_TRUE(WriteFile(t.m_root.path() + "/elsewhere.kyu", "x"));
         QFile::link(t.m_root.path() + "/elsewhere.kyu", t.updaterDir() + "/link.kyu");
       },
       3, "More than one update file in: " + updaterDir() + ".", true, true},
      {"two packages",
       [](Updater& t) {
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/a.kyu", "x"));
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/b.KYU", "x"));
       },
       3, "More than one update file in: " + updaterDir() + ".", true, true},
      {"does not decrypt", [](Updater& t) { WriteFile(t.updaterDir() + "/a.kyu", "not encrypted at all"); }, 6,
       "' during the uncryption.", true, false},
      {"not a tar archive",
       [](Updater& t) {
         ASSERT_TRUE(WriteFile(t.m_root.path() + "/plain", "just text"));
         ASSERT_TRUE(UpdatePackageBuilder::Encrypt(t.m_root.path() + "/plain", t.updaterDir() + "/a.kyu"));
       },
       6, "' during the uncrompress.", false, false},
      {"archive cannot be removed", package([](UpdatePackageBuilder& b) {
         StandardContent(b);
         b.AddFolder("a.kyu.tar.gz"); // unpacked over the archive's own name
       }),
       4, "Can not remove the file: " + workDir + "/a.kyu.tar.gz", false, true},
      {"no version.ini", package([](UpdatePackageBuilder& b) { b.AddProgram(0); }), 9,
       "Version file doesn't exist in the updater package!", false, true},
      {"no updater program", package([](UpdatePackageBuilder& b) { b.AddFile("version.ini", "version=3.1.0\n"); }), 14,
       "", false, false},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QDir(updaterDir()).removeRecursively();
    QDir().mkpath(updaterDir());
    // A program left by an earlier run: only a request that empties the work folder removes it.
    QDir(work()).removeRecursively();
    QDir().mkpath(work());
    ASSERT_TRUE(WriteFile(work() + "/Varudududu_Updater", "#!/bin/sh\necho \"$@\" > ran.txt\n"));
    QFile::setPermissions(work() + "/Varudududu_Updater", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    row.prepare(*this);
    QStringList const packagesBefore = QDir(updaterDir()).entryList(QDir::Files);
    TraceCapture traces;
    QString version;
    EXPECT_EQ(Request(&version), row.state);
    if (!row.trace.isEmpty()) {
      EXPECT_TRUE(traces.hasError(row.trace)) << traces.errors().join("\n").toStdString();
    }
    EXPECT_EQ(QDir(updaterDir()).entryList(QDir::Files), row.packageStays ? packagesBefore : QStringList());
    EXPECT_EQ(version, row.state == 14 ? "3.1.0" : "untouched");
    // The apply runs whatever program stands in the work folder, whatever the state.
    QFile::remove(work() + "/ran.txt");
    updater.UpdaterApplyRequest();
    EXPECT_EQ(updater.GetCurrentUpdaterState(), row.programStays ? 15 : 14);
    EXPECT_EQ(ReadFile(work() + "/ran.txt"), row.programStays ? "--update true\n" : "");
  }
}

TEST_F(Updater, SyncFailureEndsInSeven)
{
  UpdatePackageBuilder builder;
  StandardContent(builder);
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
  QTemporaryDir bin;
  ASSERT_TRUE(WriteFile(bin.path() + "/sync", "#!/bin/sh\necho cannot sync\nexit 1\n"));
  QFile::setPermissions(bin.path() + "/sync", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  TraceCapture traces;
  int state = 0;
  {
    EnvironmentValue const path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));
    state = Request();
  }
  EXPECT_EQ(state, 7);
  EXPECT_TRUE(traces.hasError("Error code: '1 - Error message: 'cannot sync\n' during the synchronization."))
      << traces.errors().join("\n").toStdString();
  EXPECT_EQ(QDir(updaterDir()).entryList(QDir::Files), QStringList{"a.kyu"}); // decrypted, not yet removed
}

TEST_F(Updater, FailingUpdaterProgramEndsInThirteen)
{
  struct Case {
    char const* name;
    QByteArray program;
  };
  Case const cases[] = {
      {"exit code 1", "#!/bin/sh\nexit 1\n"},
      {"killed", "#!/bin/sh\nkill -9 $$\n"},
      {"cannot be started", "not a program\n"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    UpdatePackageBuilder builder;
    builder.AddFile("version.ini", "version=3.1.0\n");
    builder.AddFile("Varudududu_Updater", row.program, std::string(row.name) != "cannot be started");
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
    ASSERT_EQ(Request(), 2);
    TraceCapture traces;
    updater.UpdaterApplyRequest();
    EXPECT_EQ(updater.GetCurrentUpdaterState(), 13);
    EXPECT_TRUE(traces.hasError("Updater program cannot be launched at path '" + work() +
                                "/Varudududu_Updater --update true'!"));
  }
}

TEST_F(Updater, MembersThatLeaveTheWorkFolderAreRefused)
{
  QString const outside = m_root.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(WriteFile(outside + "/precious", "keep me"));
  struct Case {
    char const* name;
    std::function<void(UpdatePackageBuilder&)> shape;
    bool refusedByUs = true; // otherwise tar itself refuses to write through the link
  };
  Case const cases[] = {
      {"parent name",
       [](UpdatePackageBuilder& b) {
         b.AddFile("escape", "x");
         b.Rename("escape", "../escape");
       }},
      {"parent inside a name",
       [](UpdatePackageBuilder& b) {
         b.AddFile("escape", "x");
         b.Rename("escape", "sub/../../escape");
       }},
      {"absolute name",
       [&](UpdatePackageBuilder& b) {
         b.AddFile("escape", "x");
         b.Rename("escape", outside + "/escape");
       }},
      {"link to an outside folder", [&](UpdatePackageBuilder& b) { b.AddLink("out", outside); }},
      {"relative link climbing out", [](UpdatePackageBuilder& b) { b.AddLink("out", "../../outside/precious"); }},
      {"link to nothing outside", [](UpdatePackageBuilder& b) { b.AddLink("dangling", "../../nowhere"); }},
      {"absolute link to nothing outside", [&](UpdatePackageBuilder& b) { b.AddLink("dangling", outside + "/new"); }},
      // Where ".." after a folder not made yet leads depends on what is made there later.
      {"climbing from a missing folder",
       [](UpdatePackageBuilder& b) { b.AddLink("dangling", "missing/../../../outside/precious"); }},
      {"link that leads to itself", [](UpdatePackageBuilder& b) { b.AddLink("loop", "loop"); }},
      {"hidden link out", [&](UpdatePackageBuilder& b) { b.AddLink(".out", outside); }},
      {"link then a file through it",
       [&](UpdatePackageBuilder& b) {
         b.AddLink("out", outside);
         b.AddFile("through", "overwritten");
         b.Rename("through", "out/precious");
       },
       false},
      {"hard link to an outside file",
       [&](UpdatePackageBuilder& b) {
         b.AddFile("payload", "x");
         b.AddHardLink("link", "payload");
         b.RetargetHardLinks("payload", outside + "/precious");
       },
       false},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QString errors;
    EXPECT_EQ(RequestPackage(row.shape, errors), 6);
    EXPECT_TRUE(errors.contains(row.refusedByUs ? "The update package is refused" : "' during the uncrompress."))
        << errors.toStdString();
    EXPECT_TRUE(workEntries().isEmpty()) << workEntries().join(", ").toStdString();
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"precious"});
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
    EXPECT_FALSE(QFileInfo::exists(m_root.path() + "/escape"));
    EXPECT_FALSE(QFileInfo::exists(partition() + "/escape"));
    updater.UpdaterApplyRequest();
    EXPECT_EQ(updater.GetCurrentUpdaterState(), 14);
  }
}

// Names as tar takes them: any byte but NUL (which no tar name can hold), control
// characters included.
TEST_F(Updater, MemberNamesWithControlCharactersAreUnpacked)
{
  QStringList const names = {"tab\tname", "line\nend", "bell\x01", "escape\x1b[0m", "delete\x7f", "folder\r/inner"};
  UpdatePackageBuilder builder;
  StandardContent(builder);
  for (QString const& name : names)
    builder.AddFile(name, name.toUtf8());
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
  TraceCapture traces;
  ASSERT_EQ(Request(), 2) << traces.errors().join("\n").toStdString();
  for (QString const& name : names)
    EXPECT_EQ(ReadFile(work() + "/" + name), name.toUtf8());
}

// An earlier updater program may keep hidden entries in the work folder, a link leading out
// of it among them. A refused package removes what it made and nothing else, whenever it is
// refused; a good package is judged by its own members, not by what stood there.
TEST_F(Updater, HiddenEntriesOfAnEarlierUpdaterOutliveARefusedPackage)
{
  QString const outside = m_root.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(WriteFile(outside + "/precious", "keep me"));
  ASSERT_TRUE(WriteFile(work() + "/.kept", "kept by the updater program"));
  ASSERT_TRUE(WriteFile(work() + "/.state/step", "3"));
  ASSERT_TRUE(QFile::link(outside, work() + "/.cur"));
  QStringList const hidden = {".cur", ".kept", ".state"};
  auto expectHiddenEntriesWhole = [&] {
    EXPECT_EQ(ReadFile(work() + "/.kept"), "kept by the updater program");
    EXPECT_EQ(QDir(work() + "/.state").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"step"});
    EXPECT_EQ(ReadFile(work() + "/.state/step"), "3");
    EXPECT_EQ(QFileInfo(work() + "/.cur").symLinkTarget(), outside);
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"precious"});
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
  };
  struct Case {
    char const* name;
    std::function<void(UpdatePackageBuilder&)> shape;
    char const* trace;
  };
  Case const cases[] = {
      {"refused from its listing", [](UpdatePackageBuilder& b) { b.AddDevice("null"); },
       "is not a file, folder or link"},
      {"refused once unpacked",
       [&](UpdatePackageBuilder& b) {
         b.AddFile(".state/new", "x");
         b.AddFile("payload/data", "x");
         b.AddFile(".kept2", "x");
         b.AddLink("out", outside);
       },
       "is a link that leaves"},
      {"failing to unpack",
       [](UpdatePackageBuilder& b) {
         b.AddFile(".state/new", "x");
         b.AddFile("payload/inner", "x");
         b.AddFile("other", "file");
         b.Rename("other", "payload");
       },
       "' during the uncrompress."},
      // tar would follow the link that stands there.
      {"writing through the hidden link",
       [](UpdatePackageBuilder& b) {
         b.AddFile("through", "x");
         b.Rename("through", ".cur/precious");
       },
       "its member \".cur/precious\" leaves"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QString errors;
    EXPECT_EQ(RequestPackage(row.shape, errors), 6);
    EXPECT_TRUE(errors.contains(row.trace)) << errors.toStdString();
    EXPECT_EQ(workEntries(), hidden) << workEntries().join(", ").toStdString();
    expectHiddenEntriesWhole();
  }

  QString errors;
  EXPECT_EQ(RequestPackage([](UpdatePackageBuilder& b) { b.AddFile("payload/data", "data"); }, errors), 2)
      << errors.toStdString();
  EXPECT_EQ(workEntries(), hidden + QStringList({"Varudududu_Updater", "payload", "version.ini"}))
      << workEntries().join(", ").toStdString();
  expectHiddenEntriesWhole();
}

// Packages that are no tree of files: devices, a name that is a folder and a file, and
// packages beyond the bounds (refused from the listing, before anything is unpacked).
TEST_F(Updater, DevicesClashesAndBombsAreRefused)
{
  QString const outside = m_root.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(WriteFile(outside + "/precious", "keep me"));
  struct Case {
    char const* name;
    std::function<void(UpdatePackageBuilder&)> shape;
    char const* trace;
  };
  Case const cases[] = {
      {"device file", [](UpdatePackageBuilder& b) { b.AddDevice("null"); }, "is not a file, folder or link"},
      {"folder in one place, file in another",
       [](UpdatePackageBuilder& b) {
         b.AddFile("payload/inner", "x");
         b.AddFile("other", "file");
         b.Rename("other", "payload");
       },
       "' during the uncrompress."},
      {"1.1 GiB sparse file", [](UpdatePackageBuilder& b) { b.AddSparseFile("big", qint64(1100) << 20); },
       "members of more than 1073741824 bytes"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    UpdatePackageBuilder builder;
    StandardContent(builder);
    row.shape(builder);
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
    ASSERT_LT(QFileInfo(updaterDir() + "/a.kyu").size(), 100000);
    TraceCapture traces;
    EXPECT_EQ(Request(), 6);
    QString const errors = traces.errors().join("\n");
    EXPECT_TRUE(errors.contains(row.trace)) << errors.toStdString();
    EXPECT_TRUE(workEntries().isEmpty()) << workEntries().join(", ").toStdString();
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"precious"});
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
  }

  // A hundred thousand empty files.
  TarWriter many;
  many.Add("version.ini", '0', "version=3.1.0\n");
  for (int i = 0; i < 100000; ++i)
    many.Add("f" + QByteArray::number(i), '0');
  QByteArray package;
  ASSERT_TRUE(AesCipher::EncryptBuffer(many.Gzipped(), ArchiveKey().key, ArchiveKey().iv, package));
  ASSERT_TRUE(WriteFile(updaterDir() + "/many.kyu", package));
  TraceCapture traces;
  EXPECT_EQ(Request(), 6);
  EXPECT_TRUE(traces.errors().join("\n").contains("more than 50000 members"))
      << traces.errors().join("\n").toStdString();
  EXPECT_TRUE(workEntries().isEmpty());
}

// Bombs as update packages: each is stopped at the bound it passes, in a moment and without
// the listing held in memory (the names of the last take 80 MB together).
TEST_F(Updater, PackageBombsAreStoppedAtTheirBoundsAtOnce)
{
  TarWriter start;
  start.Add("version.ini", '0', "version=3.1.0\n");
  QByteArray const end(1024, '\0');
  TarWriter emptyFiles;
  for (int i = 0; i < 10000; ++i)
    emptyFiles.Add("f", '0');
  TarWriter longNames;
  for (int i = 0; i < 1000; ++i)
    longNames.AddLong(QByteArray(4000 - 6, 'n') + QByteArray::number(100000 + i), '0');
  struct Row {
    char const* name;
    QByteArray packed;
    TarListing::Bounds bounds;
    char const* trace;
  };
  Row const rows[] = {
      {"8 GiB of zeros",
       TarWriter::GzipRepeated(start.Bytes() + TarWriter::Header("zeros", '0', qint64(8191) << 20),
                               QByteArray(1 << 20, '\0'), 8191, end),
       TarListing::Bounds{1000, 1 << 20, 1 << 16}, "once decompressed"},
      {"2,000,000 empty files", TarWriter::GzipRepeated(start.Bytes(), emptyFiles.Bytes(), 200, end),
       TarListing::Bounds{1000, 1 << 20, 1 << 16}, "once decompressed"},
      {"20,000 names of 4,000 bytes", TarWriter::GzipRepeated(start.Bytes(), longNames.Bytes(), 20, end),
       TarListing::Bounds{TarListing::kMaximumMembers, TarListing::kMaximumUnpackedBytes, 1 << 20},
       "member names of more than 1048576 bytes"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.packed.isEmpty());
    QByteArray package;
    ASSERT_TRUE(AesCipher::EncryptBuffer(row.packed, ArchiveKey().key, ArchiveKey().iv, package));
    ASSERT_TRUE(WriteFile(updaterDir() + "/bomb.kyu", package));
    UpdaterSettings settings;
    settings.listingBounds = row.bounds;
    updater.SetSettings(settings);

    TraceCapture traces;
    qint64 const peakBefore = PeakMemoryKb();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(Request(), 6);
    EXPECT_LT(elapsed.elapsed(), 20000);
    EXPECT_LT(PeakMemoryKb() - peakBefore, 64 * 1024);
    EXPECT_TRUE(traces.errors().join("\n").contains(row.trace)) << traces.errors().join("\n").toStdString();
    EXPECT_TRUE(workEntries().isEmpty());
  }
}

// The partition itself too small (an 8 MiB tmpfs given by run_on_small_tmpfs.sh): for the
// decompressed package, or for the members once that is written. The unpacking fails with
// its reason, and nothing of the package stays on the partition.
TEST_F(Updater, PartitionWithoutRoomFailsTheUnpacking)
{
  QString const small = qEnvironmentVariable("VDD_SMALL_PARTITION");
  if (small.isEmpty())
    GTEST_SKIP() << "needs a small partition (run through run_on_small_tmpfs.sh)";
  ASSERT_TRUE(QDir().mkpath(small + "/html/updater") && QDir().mkpath(small + "/Updater_Work"));
  updater.SetPartitionPath(small);
  qint64 const free = QStorageInfo(small).bytesAvailable();
  struct Row {
    char const* name;
    int payloadBytes;
    char const* trace;
  };
  Row const rows[] = {
      {"decompressed package", 12 << 20, "cannot write"},
      {"members", 5 << 20, "do not fit in"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    UpdatePackageBuilder builder;
    StandardContent(builder);
    builder.AddFile("payload", QByteArray(row.payloadBytes, '\0'));
    ASSERT_TRUE(builder.WritePackage(small + "/html/updater/a.kyu"));
    TraceCapture traces;
    EXPECT_EQ(Request(), 6);
    QString const errors = traces.errors().join("\n");
    EXPECT_TRUE(errors.contains(row.trace)) << errors.toStdString();
    QStringList const left = QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({"Updater_Work", "html"})) << left.join(", ").toStdString();
    EXPECT_TRUE(QDir(small + "/Updater_Work").isEmpty());
    QStorageInfo storage(small);
    storage.refresh();
    EXPECT_GE(storage.bytesAvailable(), free);
  }
}

TEST_F(Updater, EmptyingTheWorkFolderRemovesLinksNotTheirTargets)
{
  QString const outside = m_root.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
  ASSERT_TRUE(WriteFile(outside + "/folder/file", "keep"));
  ASSERT_TRUE(WriteFile(outside + "/file", "keep"));
  ASSERT_TRUE(QFile::link(outside + "/folder", work() + "/folder-link"));
  ASSERT_TRUE(QFile::link(outside + "/file", work() + "/file-link"));
  ASSERT_TRUE(QFile::link(outside + "/none", work() + "/broken-link"));
  ASSERT_TRUE(QDir().mkpath(work() + "/sub"));
  ASSERT_TRUE(QFile::link(outside + "/folder", work() + "/sub/inner-link"));
  // Hidden entries are not listed, so they stay.
  ASSERT_TRUE(WriteFile(work() + "/.hidden", "kept by the updater program"));
  ASSERT_TRUE(QDir().mkpath(work() + "/.state"));
  ASSERT_TRUE(WriteFile(work() + "/.state/step", "3"));

  EXPECT_TRUE(updater.ClearDir(work()));
  EXPECT_EQ(workEntries(), QStringList({".hidden", ".state"}));
  EXPECT_EQ(ReadFile(work() + "/.state/step"), "3");
  EXPECT_TRUE(QFileInfo(work()).isDir());
  EXPECT_EQ(ReadFile(outside + "/folder/file"), "keep");
  EXPECT_EQ(ReadFile(outside + "/file"), "keep");
}

// Links that stay inside the work folder are the package's business, also when what they
// lead to is made only later (by the updater program).
TEST_F(Updater, LinksInsideTheWorkFolderAreKeptEvenBeforeTheirTargetExists)
{
  UpdatePackageBuilder builder;
  StandardContent(builder);
  builder.AddFolder("lib");
  builder.AddLink("later", "not/yet/there");
  builder.AddLink("lib/current", "../made/by/the/updater");
  builder.AddLink("absolute", work() + "/made/too");
  builder.AddLink("chain", "later");
  builder.AddLink("up-and-back", "lib/../later");
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
  TraceCapture traces;
  ASSERT_EQ(Request(), 2) << traces.errors().join("\n").toStdString();
  for (QString const link : {"later", "lib/current", "absolute", "chain", "up-and-back"})
    EXPECT_TRUE(QFileInfo(work() + "/" + link).isSymLink()) << link.toStdString();
  EXPECT_EQ(QFileInfo(work() + "/later").symLinkTarget(), work() + "/not/yet/there");
}

// Every step is waited for to its end, however long it takes: a slow unpacking, a slow
// "sync" and a slow updater program end as they would at full speed.
TEST_F(Updater, SlowStepsAreWaitedForToTheirEnd)
{
  QString const tar = QStandardPaths::findExecutable("tar");
  ASSERT_FALSE(tar.isEmpty());
  QTemporaryDir bin;
  ASSERT_TRUE(WriteFile(bin.path() + "/sync", "#!/bin/sh\nsleep 0.7\nexit 0\n"));
  ASSERT_TRUE(WriteFile(bin.path() + "/tar", "#!/bin/sh\nfor a; do case $a in -x*) sleep 0.7;; esac; done\nexec " +
                                                 tar.toUtf8() + " \"$@\"\n"));
  for (QString const name : {"sync", "tar"})
    QFile::setPermissions(bin.path() + "/" + name, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.0\n");
  builder.AddFile("Varudududu_Updater", "#!/bin/sh\nsleep 0.7\necho \"$@\" > ran.txt\n", true);
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));

  int state = 0;
  qint64 elapsed = 0;
  {
    EnvironmentValue const path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));
    QElapsedTimer timer;
    timer.start();
    state = Request();
    updater.UpdaterApplyRequest();
    elapsed = timer.elapsed();
  }
  EXPECT_EQ(state, 2);
  EXPECT_EQ(updater.GetCurrentUpdaterState(), 15);
  EXPECT_EQ(ReadFile(work() + "/ran.txt"), "--update true\n");
  EXPECT_GE(elapsed, 2800); // the stand-ins really ran: two syncs, the unpacking, the program
}

TEST_F(Updater, VersionWithoutKeyIsEmptyAndTheStandInUpdaterRecordsIt)
{
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "[section]\nversion=9.9.9\n");
  builder.AddFile("Varudududu_Updater", ReadFile(QStringLiteral(VDD_SOURCE_DIR) + "/demo/updater/Varudududu_Updater"),
                  true);
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
  QString version;
  ASSERT_EQ(Request(&version), 2);
  EXPECT_EQ(version, "");

  // The stand-in shipped for the demo, run as the real one would be.
  UpdatePackageBuilder demo;
  for (QString const name : {"version.ini", "Varudududu_Updater"})
    demo.AddFile(name, ReadFile(QStringLiteral(VDD_SOURCE_DIR) + "/demo/updater/" + name), name != "version.ini");
  ASSERT_TRUE(demo.WritePackage(updaterDir() + "/demo.kyu"));
  ASSERT_EQ(Request(&version), 2);
  EXPECT_EQ(version, "2.1.0");
  updater.UpdaterApplyRequest();
  EXPECT_EQ(updater.GetCurrentUpdaterState(), 15);
  EXPECT_EQ(ReadFile(work() + "/updater.log"), "update 2.1.0 applied\n");
}

// A version.ini beyond what an INI file of the program may hold is not read: its version is
// empty, as for a file without the key, and the request says why once.
TEST_F(Updater, AVersionFileBeyondTheBoundReadsAsNoVersionAndSaysWhy)
{
  for (qint64 const size : {FileBounds::kIniFile, FileBounds::kIniFile + 1}) {
    SCOPED_TRACE(size);
    QByteArray const key = "version=3.1.0\n";
    UpdatePackageBuilder builder;
    builder.AddFile("version.ini", key + QByteArray(size - key.size(), '\n'));
    builder.AddProgram(0);
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
    TraceCapture traces;
    QString version;
    ASSERT_EQ(Request(&version), 2);
    bool const read = size <= FileBounds::kIniFile;
    EXPECT_EQ(version, read ? "3.1.0" : "");
    QStringList const told =
        traces.errors().filter(QStringLiteral("The file %1/version.ini holds %2 bytes, more than %3: it is not read, "
                                              "and its key \"version\" reads as absent")
                                   .arg(work())
                                   .arg(size)
                                   .arg(FileBounds::kIniFile));
    EXPECT_EQ(told.size(), read ? 0 : 1) << traces.errors().join('\n').toStdString();
  }
}

TEST_F(Updater, MissingWorkFolderFailsTheDecryption)
{
  UpdatePackageBuilder builder;
  StandardContent(builder);
  ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
  QDir(work()).removeRecursively();
  EXPECT_EQ(Request(), 6);
  EXPECT_FALSE(QFileInfo::exists(work()));
  EXPECT_EQ(QDir(updaterDir()).entryList(QDir::Files), QStringList{"a.kyu"});
}

} // namespace
