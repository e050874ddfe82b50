// The sessions archive through the real program under faults: the disk fills while a
// download is made or an upload is unpacked, the system's temporary folder is smaller than
// an upload, and the program is killed while an upload is merged. Afterwards every stored
// session still lists, starts and holds its values, and no working folder of the program
// is left behind.

#include "program_under_test.h"

#include "gateway/update_package_builder.h"
#include "sessions/archive_tools.h"
#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tar_writer.h"
#include "support/tcp_test_client.h"
#include "support/wait.h"
#include "utils/aes_cipher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace
{

constexpr int kSavedVolume = 25; // VOL in the fixture session Stored
QString const kImported = "The import of sessions has been successfully completed.";
QString const kNoSpace = "There is not enough free space to import this archive. Import stopped.";

class ArchiveFaults : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(QDir().mkpath(uploads()) && QDir().mkpath(downloads()));
    // Run by run_on_small_tmpfs.sh: the program's temporary folder is that small tmpfs.
    if (qEnvironmentVariableIsSet("VDD_SMALL_PARTITION"))
      program.SetTemporaryFolder(qEnvironmentVariable("VDD_SMALL_PARTITION"));
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
  }
  void TearDown() override
  {
    program.Kill();
    for (QString const& mountPoint : mounts)
      Run("umount", {"-l", mountPoint});
  }

  QString uploads() const { return program.partition() + "/html/uploads"; }
  QString downloads() const { return program.partition() + "/html/downloads"; }
  QString sessions() const { return program.partition() + "/resources/Sessions"; }
  QString scratch() const { return program.partition() + "/../scratch"; }
  // Where the program works on an upload, beside the sessions folder.
  QString uploadWork() const { return program.partition() + "/resources/Sessions_Temp"; }

  static bool Run(QString const& tool, QStringList const& arguments)
  {
    QProcess process;
    process.start(tool, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }
  // A tmpfs of its own on that (empty) folder; false when this host cannot mount one.
  bool MountTmpfs(QString const& folder, QString const& options)
  {
    if (!Run("mount", {"-t", "tmpfs", "-o", options, "tmpfs", folder}))
      return false;
    mounts << folder;
    return true;
  }
  // Fills the file system of `folder` to the last byte.
  static void Fill(QString const& folder)
  {
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    QByteArray const block(512, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }

  QJsonObject ArchiveMessage(int timeoutMs)
  {
    EXPECT_TRUE(program.frontEnd().WaitForId("simu_sessions_archive", timeoutMs));
    for (int i = 0; i < program.frontEnd().Texts().size(); ++i)
      if (program.frontEnd().At(i).value("id").toString() == "simu_sessions_archive")
        return program.frontEnd().At(i);
    return QJsonObject();
  }
  QString Download()
  {
    program.frontEnd().Clear();
    program.frontEnd().Send(QByteArray(R"({"id":"simu_sessions","name":"","action":"download"})"));
    return ArchiveMessage(30000).value("archiveName").toString();
  }
  QString Upload(QString const& archive)
  {
    program.frontEnd().Clear();
    EXPECT_TRUE(QFile::copy(archive, uploads() + "/upload.kys"));
    return ArchiveMessage(30000).value("archiveName").toString();
  }

  // Sessions/archive.ini and the given files below Sessions, packed and encrypted by the
  // tools.
  QString MakeArchive(QString const& name, QMap<QString, QByteArray> const& files)
  {
    QString const folder = scratch() + "/" + name;
    QMap<QString, QByteArray> all = files;
    all.insert("archive.ini", "project=vadadedozir\nversion=02.05.00\n");
    for (auto it = all.begin(); it != all.end(); ++it) {
      QString const path = folder + "/Sessions/" + it.key();
      EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
    }
    QString const archive = scratch() + "/" + name + ".kys";
    EXPECT_TRUE(MakeArchiveWithTools(folder, archive));
    return archive;
  }

  QStringList SessionNames()
  {
    QStringList names;
    if (program.Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1) != QStringList{"simu_sessions"})
      return names;
    for (QJsonValue const& session : program.frontEnd().At(0).value("sessions").toArray())
      names << session.toObject().value("name").toString();
    return names;
  }
  // Entries below the program's private working folders: its temporary folder's, and the
  // uploads' working folder (the lock file that claims them is no leftover: it stays, empty,
  // from one run to the next).
  QStringList WorkLeftovers() const
  {
    QStringList found;
    QDir::Filters const all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QDirIterator entries(program.temporaryFolder(), all, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      QString const path = QDir(program.temporaryFolder()).relativeFilePath(entries.next());
      if (path != "Varudududu" && path != "TRACES_EXPORT" && path != "filler" && path != "Varudududu.lock")
        found << path;
    }
    QDirIterator uploadEntries(uploadWork(), all, QDirIterator::Subdirectories);
    while (uploadEntries.hasNext())
      found << "Sessions_Temp/" + QDir(uploadWork()).relativeFilePath(uploadEntries.next());
    return found;
  }
  // Bytes that no compression makes smaller.
  static QByteArray Noise(int size)
  {
    QByteArray noise(size, Qt::Uninitialized);
    QRandomGenerator generator(40);
    for (int i = 0; i < size; ++i)
      noise[i] = static_cast<char>(generator.bounded(256));
    return noise;
  }
  // The fixture's sessions list, and Stored starts with one of the expected volumes.
  void ExpectStoreWhole(QList<int> const& volumes = {kSavedVolume})
  {
    QStringList const names = SessionNames();
    for (char const* name : {"Broken", "Orphan", "Stored"})
      EXPECT_TRUE(names.contains(name)) << names.join(", ").toStdString();
    ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
    int const volume = ReadDemoVolume();
    EXPECT_TRUE(volumes.contains(volume)) << volume;
    EXPECT_TRUE(program.StopSession());
    EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().mid(0, 5).join(", ").toStdString();
  }

  QString updaterWork() const { return program.partition() + "/Updater_Work"; }

  // Asks the demo's VOL over KYP again and again until `done` holds; the longest wait for
  // an answer, in milliseconds.
  qint64 LongestKypSilence(std::function<bool()> const& done, int timeoutMs)
  {
    TcpTestClient kyp;
    if (!kyp.Connect(kFixedKypPort))
      return -1;
    QElapsedTimer total;
    total.start();
    qint64 longest = 0;
    while (!done() && total.elapsed() < timeoutMs) {
      QElapsedTimer one;
      one.start();
      bool const answered = !KypAsk(kyp, "VOL\n", "VOL", timeoutMs).isNull();
      longest = qMax(longest, one.elapsed());
      if (!answered)
        break;
    }
    return longest;
  }

  // The gzip tar of an attack, as a sessions archive or an update package: "zeros" (one
  // member of 8 GiB of zeros), "empty members" (2,000,000), "long names" (300,000 GNU long
  // names of 8,000 bytes), "names of 4,000 bytes" (50,000 of them).
  static QByteArray AttackArchive(QString const& attack, bool asPackage)
  {
    QByteArray const folder = asPackage ? "" : "Sessions/Bomb/";
    TarWriter start;
    if (asPackage) {
      start.Add("version.ini", '0', "version=3.1.0\n");
    } else {
      start.Add("Sessions/", '5');
      start.Add("Sessions/archive.ini", '0', "project=vadadedozir\nversion=02.05.00\n");
      start.Add("Sessions/Bomb/", '5');
    }
    QByteArray const end(1024, '\0');
    if (attack == "zeros")
      return TarWriter::GzipRepeated(start.Bytes() + TarWriter::Header(folder + "zeros", '0', qint64(8191) << 20),
                                     QByteArray(1 << 20, '\0'), 8191, end);
    TarWriter chunk;
    if (attack == "empty members") {
      for (int i = 0; i < 10000; ++i)
        chunk.Add(folder + "f", '0');
      return TarWriter::GzipRepeated(start.Bytes(), chunk.Bytes(), 200, end);
    }
    int const length = attack == "long names" ? 8000 : 4000;
    for (int i = 0; i < 1000; ++i)
      chunk.AddLong(folder + QByteArray(length - folder.size() - 6, 'n') + QByteArray::number(100000 + i), '0');
    return TarWriter::GzipRepeated(start.Bytes(), chunk.Bytes(), attack == "long names" ? 300 : 50, end);
  }

  ProgramUnderTest program;
  QStringList mounts;
};

