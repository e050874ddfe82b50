// Arbitrary contents for Triggers.json, read against two known sequencer scripts and a
// protocol map holding "VOL".

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "scripting/triggers_loader.h"

#include <QDir>

// Writes the input to Triggers.json in the scratch folder, gives the loader two scripts and a
// one-key protocol set, counts what the loader announces through its signals, then checks those
// counts against the result of InitReader.
int FuzzTriggersLoader(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QString const path = FuzzScratchFolder() + "/Triggers.json";
  // The file is created or truncated, so nothing from the previous input survives into this one.
  FUZZ_CHECK(FuzzWriteFile(path, QByteArray(reinterpret_cast<char const*>(data), static_cast<int>(size))));

  QMap<QString, QString> scripts;
  scripts.insert("Seq1.lua", "/lua/Seq1.lua");
  scripts.insert("Seq2.lua", "/lua/Seq2.lua");
  QSet<QString> const protocolKeys{QStringLiteral("VOL")};

  CLASS_TRIGGERS_LOADER loader;
  int objects = 0;
  int sequencers = 0;
  int initVar = 0;
  // Shared by the flag, timer and event signals, so objects counts all three kinds together.
  auto const countObject = [&objects](QString const& name) {
    FUZZ_CHECK(name != QLatin1String("VOL")); // a device variable's name never becomes an object
    ++objects;
  };
  QObject::connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoFlagsContainer, &loader, countObject);
  QObject::connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoTimersContainer, &loader, countObject);
  QObject::connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoEventsContainer, &loader, countObject);
  QObject::connect(&loader, &CLASS_TRIGGERS_LOADER::signal_insertIntoSequencersContainer, &loader,
                   [&](QString const& script, QString const&, QString const&) {
                     // The script must be one of the map's paths, such as "/lua/Seq1.lua", and
                     // never a bare key such as "Seq1.lua".
                     FUZZ_CHECK(scripts.values().contains(script));
                     ++sequencers;
                   });
  QObject::connect(&loader, &CLASS_TRIGGERS_LOADER::signal_initVar, &loader, [&initVar] { ++initVar; });

  bool const loaded = loader.InitReader(path, scripts, "/typedefs", protocolKeys);
  // Success is announced once; a failure announces nothing more after it.
  FUZZ_CHECK(initVar == (loaded ? 1 : 0));
  // Each announced object must be matched by a sequencer, except that a failed load may leave one
  // object beyond that.
  FUZZ_CHECK(objects <= sequencers + (loaded ? 0 : 1));
  // An empty file must never load.
  if (size == 0)
    FUZZ_CHECK(!loaded);
  return 0;
}

VDD_FUZZ_TARGET(FuzzTriggersLoader)
