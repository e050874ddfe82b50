// Arbitrary "version.ini" of an update package: the version is read as the manager reads
// it, sent to the front-end as its message, and encoded as a log package would encode it.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "gateway/interface_message_manager.h"
#include "gateway/updater.h"
#include "traces/traces_export.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

int FuzzUpdaterVersion(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QString const work = FuzzScratchFolder() + "/partition/Updater_Work";
  FUZZ_CHECK(QDir().mkpath(work));
  FUZZ_CHECK(FuzzWriteFile(work + "/version.ini", QByteArray(reinterpret_cast<char const*>(data), int(size))));

  CLASS_UPDATER updater;
  updater.SetPartitionPath(FuzzScratchFolder() + "/partition");
  UPDATER_STATE const before = updater.GetCurrentUpdaterState();
  QString version;
  updater.GetUpdaterPackageVersion(work + "/package.kyu.tar.gz", version);
  // The file is there: whatever it holds, reading it is no failure.
  FUZZ_CHECK(updater.GetCurrentUpdaterState() == before);

  QJsonObject const message =
      QJsonDocument::fromJson(CLASS_SIMULATOR_INTERFACE_MESSAGE_MANAGER::GetUpdaterVersion(version)).object();
  FUZZ_CHECK(message.value(QStringLiteral("id")).toString() == QStringLiteral("updater_version"));
  if (version.isValidUtf16())
    FUZZ_CHECK(message.value(QStringLiteral("version")).toString() == version);

  unsigned int const code = EncodeUpdaterVersion(version);
  // Three small numbers come back from their code.
  QStringList const parts = version.split(QLatin1Char('.'));
  bool small = parts.size() == 3;
  unsigned int numbers[3] = {0, 0, 0};
  for (int i = 0; small && i < 3; ++i) {
    bool ok = false;
    numbers[i] = parts[i].toUInt(&ok, 10);
    small = ok && !parts[i].isEmpty() && parts[i].at(0).isDigit() && numbers[i] < (i == 2 ? 65536u : 256u);
  }
  if (small)
    FUZZ_CHECK(code == ((numbers[0] << 24) | (numbers[1] << 16) | numbers[2]));
  return 0;
}

VDD_FUZZ_TARGET(FuzzUpdaterVersion)