// The archive finds no room: no name is answered, nothing half-written stays, and once
// there is room again the download works. A full temporary folder is no hindrance: the
// sessions are packed where they stand.
TEST_F(ArchiveFaults, DiskFullDuringADownload)
{
  for (QString const& full : {program.temporaryFolder(), downloads()}) {
    SCOPED_TRACE(full.toStdString());
    if (!MountTmpfs(full, "size=64k"))
      GTEST_SKIP() << "no tmpfs mount here";
    Fill(full);
    QString const made = Download();
    EXPECT_EQ(made.isEmpty(), full == downloads()) << made.toStdString();
    EXPECT_EQ(QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              full == downloads() ? QStringList{"filler"} : QStringList{made});
    EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().mid(0, 5).join(", ").toStdString();
    if (!made.isEmpty()) {
      EXPECT_TRUE(QFile::remove(downloads() + "/" + made));
    }

    ASSERT_TRUE(QFile::remove(full + "/filler"));
    QString const name = Download();
    EXPECT_TRUE(name.endsWith(".kys")) << name.toStdString();
    EXPECT_TRUE(QFile::remove(downloads() + "/" + name));
    ExpectStoreWhole();
  }
}

// The partition runs out of room for an upload's work (a tmpfs stands for it where the
// program works on uploads, beside the sessions folder): for the uploaded file itself, for
// its decrypted copy, for the unpacked bytes or for the unpacked files. Each time the
// answer tells so and nothing is imported.
TEST_F(ArchiveFaults, DiskFullDuringAnUploadsUnpacking)
{
  QMap<QString, QByteArray> manyFiles{{"Many/SessionInformationsFile.json", "{}"}};
  for (int i = 0; i < 300; ++i)
    manyFiles.insert("Many/f" + QString::number(i), "x");
  struct Row {
    char const* name;
    QString options;
    QMap<QString, QByteArray> files;
  };
  Row const rows[] = {
      {"the uploaded file", "size=256k", {{"Noise/SessionInformationsFile.json", "{}"}, {"Noise/f", Noise(1 << 20)}}},
      {"the decrypted copy", "size=1m", {{"Noise/SessionInformationsFile.json", "{}"}, {"Noise/f", Noise(600 << 10)}}},
      {"the unpacked bytes",
       "size=256k",
       {{"Large/SessionInformationsFile.json", "{}"}, {"Large/zeros", QByteArray(1 << 20, '\0')}}},
      {"the unpacked files", "nr_inodes=100", manyFiles},
  };
  ASSERT_TRUE(QDir().mkpath(uploadWork()));
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString const archive = MakeArchive(row.name, row.files);
    if (!MountTmpfs(uploadWork(), row.options))
      GTEST_SKIP() << "no tmpfs mount here";
    QStringList const before = QDir(sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(Upload(archive), kNoSpace);
    EXPECT_EQ(QDir(sessions()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(uploads()).isEmpty());
    ExpectStoreWhole();
    ASSERT_TRUE(Run("umount", {uploadWork()}));
    mounts.removeAll(uploadWork());
  }
}

// The system's temporary folder is an 8 MiB tmpfs (run_on_small_tmpfs.sh, see CMakeLists):
// an upload of 12 MB goes through all the same, and leaves nothing there.
TEST_F(ArchiveFaults, UploadLargerThanTheTemporaryFolder)
{
  if (!qEnvironmentVariableIsSet("VDD_SMALL_PARTITION"))
    GTEST_SKIP() << "runs with its temporary folder on a small tmpfs only";
  QByteArray const noise = Noise(12 << 20);
  QString const archive = MakeArchive("large", {{"Large/SessionInformationsFile.json", "{}"}, {"Large/noise", noise}});
  ASSERT_GT(QFileInfo(archive).size(), qint64(8) << 20);
  EXPECT_EQ(Upload(archive), kImported);
  QFile imported(sessions() + "/Large/noise");
  ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
  EXPECT_TRUE(imported.readAll() == noise);
  EXPECT_TRUE(QDir(uploads()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(uploadWork()));
  ExpectStoreWhole();
}

// An upload that comes under the name of the one being merged is the next upload: each is
// imported and answered once.
TEST_F(ArchiveFaults, UploadComingUnderTheSameNameDuringAMerge)
{
  QMap<QString, QByteArray> files;
  for (int i = 0; i < 1500; ++i)
    files.insert("Big/f" + QString::number(i), QByteArray(4096, 'b'));
  QString const big = MakeArchive("big", files);
  QString const small = MakeArchive("small", {{"Small/SessionInformationsFile.json", "{}"}});
  auto const answers = [&] {
    QStringList texts;
    for (int i = 0; i < program.frontEnd().Texts().size(); ++i)
      if (program.frontEnd().At(i).value("id").toString() == "simu_sessions_archive")
        texts << program.frontEnd().At(i).value("archiveName").toString();
    return texts;
  };
  program.frontEnd().Clear();
  ASSERT_TRUE(QFile::copy(big, uploads() + "/upload.kys"));
  // The merge has begun once the new session's folder appears.
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo(sessions() + "/Big").isDir(); }, 30000));
  ASSERT_TRUE(QFile::copy(small, uploads() + "/upload.kys"));
  // The first import had not ended when the second upload was there: its working folder
  // was still there.
  ASSERT_TRUE(QFileInfo::exists(uploadWork()));
  EXPECT_TRUE(WaitUntil([&] { return answers().size() >= 2; }, 30000));
  Settle(1500);
  EXPECT_EQ(answers(), (QStringList{kImported, kImported}));
  EXPECT_TRUE(QFileInfo(sessions() + "/Small").isDir());
  EXPECT_TRUE(QDir(uploads()).isEmpty());
  ExpectStoreWhole();
}

