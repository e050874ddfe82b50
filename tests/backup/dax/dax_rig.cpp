/*
 * Builds and drives a DAX device for the tests. DaxDeviceFiles chooses the description, trigger
 * and script files, and DaxRig loads them into its DeviceRig, launches the Lua instances, finishes
 * initialisation and creates the backup object. Start must run first, because it connects the
 * SERIALIZER_Obj finish signal that Request counts. Export, Extract and Load write KYP variables
 * and then go through Request, which waits for a new finish report and then drains the worker's
 * queue. Unpack reverses an export: outer zip, AES decryption with the archive key, inner zip.
 */
#include "dax_rig.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/device_config.h"
#include "support/wait.h"
#include "traces/traces_export.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"
#include "vars/var_sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

DaxDeviceFiles DaxDeviceFiles::Fixture()
{
  QString const folder = QStringLiteral(VDD_FIXTURES_DIR "/backup/dax");
  // The order of the descriptions is relied on by FixtureWithout: 0 dimensions, 1 enumerations, 2
  // indexes, 3 variables.
  return {{folder + "/DAX_DIM.json", folder + "/DAX_ENUM.json", folder + "/DAX_INDEXES.json", folder + "/DAX_VAR.json"},
          folder + "/Triggers.json",
          folder + "/Lua"};
}

DaxDeviceFiles DaxDeviceFiles::FixtureWithout(QStringList const& names, QString const& folder)
{
  DaxDeviceFiles files = Fixture();
  QString const renamedDimension = QStringLiteral("DIM_OTHER_LIBRARY");
  // A copy of one description file with its JSON text rewritten.
  auto rewrite = [&](int which, std::function<QByteArray(QByteArray const&)> const& change) {
    QString const copy = folder + "/" + QFileInfo(files.descriptions.at(which)).fileName();
    WriteFile(copy, change(ReadFile(files.descriptions.at(which))));
    files.descriptions[which] = copy;
  };
  if (names.contains("DIM_STILL_LIBRARY")) {
    for (int which : {0, 2}) // the dimensions and the indexes
      rewrite(which, [&](QByteArray const& text) {
        // Only the quoted name is replaced, in both the dimensions and the indexes, so the index
        // keeps a dimension under the new name.
        return QByteArray(text).replace("\"DIM_STILL_LIBRARY\"", "\"" + renamedDimension.toUtf8() + "\"");
      });
  }
  // Runs even when names is empty; the variables file is then re-serialised by QJsonDocument with
  // every variable kept.
  rewrite(3, [&](QByteArray const& text) {
    QJsonObject root = QJsonDocument::fromJson(text).object();
    QJsonArray kept;
    for (QJsonValue const variable : root.value("variables").toArray()) {
      // A variable without VarName reads as an empty string and is kept unless names holds an
      // empty string.
      if (!names.contains(variable.toObject().value("VarName").toString()))
        kept.append(variable);
    }
    root.insert("variables", kept);
    return QJsonDocument(root).toJson();
  });
  return files;
}

DaxDeviceFiles DaxDeviceFiles::Platform(QString const& folder)
{
  QString const variables = folder + "/Variables/GENERIC_";
  return {{variables + "DIM.json", variables + "ENUM.json", variables + "INDEXES.json", variables + "VAR.json"},
          folder + "/Triggers/Triggers.json",
          folder + "/Lua"};
}

DaxLogExport::DaxLogExport(QString const& logRoot)
{
  // One log file is placed under logRoot/Varudududu before the export object is created over
  // logRoot.
  WriteFile(logRoot + "/Varudududu/00000001_INFO_2026-01-02_10-00-00.log", "a day of the device\n");
  TRACES_InitExport(logRoot, nullptr);
}

DaxLogExport::~DaxLogExport()
{
  // The export object is the global TracesExportObj. It is deleted here and reset so nothing uses
  // it afterwards.
  delete TracesExportObj;
  TracesExportObj = nullptr;
}

DaxRig::DaxRig(DaxDeviceFiles files) : m_files(std::move(files))
{
  QDir().mkpath(web());
  QDir().mkpath(tmp());
  QDir().mkpath(outside());
  // m_context is the receiver, so the counter lambdas run in the rig's thread and are disconnected
  // when the rig goes.
  QObject::connect(&controller, &CLASS_DATA_CONTROLLER::SIGNAL_StopSimulation, &m_context, [this] { ++m_stops; });
}

