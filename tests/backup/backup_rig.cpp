/*
 * Test fixture that prepares a temporary device root of asset folders and sample files and
 * redirects TMPDIR into it. It loads the variable descriptions and scripts into m_device and
 * creates the import and export objects over that root. Variable reads and writes go through
 * m_device. Probe runs the BACKUP script's probe request and returns what it logged, and the other
 * helpers stub the sync command and call openssl and unzip.
 */
#include "backup_rig.h"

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

// Only TMPDIR is overridden here; PATH changes only when RecordSyncs runs.
BackupRig::BackupRig() : m_temp("TMPDIR", m_root.path() + "/tmp") {}

void BackupRig::SetUp()
{
  ASSERT_TRUE(m_root.isValid());
  // Every folder is created before any file is written, and tmp has to exist because TMPDIR points
  // to it.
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

  ASSERT_TRUE(m_device.LoadDescriptions({kFolder + "/GENERIC_ENUM.json", kFolder + "/GENERIC_DIM.json",
                                         kFolder + "/GENERIC_INDEXES.json", kFolder + "/GENERIC_VAR.json"},
                                        kLua));
  // The backup objects come last, with no platform given, once the root and the descriptions are
  // ready.
  CreateBackupObjects();
}

void BackupRig::CreateBackupObjects(QString const& platform)
{
  controller.CreateImportExportClassObject(platform, Root());
}

QString BackupRig::Probe(QString const& group, QString const& argument)
{
  if (!probe) {
    probe = controller.CreateLuaFileInstance(kLua + "/BACKUP.lua", kLua);
    probe->LuaFileInitialization(false);
  }
  // Counts the log lines before the run, so only a line added by this probe is returned.
  int const before = ScriptLog(traces.infos()).size();
  probe->AddOneRunningLeft(QStringLiteral("LuaRequest"), QStringLiteral("probe"), group, argument);
  probe->run();
  QStringList const log = ScriptLog(traces.infos());
  return log.size() > before ? log.last() : QString();
}

void BackupRig::RecordSyncs(QString const& workingFolder)
{
  QString const tools = Root() + "/tools";
  // Lists the working folder under $TMPDIR/VA_Dadedozir and appends the names, space-separated, as
  // one line of sync.log.
  ASSERT_TRUE(
      WriteFile(tools + "/sync", "#!/bin/sh\nls \"$TMPDIR/VA_Dadedozir/" + workingFolder.toUtf8() +
                                     "\" | tr '\\n' ' ' >> \"$TMPDIR/sync.log\"\necho >> \"$TMPDIR/sync.log\"\n"));
  ASSERT_TRUE(QFile::setPermissions(tools + "/sync", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Tools goes first on PATH, so the stub answers any call to sync.
  m_path = std::make_unique<EnvironmentValue>("PATH", tools + ":" + qEnvironmentVariable("PATH"));
}

QStringList BackupRig::SyncRecords() const
{
  return QString::fromUtf8(ReadFile(Root() + "/tmp/sync.log")).split('\n', Qt::SkipEmptyParts);
}

QVariant BackupRig::Value(QString const& name, unsigned int linear)
{
  // Reads the value at one linear position through the device.
  return m_device.LinearValue(name, linear);
}

void BackupRig::Write(QString const& name, QStringList const& index, QVariant const& value)
{
  m_device.Write(name, index, value);
}

ProcessResult BackupRig::Run(QString const& program, QStringList const& arguments, QString const& folder)
{
  ProcessResult const result = ProcessRunner::Run(program, arguments, folder, 30000);
  // A failure is a non-fatal expectation that carries stderr, and callers still get the result.
  EXPECT_TRUE(result.ok()) << program.toStdString() << ": " << result.standardError.toStdString();
  return result;
}

bool BackupRig::DecryptWithOpenssl(QString const& archive, QString const& zip)
{
  return Run("openssl", {"enc", "-d", "-aes-256-cbc", "-K", ArchiveKey::kDefaultKeyHex, "-iv",
                         ArchiveKey::kDefaultIvHex, "-in", archive, "-out", zip})
      .ok();
}

bool BackupRig::EncryptWithOpenssl(QString const& zip, QString const& archive)
{
  // Encrypts with the same fixed key and IV that the decrypt helper uses, so a rebuilt archive can
  // be read back.
  return Run("openssl", {"enc", "-aes-256-cbc", "-K", ArchiveKey::kDefaultKeyHex, "-iv", ArchiveKey::kDefaultIvHex,
                         "-in", zip, "-out", archive})
      .ok();
}

QStringList BackupRig::ZipMembers(QString const& zip)
{
  QStringList members =
      QString::fromUtf8(Run("unzip", {"-Z", "-1", zip}).standardOutput).split('\n', Qt::SkipEmptyParts);
  // Sorted so tests can compare member lists whatever the archive order.
  members.sort();
  return members;
}