// Killed while an upload is merged (a large new session first, then a new Stored), at
// several moments: started again, the stored sessions list and start with either their
// old values or the archive's, and no working folder is left.
TEST_F(ArchiveFaults, KilledDuringAnUploadsMergeAndStartedAgain)
{
  QFile conf(sessions() + "/Stored/Conf/Conf.json");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  QByteArray newConf = conf.readAll();
  conf.close();
  ASSERT_TRUE(newConf.contains("\"Values\": [\n                    25"));
  newConf.replace("\"Values\": [\n                    25", "\"Values\": [\n                    61");
  QFile information(sessions() + "/Stored/SessionInformationsFile.json");
  ASSERT_TRUE(information.open(QIODevice::ReadOnly));
  QMap<QString, QByteArray> files{{"Stored/Conf/Conf.json", newConf},
                                  {"Stored/SessionInformationsFile.json", information.readAll()}};
  for (int i = 0; i < 1500; ++i)
    files.insert("Big/f" + QString::number(i), QByteArray(4096, 'b'));
  QString const archive = MakeArchive("merge", files);

  // Either the old values or the archive's, never a broken file.
  QList<int> const volumes{kSavedVolume, 61};
  for (int delayMs : {0, 60}) {
    SCOPED_TRACE(delayMs);
    ASSERT_TRUE(QFile::copy(archive, uploads() + "/upload.kys"));
    // The merge has begun once the new session's folder appears.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(sessions() + "/Big").isDir(); }, 30000));
    if (delayMs > 0)
      QTest::qWait(delayMs);
    ::kill(static_cast<pid_t>(program.Pid()), SIGKILL);
    program.Kill();
    // Taken out of the uploads folder before it was unpacked: not taken again at the start.
    EXPECT_FALSE(QFileInfo::exists(uploads() + "/upload.kys"));
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    ExpectStoreWhole(volumes);
    QFile stored(sessions() + "/Stored/Conf/Conf.json");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(stored.readAll()).isNull());
    ASSERT_TRUE(QDir(sessions() + "/Big").removeRecursively());
  }
}

