#include "backup_rig.h"

#include "backup/tarnivox/import_tarnivox.h"

#include <QCoreApplication>
#include <QDir>

namespace
{

class BackupRequests : public BackupRig
{
protected:
  // Whether the model has taken note of the variable's change (its change event arrived).
  bool Differs(QString const& name)
  {
    for (CLASS_VARS* variable : *controller.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue()) {
      if (variable->GetVarName() == name)
        return true;
    }
    return false;
  }
};

TEST_F(BackupRequests, TheFamilyFollowsThePlatformIdentifier)
{
  struct Row {
    char const* platform;
    bool tarnivox;
  };
  Row const rows[] = {{"Tarnivox_Test", true}, {"QEL_Tarnivox", true}, {"tarnivox_lower", false}, {"KySwitch", false}};
  for (Row const& row : rows) {
    CreateBackupObjects(row.platform);
    EXPECT_EQ(dynamic_cast<CLASS_IMPORT_TARNIVOX*>(controller.GetImportObject()) != nullptr, row.tarnivox)
        << row.platform;
    EXPECT_EQ(controller.GetExportObject() != nullptr, row.tarnivox) << row.platform;
  }
}

TEST_F(BackupRequests, WithoutABackupFamilyNothingIsMadeOrUnpackedAndChangesStayDirect)
{
  CreateBackupObjects("KySwitch");
  EXPECT_EQ(Probe("export", "1"), "false");
  EXPECT_EQ(Probe("unpack", "backup.kyc"), "255|");
  // The apply's answer, as the script's request gets it: nothing to apply is no failure.
  bool applied = false;
  emit probe->GetLuaFunctions()->signal_ImportApplyRequests(1, 0, 0, applied);
  EXPECT_TRUE(applied);
  Probe("cancel");
  // Nothing would ever end a request here, so a change is still handled at once.
  Write("VOLUME", {}, 12);
  EXPECT_TRUE(Differs("VOLUME"));
}

TEST_F(BackupRequests, ChangesWaitForTheEndOfAnOpenImport)
{
  Probe("export", "1");
  QString const name = QDir(Downloads()).entryList(QDir::Files).value(0);
  ASSERT_TRUE(QFile::rename(Downloads() + name, Uploads() + name));
  ASSERT_EQ(Probe("unpack", name).left(2), "0|");
  Write("VOLUME", {}, 12);
  EXPECT_FALSE(Differs("VOLUME")); // queued while the import is open
  QCoreApplication::processEvents();
  EXPECT_TRUE(Differs("VOLUME"));
  Probe("cancel");
  Write("IP_PORT", {}, 80);
  EXPECT_TRUE(Differs("IP_PORT")); // direct again
}

TEST_F(BackupRequests, ChangesStillQueuedAtTheEndOfASimulationAreDropped)
{
  Probe("export", "1");
  QString const name = QDir(Downloads()).entryList(QDir::Files).value(0);
  ASSERT_TRUE(QFile::rename(Downloads() + name, Uploads() + name));
  ASSERT_EQ(Probe("unpack", name).left(2), "0|");
  Write("VOLUME", {}, 12); // its change event waits in the queue
  probe.reset();
  controller.ClearData();
  // The event named a variable that no longer exists: it must not be delivered.
  QCoreApplication::processEvents();
  EXPECT_TRUE(controller.GetVariablesContainer()->GetVariablesWithDifferentDefaultValue()->isEmpty());
}

} // namespace
