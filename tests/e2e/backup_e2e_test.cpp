// Device backups through the real program: a crafted backup uploaded for the demo's
// Tarnivox device and imported over KYP.

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

// zip -rq <zip> . in folder.
bool Zip(QString const& folder, QString const& zip)
{
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start("zip", {"-rq", zip, "."});
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray Var(QByteArray const& name, QByteArray const& value)
{
  return "        <Var>\n            <VarValues>" + value + "</VarValues>\n            <Name>" + name +
         "</Name>\n            <Group>DEVICE</Group>\n            <Revision>1</Revision>\n        </Var>\n";
}

// A backup whose variable memory names the device's model, serial number and state and its
// export request beside its volume: only the volume is the device's to take back.
TEST(BackupEndToEnd, ACraftedVariableMemoryWritesOnlyTheVariablesABackupHolds)
{
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  ASSERT_TRUE(program.AddDemoTarnivoxDevice());
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateDemoTarnivoxSession("Mini"));
  ASSERT_TRUE(program.StartSession("Mini"));

  QString const work = program.partition() + "/../crafted/";
  QByteArray const memory = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VarMemory>\n    <VarList>\n" +
                            Var("DEV", "7") + Var("xDEVICE_SERIAL_NUM", "999") + Var("xDEVICE_GLOBAL_STATE", "0") +
                            Var("BACKUP_EXPORT", "1") + Var("VOLUME", "33") + "    </VarList>\n</VarMemory>\n";
  ASSERT_TRUE(WriteFile(work + "memory/xml/VarMemory.xml", memory));
  ASSERT_TRUE(QDir().mkpath(work + "outer"));
  ASSERT_TRUE(Zip(work + "memory", work + "outer/Tarnivox_VarMemory.zip"));
  ASSERT_TRUE(WriteFile(work + "outer/package.xml",
                        "<PackageBackupItem>\n    <FileItem FileType=\"1\"/>\n"
                        "    <DeviceItem Dev=\"3\" Id=\"TTTT42\"/>\n</PackageBackupItem>\n"));
  ASSERT_TRUE(Zip(work + "outer", work + "crafted.zip"));
  QString const backups = program.partition() + "/html/assets/FileBackups/";
  ArchiveKey const key;
  ASSERT_TRUE(AesCipher::EncryptFile(work + "crafted.zip", backups + "Uploads/crafted.kyc", key.key, key.iv));

  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  EXPECT_EQ(KypAsk(kyp, "BKIMPORT1,\"crafted.kyc\"\n", "BKSTATUS", 10000), "\"applied 1&3&TTTT42&&\"");
  // Read before the stop that a successful import asks for.
  EXPECT_EQ(KypAsk(kyp, "VOLUME\n", "VOLUME"), "33");
  EXPECT_EQ(KypAsk(kyp, "DEV\n", "DEV"), "3");
  EXPECT_EQ(KypAsk(kyp, "SERIAL\n", "SERIAL"), "42");
  EXPECT_EQ(KypAsk(kyp, "STA\n", "STA"), "255");
  EXPECT_EQ(KypAsk(kyp, "BKEXPORT\n", "BKEXPORT"), "0");
  EXPECT_TRUE(QDir(backups + "Downloads").isEmpty()) << "an export ran during the import";
}

} // namespace