// Bombs dropped where the running program takes archives while a session runs and a KYP
// client keeps asking: the program answers within a few seconds all along and its memory
// stays small. Printed figures: the longest KYP silence and the peak memory (VmHWM).
TEST_F(ArchiveFaults, BombsLeaveTheRunningProgramAnswering)
{
  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  QStringList const attacks = qEnvironmentVariableIsSet("VDD_MEASURE_ATTACKS")
                                  ? QStringList{"zeros", "empty members", "long names"}
                                  : QStringList{"zeros", "names of 4,000 bytes"};
  for (QString const& attack : attacks) {
    for (bool const asPackage : {false, true}) {
      SCOPED_TRACE((attack + (asPackage ? " package" : " upload")).toStdString());
      QByteArray const packed = AttackArchive(attack, asPackage);
      ASSERT_FALSE(packed.isEmpty());
      QByteArray encrypted;
      ASSERT_TRUE(AesCipher::EncryptBuffer(packed, ArchiveKey().key, ArchiveKey().iv, encrypted));
      qint64 const peakBefore = program.Figures().peakKb;
      program.frontEnd().Clear();
      QElapsedTimer elapsed;
      elapsed.start();
      QFile file(asPackage ? program.partition() + "/html/updater/update.kyu" : uploads() + "/bomb.kys");
      ASSERT_TRUE(QDir().mkpath(program.partition() + "/html/updater") && QDir().mkpath(updaterWork()));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(encrypted) == encrypted.size());
      file.close();
      if (asPackage)
        program.frontEnd().Send(QByteArray(R"({"id":"simu_updater_request"})"));
      auto const done = [&] {
        if (!asPackage)
          return program.frontEnd().Texts().join().contains("simu_sessions_archive");
        return program.frontEnd().Texts().join().count("updater_state") >= 2;
      };
      qint64 const silenceMs = LongestKypSilence(done, 300000);
      qint64 const peakKb = program.Figures().peakKb;
      std::printf("[ FIGURES  ] %s as %s: %lld ms in all, longest KYP silence %lld ms, VmHWM %lld KiB (before %lld "
                  "KiB)\n",
                  qPrintable(attack), asPackage ? "update package" : "sessions upload",
                  static_cast<long long>(elapsed.elapsed()), static_cast<long long>(silenceMs),
                  static_cast<long long>(peakKb), static_cast<long long>(peakBefore));
      EXPECT_LT(silenceMs, 20000);
      EXPECT_LT(peakKb - peakBefore, 150 * 1024);
      EXPECT_TRUE(done());
      EXPECT_TRUE(QDir(uploads()).isEmpty());
      EXPECT_TRUE(QDir(updaterWork()).isEmpty());
      EXPECT_FALSE(QFileInfo::exists(sessions() + "/Bomb"));
    }
  }
  EXPECT_TRUE(program.StopSession());
  ExpectStoreWhole();
}

