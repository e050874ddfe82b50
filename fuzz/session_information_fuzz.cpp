// Arbitrary contents for a session's SessionInformationsFile.json: the session is launched
// from it, its dates are compared, and what was read is written back and read again.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "sessions/sessions_manager.h"
#include "utils/safe_names.h"

#include <QDir>

namespace
{
bool ValidText(QString const& text)
{
  return text.isValidUtf16();
}

bool ValidRecord(SessionInformation const& record)
{
  for (QString const& text :
       {record.name, record.deviceId, record.platformId, record.version, record.lastModified, record.creationDate})
    if (!ValidText(text))
      return false;
  for (QString const& text : record.slotIds + record.optionIds)
    if (!ValidText(text))
      return false;
  return true;
}
} // namespace

int FuzzSessionInformation(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QString const partition = FuzzScratchFolder() + "/partition";
  QString const sessions = partition + "/resources/Sessions";
  QString const folder = sessions + "/Fuzzed";
  QString const copyFolder = sessions + "/Copy";
  QDir().mkpath(folder);
  QDir().mkpath(copyFolder);
  QByteArray const content(reinterpret_cast<char const*>(data), static_cast<int>(size));
  FUZZ_CHECK(FuzzWriteFile(folder + "/SessionInformationsFile.json", content));

  CLASS_SIMULATOR_SESSIONS_MANAGER manager;
  manager.SetPartitionPath(partition);
  manager.ConfigureLaunchedSession("Fuzzed");
  // Whatever the file says, the launched session's folder stays among the sessions.
  QString const launched = manager.GetSessionName();
  if (!launched.isEmpty()) {
    FUZZ_CHECK(SafeNames::IsSafeBareName(launched));
    FUZZ_CHECK(SafeNames::IsPathInside(manager.GetCurrentSessionPath(), sessions));
  }
  manager.IsNewSession();

  SessionInformation record;
  FUZZ_CHECK(manager.GetSessionInformationsFileData(folder, record));
  // One option per slot is what a written file holds.
  while (record.optionIds.size() > record.slotIds.size())
    record.optionIds.removeLast();
  while (record.optionIds.size() < record.slotIds.size())
    record.optionIds.append(QString());
  FUZZ_CHECK(manager.CreatesSessionInformationsFileJsonFromInputParameters(copyFolder, record));
  SessionInformation reread;
  FUZZ_CHECK(manager.GetSessionInformationsFileData(copyFolder, reread));
  if (ValidRecord(record))
    FUZZ_CHECK(reread == record);

  // A rename rewrites the name only.
  FUZZ_CHECK(manager.ChangeSessionNameIntoInformationsFile(copyFolder, "Renamed"));
  SessionInformation renamed;
  FUZZ_CHECK(manager.GetSessionInformationsFileData(copyFolder, renamed));
  reread.name = QStringLiteral("Renamed");
  FUZZ_CHECK(renamed == reread);
  return 0;
}

VDD_FUZZ_TARGET(FuzzSessionInformation)