bool DaxRig::Start()
{
  if (!m_root.isValid())
    return false;
  if (!device.LoadDescriptions(m_files.descriptions, m_files.lua) || !device.LoadTriggers(m_files.triggers))
    return false;
  // Follows a simulation start: scripts launched, initialisation finished, then the backup object
  // for "DAX_QEL_Lab" under the rig's root.
  controller.LaunchEveryLuaFileInstance();
  controller.SLOT_InitFinished();
  controller.CreateImportExportClassObject(QStringLiteral("DAX_QEL_Lab"), m_root.path());
  // Start relies on the global SERIALIZER_Obj being set by the call above; without it no request
  // can be awaited.
  if (!SERIALIZER_Obj)
    return false;
  // Queued into this thread after every report the worker sent before it.
  QObject::connect(SERIALIZER_Obj, &CLASS_DEVICE_CONFIG::SIGNAL_ImportExportIsFinished, &m_context,
                   [this] { ++m_finished; });
  return true;
}

int DaxRig::Write(QString const& name, QVariant const& value, QStringList const& indexes)
{
  return device.Write(name, indexes, value);
}

QVariant DaxRig::Value(QString const& name, unsigned int linear)
{
  return device.LinearValue(name, linear);
}

bool DaxRig::Request(QString const& name, QVariant const& value)
{
  // Counted before the write, so a finish reported while Write is still running is seen too.
  int const before = m_finished;
  if (Write(name, value) != 0)
    return false;
  if (!WaitUntil([this, before] { return m_finished > before; }, 20000))
    return false;
  // The worker tells its end before a load's stop request: once its slot has returned,
  // whatever it sent after the end is delivered too.
  if (SERIALIZER_Obj != nullptr)
    QMetaObject::invokeMethod(
        SERIALIZER_Obj, [] {}, Qt::BlockingQueuedConnection);
  QCoreApplication::processEvents();
  return true;
}

QString DaxRig::Export(unsigned int mask)
{
  QDir().mkpath(web() + "/exports");
  // The export path is reset to "exports" each time, whatever an earlier test wrote.
  if (Write("xCFG_EXPORT_PATH", "exports") != 0 || !Request("xCFG_EXPORT_REQUEST", mask))
    return QString();
  if (Value("xCFG_EXPORT_REQUEST_STATUS").toInt() != DaxStatus::ExportDone)
    return QString();
  return web() + "/exports/" + Value("xCFG_EXPORT_EXPORTED_NAME").toString();
}

bool DaxRig::Extract(QString const& archive, QString const& uploadName)
{
  QDir().mkpath(web() + "/uploads");
  // QFile::copy does not replace an existing file, so any earlier upload is removed first. With an
  // empty archive nothing is copied and the extract runs on a missing file.
  QFile::remove(web() + "/uploads/" + uploadName);
  if (!archive.isEmpty() && !QFile::copy(archive, web() + "/uploads/" + uploadName))
    return false;
  return Write("xCFG_IMPORT_PATH", "uploads/" + uploadName) == 0 && Request("xCFG_IMPORT_EXTRACT", 1);
}

bool DaxRig::Load(unsigned int mask)
{
  return Request("xCFG_IMPORT_LOAD_TO_DEVICE", mask);
}

QString DaxRig::Unpack(QString const& archive, QString const& folder)
{
  QString const outer = folder + "/outer";
  QString const data = folder + "/data";
  if (!QDir().mkpath(outer) || !QDir().mkpath(data) || !DecompressArchive(outer, archive))
    return QString();
  QStringList const members = QDir(outer).entryList(QDir::Files);
  DaxArchiveKey const key;
  // The outer zip must hold exactly one file; it is decrypted to inner.zip, which is then unzipped
  // into data.
  if (members.size() != 1 ||
      !AesCipher::DecryptFile(outer + "/" + members.first(), folder + "/inner.zip", key.key, key.iv) ||
      !DecompressArchive(data, folder + "/inner.zip"))
    return QString();
  return data;
}