// Bombs dropped where the running program takes archives: a sessions archive of a hundred
// thousand files and an update package of 1.1 GiB are refused from their listings, and the
// program goes on with its sessions whole.
TEST_F(ArchiveFaults, BombsAreRefusedByTheRunningProgram)
{
  TarWriter many;
  many.Add("Sessions/", '5');
  many.Add("Sessions/archive.ini", '0', "project=vadadedozir\nversion=02.05.00\n");
  many.Add("Sessions/Many/", '5');
  for (int i = 0; i < 100000; ++i)
    many.Add("Sessions/Many/f" + QByteArray::number(i), '0');
  QByteArray encrypted;
  ASSERT_TRUE(AesCipher::EncryptBuffer(many.Gzipped(), ArchiveKey().key, ArchiveKey().iv, encrypted));
  ASSERT_TRUE(QDir().mkpath(scratch()));
  QFile archive(scratch() + "/many.kys");
  ASSERT_TRUE(archive.open(QIODevice::WriteOnly) && archive.write(encrypted) == encrypted.size());
  archive.close();
  EXPECT_EQ(Upload(archive.fileName()),
            "This archive is too large: it may hold at most 50000 entries and 1 GiB of files. Import stopped.");
  EXPECT_FALSE(QFileInfo::exists(sessions() + "/Many"));

  QString const work = program.partition() + "/Updater_Work";
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(program.partition() + "/html/updater"));
  UpdatePackageBuilder builder;
  builder.AddFile("version.ini", "version=3.1.0\n");
  builder.AddProgram(0);
  builder.AddSparseFile("big", qint64(1100) << 20);
  ASSERT_TRUE(builder.WritePackage(program.partition() + "/html/updater/update.kyu"));
  QStringList const states = program.Exchange(R"({"id":"simu_updater_request"})", 2);
  ASSERT_EQ(states.size(), 2);
  EXPECT_EQ(program.frontEnd().At(1).value("state").toInt(), 6) << states.join(", ").toStdString();
  EXPECT_TRUE(QDir(work).isEmpty());

  ExpectStoreWhole();
}

