// The worker exports while the main thread's commands keep writing the exported
// variables: each value is read under its variable's lock. Under ThreadSanitizer an
// unlocked read is reported and the test program fails; under AddressSanitizer a text read
// while it is being freed is reported.

#include "dax_rig.h"

#include "backup/dax/device_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The first stored value of the named variable in an exported variable file.
QJsonValue StoredValue(QString const& file, QString const& name)
{
  for (QJsonValue const variable : QJsonDocument::fromJson(ReadFile(file)).object().value("variables").toArray()) {
    QJsonObject const object = variable.toObject();
    if (object.value("Name").toString() == name)
      return object.value("ItemObj").toObject().value("Values").toArray().first();
  }
  return QJsonValue();
}
} // namespace

TEST(DaxConcurrency, AnExportReadsWhatCommandsWriteMeanwhileWhole)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QDir().mkpath(rig.web() + "/exports");
  ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "exports"), 0);
  // Texts of other lengths, so that each write frees the text it replaces; each fits the
  // variable (below its 32 slots), which refuses a longer one and keeps what it held.
  QStringList const names = {"A", QString(31, 'b'), "Studio C", QString(30, 'd')};
  // One of them stands before the first request: the worker may read before the loop's
  // first write.
  ASSERT_EQ(rig.Write("DEVICE_NAME", names.last()), 0);
  ASSERT_EQ(rig.Value("DEVICE_NAME").toString(), names.last());

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int const before = rig.Finished();
    ASSERT_EQ(rig.Write("xCFG_EXPORT_REQUEST", 1), 0);
    int writes = 0;
    QElapsedTimer timer;
    timer.start();
    while (rig.Finished() == before && timer.elapsed() < 20000) {
      ASSERT_EQ(rig.Write("DEVICE_NAME", names.at(writes % names.size())), 0);
      ASSERT_EQ(rig.Write("BRIGHTNESS", writes % 100), 0);
      ++writes;
      QCoreApplication::processEvents();
    }
    ASSERT_GT(rig.Finished(), before);
    // Every report the worker sent before its end is delivered.
    QMetaObject::invokeMethod(
        SERIALIZER_Obj, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportDone);

    QTemporaryDir opened;
    QString const data =
        DaxRig::Unpack(rig.web() + "/exports/" + rig.Value("xCFG_EXPORT_EXPORTED_NAME").toString(), opened.path());
    ASSERT_FALSE(data.isEmpty());
    QString const general = data + "/VARS/GENERAL_CONFIG.json";
    EXPECT_TRUE(names.contains(StoredValue(general, "DEVICE_NAME").toString()));
    double const brightness = StoredValue(general, "BRIGHTNESS").toDouble(-1);
    EXPECT_TRUE(brightness >= 0 && brightness < 100) << brightness;
  }
}
