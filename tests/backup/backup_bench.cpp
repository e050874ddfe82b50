/*
 * Test fixture that lays out a temporary device root with asset folders and sample files and
 * points TMPDIR into it. It then loads the variable descriptions and the BACKUP script through the
 * loader and creates the import and export objects over that root. The helpers drive the script
 * through Probe, read and write variables, record what a stubbed sync command sees, and run
 * openssl and unzip to inspect archives from outside.
 */
#include "backup_bench.h"

#include "support/script_log.h"
#include "utils/archive_key.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFileInfo>

namespace
{
QString const kFolder = QStringLiteral(VDD_FIXTURES_DIR "/backup/tarnivox");
QString const kLua = kFolder + "/Lua";
} // namespace

// TMPDIR is set to the root's tmp folder, so files that the code under test or the sync stub put
// under $TMPDIR land inside the temporary root.
BackupBench::BackupBench() : m_temp("TMPDIR", m_root.path() + "/tmp"), loader(controller.GetVariablesManager()) {}

void BackupBench::SetUp()
{
  ASSERT_TRUE(m_root.isValid());
  // tmp must exist because TMPDIR points to it, and outside sits beside the assets tree.
  for (char const* folder :
       {"tmp", "html/assets/Stills", "html/assets/Snapshots", "html/assets/Edids", "html/assets/Misc/Settings",
        "html/assets/Misc/Shortcuts", "html/assets/Misc/SequenceMacros", "html/assets/FileBackups/Downloads",
        "html/assets/FileBackups/Uploads", "outside"})
    ASSERT_TRUE(QDir().mkpath(Root() + "/" + folder));
  ASSERT_TRUE(WriteFile(Assets("Stills/still1.png"), "still one"));
  ASSERT_TRUE(WriteFile(Assets("Stills/lib/still2.png"), "still two"));
  ASSERT_TRUE(WriteFile(Assets("Snapshots/shot.png"), "snapshot"));
  ASSERT_TRUE(WriteFile(Assets("Edids/edid1.bin"), "edid one"));
  ASSERT_TRUE(WriteFile(Assets("Misc/Settings/settings.json"), "{\"a\":1}"));
  ASSERT_TRUE(WriteFile(Assets("Misc/Shortcuts/shortcuts.json"), "{\"b\":2}"));
  ASSERT_TRUE(WriteFile(Assets("Misc/SequenceMacros/macros.json"), "{\"c\":3}"));
  ASSERT_TRUE(WriteFile(Assets("Misc/other.txt"), "other"));
  ASSERT_TRUE(WriteFile(Root() + "/outside/keep.txt", "keep"));

  // Only the BACKUP script is registered, under that name.
  QMap<QString, QString> scripts{{"BACKUP", kLua + "/BACKUP.lua"}};
  ASSERT_TRUE(loader.InitXMLReader({kFolder + "/GENERIC_ENUM.json", kFolder + "/GENERIC_DIM.json",
                                    kFolder + "/GENERIC_INDEXES.json", kFolder + "/GENERIC_VAR.json"},
                                   scripts, kLua));
  CreateBackupObjects();
}

void BackupBench::CreateBackupObjects(QString const& platform)
{
  controller.CreateImportExportClassObject(platform, Root());
}

QString BackupBench::Probe(QString const& group, QString const& argument)
{
  // One script instance is created on first use and reused, so any state the script keeps carries
  // over between probes.
  if (!probe) {
    probe = controller.CreateLuaFileInstance(kLua + "/BACKUP.lua", kLua);
    probe->LuaFileInitialization(false);
  }
  int const before = ScriptLog(traces.infos()).size();
  probe->AddOneRunningLeft(QStringLiteral("LuaRequest"), QStringLiteral("probe"), group, argument);
  probe->run();
  QStringList const log = ScriptLog(traces.infos());
  // Answers with the newest script log line only if this probe added one, and with an empty string
  // otherwise: 3 lines before and 4 after return the fourth.
  return log.size() > before ? log.last() : QString();
}

void BackupBench::RecordSyncs(QString const& workingFolder)
{
  QString const tools = Root() + "/tools";
  // The stub appends one line per call to $TMPDIR/sync.log, holding the names found in the working
  // folder joined by spaces.
  ASSERT_TRUE(
      WriteFile(tools + "/sync", "#!/bin/sh\nls \"$TMPDIR/VA_Dadedozir/" + workingFolder.toUtf8() +
                                     "\" | tr '\\n' ' ' >> \"$TMPDIR/sync.log\"\necho >> \"$TMPDIR/sync.log\"\n"));
  ASSERT_TRUE(QFile::setPermissions(tools + "/sync", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Putting tools first on PATH makes a call to sync find the stub before the system command.
  m_path = std::make_unique<EnvironmentValue>("PATH", tools + ":" + qEnvironmentVariable("PATH"));
}

QStringList BackupBench::SyncRecords() const
{
  // One entry per sync call, with blank lines dropped; a missing log gives an empty list.
  return QString::fromUtf8(ReadFile(Root() + "/tmp/sync.log")).split('\n', Qt::SkipEmptyParts);
}

QVariant BackupBench::Value(QString const& name, unsigned int linear)
{
  CLASS_VARS* const variable = controller.GetVariablesContainer()->FindVariableByName(name);
  // An unknown name gives a null QVariant.
  return variable != nullptr ? variable->LinearGet(SRC_INTERNAL_REF, linear, QString()) : QVariant();
}

void BackupBench::Write(QString const& name, QStringList const& index, QVariant const& value)
{
  controller.GetVariablesManager()->CommandManager(name, index, false, value, SRC_EXTERN_REF, false);
}

bool BackupBench::WriteFile(QString const& path, QByteArray const& content)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // Returns false when the file cannot be opened or when fewer bytes than given were written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray BackupBench::ReadFile(QString const& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProcessResult BackupBench::Run(QString const& program, QStringList const& arguments, QString const& folder)
{
  ProcessResult const result = ProcessRunner::Run(program, arguments, folder, 30000);
  // A failed run is reported as a non-fatal expectation that carries stderr, and the result is
  // still returned.
  EXPECT_TRUE(result.ok()) << program.toStdString() << ": " << result.standardError.toStdString();
  return result;
}

bool BackupBench::DecryptWithOpenssl(QString const& archive, QString const& zip)
{
  // Key and IV are passed as hex with -K and -iv, so openssl derives nothing from a password.
  return Run("openssl", {"enc", "-d", "-aes-256-cbc", "-K", ArchiveKey::kDefaultKeyHex, "-iv",
                         ArchiveKey::kDefaultIvHex, "-in", archive, "-out", zip})
      .ok();
}

bool BackupBench::EncryptWithOpenssl(QString const& zip, QString const& archive)
{
  return Run("openssl", {"enc", "-aes-256-cbc", "-K", ArchiveKey::kDefaultKeyHex, "-iv", ArchiveKey::kDefaultIvHex,
                         "-in", zip, "-out", archive})
      .ok();
}

QStringList BackupBench::ZipMembers(QString const& zip)
{
  // unzip -Z -1 prints the member names one per line; sorting makes comparisons independent of
  // archive order.
  QStringList members =
      QString::fromUtf8(Run("unzip", {"-Z", "-1", zip}).standardOutput).split('\n', Qt::SkipEmptyParts);
  members.sort();
  return members;
}