// The demo's Tarnivox device in the installation: the program killed while it applies a
// backup (BKIMPORT1), then started again. Every session lists and starts, the device holds
// its old values or the archive's, and a later export and import work.
TEST_F(ArchiveFaults, KilledDuringABackupApplyAndStartedAgain)
{
  program.Kill();
  ASSERT_TRUE(program.AddDemoTarnivoxDevice());
  QString const backups = program.partition() + "/html/assets/FileBackups/";
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateDemoTarnivoxSession("Mini"));
  QStringList const sessionsBefore = SessionNames();
  ASSERT_TRUE(sessionsBefore.contains("Mini"));

  // Exports VOLUME `saved` into an upload, then sets `other`; the archive's name.
  auto exportBackup = [&](TcpTestClient& kyp, int saved, int other) {
    EXPECT_EQ(KypAsk(kyp, "VOLUME" + QByteArray::number(saved) + "\n", "VOLUME"), QByteArray::number(saved));
    KypAsk(kyp, "BKEXPORT1\n", "BKEXPORT");
    QString const name = QString::fromUtf8(KypAsk(kyp, "BKFILE\n", "BKFILE")).remove('"');
    EXPECT_TRUE(name.endsWith(".kyc")) << name.toStdString();
    // Names change by the second: an earlier upload may hold this one.
    QFile::remove(backups + "Uploads/" + name);
    EXPECT_TRUE(QFile::copy(backups + "Downloads/" + name, backups + "Uploads/" + name));
    EXPECT_EQ(KypAsk(kyp, "VOLUME" + QByteArray::number(other) + "\n", "VOLUME"), QByteArray::number(other));
    return name;
  };
  // Killed before the apply has begun, while the archive is unpacked, and while it is applied.
  for (int delayMs : {0, 10, 40, 100}) {
    SCOPED_TRACE(delayMs);
    ASSERT_TRUE(program.StartSession("Mini"));
    {
      TcpTestClient kyp;
      ASSERT_TRUE(kyp.Connect(kFixedKypPort));
      QString const name = exportBackup(kyp, 20, 60);
      kyp.Send("BKIMPORT1,\"" + name.toUtf8() + "\"\n");
      if (delayMs > 0)
        QTest::qWait(delayMs);
      ::kill(static_cast<pid_t>(program.Pid()), SIGKILL);
      program.Kill();
    }
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    // The killed apply's half-unpacked archive is gone.
    EXPECT_EQ(WorkLeftovers(), QStringList{"VA_Dadedozir"});
    EXPECT_EQ(SessionNames(), sessionsBefore);
    ASSERT_TRUE(program.StartSession("Mini"));
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(kFixedKypPort));
    // The values of the last stop (the device's own at first), or the archive's.
    QByteArray const volume = KypAsk(kyp, "VOLUME\n", "VOLUME");
    EXPECT_TRUE(volume == (delayMs == 0 ? "75" : "30") || volume == "20") << volume.toStdString();
    // A later backup goes the whole way.
    QString const name = exportBackup(kyp, 30, 70);
    EXPECT_TRUE(KypAsk(kyp, "BKIMPORT1,\"" + name.toUtf8() + "\"\n", "BKSTATUS", 10000).startsWith("\"applied"));
    EXPECT_EQ(KypAsk(kyp, "VOLUME\n", "VOLUME"), "30");
    ASSERT_TRUE(program.StopSession());
  }
}

