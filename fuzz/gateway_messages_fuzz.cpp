// Arbitrary text as front-end messages to the gateway, over a copy of the gateway fixture
// installation. Input: one message per part, parts separated by lines of "%%" (so that
// sessions can be created, renamed, duplicated and deleted in one run). Commands that act
// on the machine or open the device's fixed ports (start, shutdown, applying an update)
// are left out.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "gateway/simulator_gateway.h"
#include "utils/safe_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

bool CopyTree(QString const& source, QString const& target)
{
  if (!QDir().mkpath(target))
    return false;
  QDirIterator files(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QString const path = files.next();
    QString const copy = target + "/" + QDir(source).relativeFilePath(path);
    bool const ok = files.fileInfo().isDir() ? QDir().mkpath(copy) : QFile::copy(path, copy);
    if (!ok)
      return false;
  }
  return true;
}

bool LeftOut(QByteArray const& message)
{
  QString const id = QJsonDocument::fromJson(message).object().value(QLatin1String("id")).toString();
  return id == QLatin1String("simu_start") || id == QLatin1String("simu_shutdown") ||
         id == QLatin1String("simu_updater_apply");
}

} // namespace

int FuzzGatewayMessages(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QString const root = FuzzScratchFolder() + "/gateway";
  QString const partition = root + "/partition";
  QString const install = partition + "/kyVARUDUDUDU";
  QString const sessions = partition + "/resources/Sessions";
  static bool const prepared = [&] {
    qputenv("kyVARUDUDUDU", install.toLocal8Bit());
    return CopyTree(QStringLiteral(VDD_FUZZ_FIXTURES_DIR "/gateway"), partition);
  }();
  FUZZ_CHECK(prepared);
  // Each input starts from the fixture's sessions.
  FUZZ_CHECK(QDir(sessions).removeRecursively());
  FUZZ_CHECK(CopyTree(QStringLiteral(VDD_FUZZ_FIXTURES_DIR "/gateway/resources/Sessions"), sessions));

  GatewayOptions options;
  options.programFolder = install;
  options.frontEndPort = 0;
  CLASS_SIMULATOR_GATEWAY gateway(nullptr, options);
  for (QByteArray const& message : FuzzSplitParts(data, size)) {
    if (LeftOut(message))
      continue;
    gateway.SLOT_ReceiveSimulatorInterfaceMessage(message, QStringLiteral("127.0.0.1:50000"));
    // Nothing a message names may land outside the partition, and every session folder
    // keeps a name the store accepts.
    FUZZ_CHECK(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
               QStringList{QStringLiteral("partition")});
    for (QString const& name : QDir(sessions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      FUZZ_CHECK(SafeNames::IsSafeBareName(name));
  }
  return 0;
}

VDD_FUZZ_TARGET(FuzzGatewayMessages)
