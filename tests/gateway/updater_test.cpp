// The update-package manager against packages made with tar and openssl: every state of a
// request, the refusal of members that leave the work folder, and the updater program run.

#include "gateway/update_package_builder.h"
#include "gateway/updater.h"
#include "support/environment_value.h"
#include "support/tar_writer.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

TEST_F(Updater, EveryFailingStepEndsInItsState)
{
  struct Case {
    char const* name;
    std::function<void(Updater&)> prepare;
    int state;
    QString trace;
    bool packageStays;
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
       "Updater directory ( " + updaterDir() + ") doesn't exist.", false},
      {"no package",
       [](Updater& t) {
         // None of these counts as a package.
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/.hidden.kyu", "x"));
         QDir().mkpath(t.updaterDir() + "/folder.kyu");
         ASSERT_TRUE(WriteFile(t.m_root.path() + "/elsewhere.kyu", "x"));
         QFile::link(t.m_root.path() + "/elsewhere.kyu", t.updaterDir() + "/link.kyu");
       },
       3, "More than one update file in: " + updaterDir() + ".", true},
      {"two packages",
       [](Updater& t) {
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/a.kyu", "x"));
         ASSERT_TRUE(WriteFile(t.updaterDir() + "/b.KYU", "x"));
       },
       3, "More than one update file in: " + updaterDir() + ".", true},
      {"does not decrypt", [](Updater& t) { WriteFile(t.updaterDir() + "/a.kyu", "not encrypted at all"); }, 6,
       "' during the uncryption.", true},
      {"not a tar archive",
       [](Updater& t) {
         ASSERT_TRUE(WriteFile(t.m_root.path() + "/plain", "just text"));
         ASSERT_TRUE(UpdatePackageBuilder::Encrypt(t.m_root.path() + "/plain", t.updaterDir() + "/a.kyu"));
       },
       6, "' during the uncrompress.", false},
      {"archive cannot be removed", package([](UpdatePackageBuilder& b) {
         StandardContent(b);
         b.AddFolder("a.kyu.tar.gz"); // unpacked over the archive's own name
       }),
       4, "Can not remove the file: " + workDir + "/a.kyu.tar.gz", false},
      {"no version.ini", package([](UpdatePackageBuilder& b) { b.AddProgram(0); }), 9,
       "Version file doesn't exist in the updater package!", false},
      {"no updater program", package([](UpdatePackageBuilder& b) { b.AddFile("version.ini", "version=3.1.0\n"); }), 14,
       "", false},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QDir(updaterDir()).removeRecursively();
    QDir().mkpath(updaterDir());
    row.prepare(*this);
    QStringList const packagesBefore = QDir(updaterDir()).entryList(QDir::Files);
    TraceCapture traces;
    QString version;
    EXPECT_EQ(Request(&version), row.state);
    if (!row.trace.isEmpty()) {
      EXPECT_TRUE(traces.hasError(row.trace)) << traces.errors().join("\n").toStdString();
    }
    EXPECT_EQ(QDir(updaterDir()).entryList(QDir::Files), row.packageStays ? packagesBefore : QStringList());
    // Only a package found whole gives a version; nothing else may be run afterwards.
    EXPECT_EQ(version, row.state == 14 ? "3.1.0" : "untouched");
    QFile::remove(work() + "/ran.txt");
    updater.UpdaterApplyRequest();
    EXPECT_EQ(updater.GetCurrentUpdaterState(), 14);
    EXPECT_FALSE(QFileInfo::exists(work() + "/ran.txt"));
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

TEST_F(Updater, FailingOrHangingUpdaterProgramEndsInThirteen)
{
  struct Case {
    char const* name;
    QByteArray program;
  };
  Case const cases[] = {
      {"exit code 1", "#!/bin/sh\nexit 1\n"},
      {"never ends", "#!/bin/sh\nexec sleep 30\n"},
      {"cannot be started", "not a program\n"},
  };
  UpdaterSettings settings;
  settings.updaterTimeoutMs = 500;
  updater.SetSettings(settings);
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
      {"link to nothing", [](UpdatePackageBuilder& b) { b.AddLink("dangling", "missing/file"); }},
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
    UpdatePackageBuilder builder;
    StandardContent(builder);
    row.shape(builder);
    ASSERT_TRUE(builder.WritePackage(updaterDir() + "/a.kyu"));
    TraceCapture traces;
    EXPECT_EQ(Request(), 6);
    QString const errors = traces.errors().join("\n");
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
       "exceed 50000 members or 1073741824 bytes"},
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
  EXPECT_TRUE(traces.errors().join("\n").contains("100001 members")) << traces.errors().join("\n").toStdString();
  EXPECT_TRUE(workEntries().isEmpty());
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
  ASSERT_TRUE(WriteFile(work() + "/.hidden", "left by an earlier package"));

  EXPECT_TRUE(updater.ClearDir(work()));
  EXPECT_TRUE(workEntries().isEmpty()) << workEntries().join(", ").toStdString();
  EXPECT_TRUE(QFileInfo(work()).isDir());
  EXPECT_EQ(ReadFile(outside + "/folder/file"), "keep");
  EXPECT_EQ(ReadFile(outside + "/file"), "keep");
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