// The demo's DAX device in the installation: the program killed while it extracts an
// uploaded configuration (CFGEXTRACT1), then started again. Every session lists and starts,
// the device holds the values of its last stop, nothing of the extract stays in the working
// folders, and a later export and extract go the whole way.
TEST_F(ArchiveFaults, KilledDuringADaxExtractAndStartedAgain)
{
  program.Kill();
  ASSERT_TRUE(program.AddDemoDaxDevice());
  EnvironmentValue const webRoot("VARUDUDUDU_WEB_ROOT", program.partition() + "/html");
  QString const html = program.partition() + "/html/";
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateDemoDaxSession("Dax"));
  QStringList const sessionsBefore = SessionNames();
  ASSERT_TRUE(sessionsBefore.contains("Dax"));

  // Polls a variable until it reads the expected value.
  auto reaches = [](TcpTestClient& kyp, QByteArray const& name, QByteArray const& expected) {
    return WaitUntil([&] { return KypAsk(kyp, name + "\n", name, 1000) == expected; }, 20000);
  };
  // Exports BRIGHTNESS `saved` and puts the archive where the device takes its upload, then
  // sets `other`.
  auto exportConfiguration = [&](TcpTestClient& kyp, int saved, int other) {
    EXPECT_EQ(KypAsk(kyp, "BRIGHTNESS" + QByteArray::number(saved) + "\n", "BRIGHTNESS"), QByteArray::number(saved));
    KypAsk(kyp, "CFGEXPORT33\n", "CFGEXPORT");
    EXPECT_TRUE(reaches(kyp, "CFGEXPORT", "0"));
    EXPECT_EQ(KypAsk(kyp, "CFGEXPSTATUS\n", "CFGEXPSTATUS"), "2");
    QString const name = QString::fromUtf8(KypAsk(kyp, "CFGEXPNAME\n", "CFGEXPNAME")).remove('"');
    EXPECT_TRUE(name.endsWith(".kyc")) << name.toStdString();
    QFile::remove(html + "uploads/config.kyc");
    EXPECT_TRUE(QFile::copy(html + "exports/" + name, html + "uploads/config.kyc"));
    EXPECT_EQ(KypAsk(kyp, "BRIGHTNESS" + QByteArray::number(other) + "\n", "BRIGHTNESS"), QByteArray::number(other));
  };
  // Killed before the extract has begun, and at moments of its unzip, decryption and unzip.
  for (int delayMs : {0, 10, 40, 100}) {
    SCOPED_TRACE(delayMs);
    ASSERT_TRUE(program.StartSession("Dax"));
    {
      TcpTestClient kyp;
      ASSERT_TRUE(kyp.Connect(kFixedKypPort));
      exportConfiguration(kyp, 80, 20);
      kyp.Send("CFGEXTRACT1\n");
      if (delayMs > 0)
        QTest::qWait(delayMs);
      ::kill(static_cast<pid_t>(program.Pid()), SIGKILL);
      program.Kill();
    }
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    // Only the emptied working folders themselves stay.
    for (QString const& left : WorkLeftovers())
      EXPECT_FALSE(left.contains('/')) << left.toStdString();
    EXPECT_EQ(SessionNames(), sessionsBefore);
    ASSERT_TRUE(program.StartSession("Dax"));
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(kFixedKypPort));
    // The values of the last stop: the device's own at first.
    EXPECT_EQ(KypAsk(kyp, "BRIGHTNESS\n", "BRIGHTNESS"), delayMs == 0 ? "50" : "30");
    // A later extract goes the whole way.
    exportConfiguration(kyp, 30, 30);
    KypAsk(kyp, "CFGEXTRACT1\n", "CFGEXTRACT");
    EXPECT_TRUE(reaches(kyp, "CFGEXTRACT", "0"));
    EXPECT_EQ(KypAsk(kyp, "CFGEXTSTATUS\n", "CFGEXTSTATUS"), "2");
    EXPECT_EQ(KypAsk(kyp, "CFGEXTMODULES\n", "CFGEXTMODULES"), "33");
    EXPECT_FALSE(QFileInfo::exists(html + "uploads/config.kyc"));
    ASSERT_TRUE(program.StopSession());
  }
}

} // namespace
