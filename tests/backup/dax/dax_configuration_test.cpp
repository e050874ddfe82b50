// Export, extract and load of a DAX device's configuration, asked for by KYP writes of the
// configuration variables and carried out by the device's script and the worker.

#include "dax_rig.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/device_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// The module names an archive's comment lists.
QStringList ListedModules(QString const& archive)
{
  QJsonObject const package =
      SERIALIZER_CommonFct_GetJsonObjectFromMetadata(SERIALIZER_CommonFct_GetArchiveComment(archive));
  QStringList modules;
  for (QJsonValue const name : package.value("Modules").toObject().value("ModulesList").toArray())
    modules << name.toString();
  modules.sort();
  return modules;
}
} // namespace

TEST(DaxConfiguration, EachModuleMaskIsExportedThenExtractedAndLoadedBack)
{
  struct Case {
    char const* name;
    unsigned int mask;
    QStringList modules;
    unsigned int published; // xCFG_IMPORT_EXTRACTED_MODULE_LIST after the extract
  };
  Case const cases[] = {
      {"general", 0x1, {"General configuration"}, 0x1},
      {"input", 0x8, {"Input parameters"}, 0x8},
      {"audio", 0x20, {"Audio parameters"}, 0x20},
      // A module no variable belongs to is listed but brings nothing back.
      {"gpo", 0x40, {"GPO parameters"}, 0x0},
      // Logs travel out with an export but are never offered for loading.
      {"logs", 0x4000, {"Device logs"}, 0x0},
      {"all variable modules", 0x29, {"Audio parameters", "General configuration", "Input parameters"}, 0x29},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    DaxRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
    ASSERT_EQ(rig.Write("DEVICE_NAME", "Studio A"), 0);
    ASSERT_EQ(rig.Write("GAIN", 640, {"3"}), 0);
    ASSERT_EQ(rig.Write("INPUT_MODE", 2), 0);

    QString const archive = rig.Export(row.mask);
    ASSERT_FALSE(archive.isEmpty()) << rig.traces.errors().join('\n').toStdString();
    // The worker names the archive later: the script is told its request was taken.
    EXPECT_TRUE(rig.traces.infos().join('\n').contains("export handed over: true"));
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith("DAX4K_CONFIG_"));
    EXPECT_TRUE(archive.endsWith(".kyc"));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 0u);
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_PROGRESS").toUInt(), 100u);
    EXPECT_EQ(ListedModules(archive), row.modules);
    if (row.mask & 0x4000) {
      // The device logs travel as the log export's package.
      QTemporaryDir opened;
      QString const data = DaxRig::Unpack(archive, opened.path());
      ASSERT_FALSE(data.isEmpty());
      EXPECT_EQ(QDir(data + "/LOGS").entryList({"VADadedozir_BackupFile_*.zip"}, QDir::Files).size(), 1);
    }
    // The working folders are gone; only the archive stays.
    EXPECT_FALSE(QFileInfo(rig.tmp() + "/EXPORT/DATA").exists());
    EXPECT_FALSE(QFileInfo(rig.tmp() + "/EXPORT/FLOP").exists());

    // The device changes after the export...
    ASSERT_EQ(rig.Write("BRIGHTNESS", 10), 0);
    ASSERT_EQ(rig.Write("DEVICE_NAME", "Other"), 0);
    ASSERT_EQ(rig.Write("GAIN", 5, {"3"}), 0);
    ASSERT_EQ(rig.Write("INPUT_MODE", 1), 0);

    // ... and the archive brings the exported modules back.
    ASSERT_TRUE(rig.Extract(archive));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_PROGRESS").toUInt(), 100u);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), row.published);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_VERVAR").toUInt(), 7u);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_VERSION").toUInt(), 0x01020003u);
    // The upload never stays in the web folder.
    EXPECT_FALSE(QFileInfo::exists(rig.web() + "/uploads/config.kyc"));

    int const stops = rig.stopRequests();
    ASSERT_TRUE(rig.Load(0x7FFF)); // every module the request variable can name
    if (row.published == 0) {
      EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoConfigFound);
      EXPECT_EQ(rig.stopRequests(), stops);
    } else {
      EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoRequest);
      EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS").toUInt(), 100u);
      EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportNoRequest);
      EXPECT_EQ(rig.Value("xREBOOT_DEVICE").toUInt(), 1u);
      EXPECT_EQ(rig.stopRequests(), stops + 1);
    }
    bool const general = row.published & 0x1;
    bool const input = row.published & 0x8;
    bool const audio = row.published & 0x20;
    EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), general ? 80u : 10u);
    EXPECT_EQ(rig.Value("DEVICE_NAME").toString(), general ? QString("Studio A") : QString("Other"));
    EXPECT_EQ(rig.Value("INPUT_MODE").toUInt(), input ? 2u : 1u);
    EXPECT_EQ(rig.Value("GAIN", 2).toUInt(), audio ? 640u : 5u);
    EXPECT_EQ(rig.Value("GAIN", 0).toUInt(), 100u);
    // A variable the device may not write keeps its value, with a trace.
    EXPECT_EQ(rig.traces.hasError("No write access for FACTORY_CODE"), input);
    EXPECT_FALSE(QFileInfo(rig.tmp() + "/IMPORT/DATA").exists());
  }
}

namespace
{
// A frame library of four slots: slot 1 holds "aaa", slot 2 holds "bbb".
void MakeFrameLibrary(DaxRig& rig)
{
  QString const library = rig.web() + "/KY_FRAME_LIB";
  WriteFile(library + "/FrameLibrary/aaa", "frame a");
  WriteFile(library + "/FrameLibrary/INFO_aaa", "info a");
  WriteFile(library + "/IconFrameLibrary/aaa", "icon a");
  WriteFile(library + "/FrameLibrary/bbb", "frame b");
  WriteFile(library + "/IconFrameLibrary/bbb", "icon b");
  WriteFile(library + "/NO_FRAME.png", "none");
  QDir().mkpath(rig.web() + "/FRAMELIB_THUMBNAIL");
  rig.Write("xSTILL_IS_VALID", 1, {"1"});
  rig.Write("xSTILL_HASHNAME", "aaa", {"1"});
  rig.Write("xSTILL_IS_VALID", 1, {"2"});
  rig.Write("xSTILL_HASHNAME", "bbb", {"2"});
  // A count already at 0 (the library was filled behind the device's back) must not wrap.
  rig.Write("xSTILL_LIB_FILE_COUNT", 0);
}
} // namespace

TEST(DaxConfiguration, FramesComeBackByTheirMergeMethod)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  MakeFrameLibrary(rig);
  QString const archive = rig.Export(0x80);
  ASSERT_FALSE(archive.isEmpty());
  EXPECT_EQ(ListedModules(archive), QStringList{"Frames library"});
  // The library itself is linked into the export, never moved or copied away.
  EXPECT_EQ(ReadFile(rig.web() + "/KY_FRAME_LIB/FrameLibrary/aaa"), "frame a");

  QString const library = rig.web() + "/KY_FRAME_LIB/FrameLibrary";
  QString const icons = rig.web() + "/KY_FRAME_LIB/IconFrameLibrary";
  {
    SCOPED_TRACE("fusion and replace: slot 1 is replaced, the device's other frames stay");
    WriteFile(library + "/ccc", "frame c");
    ASSERT_EQ(rig.Write("xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", 2), 0);
    ASSERT_TRUE(rig.Extract(archive));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x80u);
    ASSERT_TRUE(rig.Load(0x80));
    EXPECT_FALSE(QFileInfo::exists(library + "/INFO_aaa"));
    EXPECT_FALSE(QFileInfo::exists(library + "/aaa")); // removed, then stored under the next free number
    EXPECT_EQ(ReadFile(library + "/aaa.0"), "frame a");
    EXPECT_EQ(ReadFile(icons + "/aaa.0"), "icon a");
    EXPECT_EQ(ReadFile(library + "/ccc"), "frame c");
    EXPECT_EQ(rig.Value("xSTILL_IS_VALID", 1).toUInt(), 1u);
    EXPECT_EQ(rig.Value("xSTILL_FILENAME", 1).toString(), QString("aaa.0"));
    EXPECT_EQ(rig.Value("xSTILL_FILESIZE", 1).toUInt(), 7u);
    EXPECT_EQ(QFileInfo(rig.web() + "/FRAMELIB_THUMBNAIL/STILL_LIBRARY_1.png").symLinkTarget(),
              rig.web() + "/KY_FRAME_LIB/NO_FRAME.png");
    // Both slots were replaced: the count stops at 0.
    EXPECT_EQ(rig.Value("xSTILL_LIB_FILE_COUNT").toUInt(), 0u);
  }
  {
    SCOPED_TRACE("fusion without replace: occupied slots keep the device's frame");
    ASSERT_EQ(rig.Write("xSTILL_HASHNAME", "zzz", {"1"}), 0);
    ASSERT_EQ(rig.Write("xSTILL_IS_VALID", 0, {"2"}), 0);
    ASSERT_EQ(rig.Write("xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", 1), 0);
    ASSERT_TRUE(rig.Extract(archive));
    ASSERT_TRUE(rig.Load(0x80));
    EXPECT_EQ(rig.Value("xSTILL_HASHNAME", 1).toString(), QString("zzz"));
    EXPECT_EQ(rig.Value("xSTILL_IS_VALID", 2).toUInt(), 1u);
    EXPECT_EQ(rig.Value("xSTILL_HASHNAME", 2).toString(), QString("bbb"));
  }
  {
    SCOPED_TRACE("squash: the library is the archive's");
    ASSERT_EQ(rig.Write("xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", 0), 0);
    ASSERT_TRUE(rig.Extract(archive));
    ASSERT_TRUE(rig.Load(0x80));
    QStringList const frames = QDir(library).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(frames, (QStringList{"INFO_aaa", "aaa", "bbb"}));
    for (unsigned int slot = 0; slot < 4; ++slot)
      EXPECT_EQ(rig.Value("xSTILL_IS_VALID", slot).toUInt(), 0u) << slot;
    EXPECT_EQ(rig.Value("xSTILL_LIB_FILE_COUNT").toUInt(), 0u);
  }
}

TEST(DaxConfiguration, PlumoxSettingsAreSwappedInWhole)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const misc = rig.web() + "/assets/Misc";
  {
    SCOPED_TRACE("an empty settings folder is left out of the export");
    QDir().mkpath(misc);
    QString const archive = rig.Export(0x101);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(ListedModules(archive), QStringList{"General configuration"});
  }
  WriteFile(misc + "/layout.json", "{\"a\":1}");
  WriteFile(misc + "/sub/panel.cfg", "panel");
  QString const archive = rig.Export(0x100);
  ASSERT_FALSE(archive.isEmpty());
  EXPECT_EQ(ListedModules(archive), QStringList{"Plumox settings"});

  WriteFile(misc + "/layout.json", "changed");
  WriteFile(misc + "/extra.txt", "extra");
  ASSERT_TRUE(rig.Extract(archive));
  EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x100u);
  ASSERT_TRUE(rig.Load(0x100));
  EXPECT_EQ(ReadFile(misc + "/layout.json"), "{\"a\":1}");
  EXPECT_EQ(ReadFile(misc + "/sub/panel.cfg"), "panel");
  EXPECT_FALSE(QFileInfo::exists(misc + "/extra.txt"));
  // No temporary sibling is left behind.
  EXPECT_EQ(QDir(rig.web() + "/assets").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Misc"});
}

// The web root's Plumox folder may be a link to the platform's own folder, outside the web
// root: a load replaces the link, and the folder it led to keeps its files.
TEST(DaxConfiguration, ALinkedPlumoxFolderIsReplacedAndItsTargetKept)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const platform = rig.outside() + "/PlatformMisc";
  WriteFile(platform + "/layout.json", "{\"a\":1}");
  WriteFile(platform + "/sub/panel.cfg", "panel");
  QDir().mkpath(rig.web() + "/assets");
  QString const misc = rig.web() + "/assets/Misc";
  ASSERT_TRUE(QFile::link(platform, misc));
  QString const archive = rig.Export(0x100);
  ASSERT_FALSE(archive.isEmpty());
  EXPECT_EQ(ListedModules(archive), QStringList{"Plumox settings"});

  ASSERT_TRUE(rig.Extract(archive));
  ASSERT_TRUE(rig.Load(0x100));
  EXPECT_EQ(ReadFile(platform + "/layout.json"), "{\"a\":1}");
  EXPECT_EQ(ReadFile(platform + "/sub/panel.cfg"), "panel");
  EXPECT_FALSE(QFileInfo(misc).isSymLink());
  EXPECT_EQ(ReadFile(misc + "/layout.json"), "{\"a\":1}");
  EXPECT_EQ(ReadFile(misc + "/sub/panel.cfg"), "panel");
  EXPECT_EQ(
      QDir(rig.web() + "/assets").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{"Misc"});
}

// A load writes the stored variables in the order the archive holds them, the model's.
TEST(DaxConfiguration, ALoadWritesInStoredOrder)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
  ASSERT_EQ(rig.Write("DEVICE_NAME", "Studio A"), 0);
  QString const archive = rig.Export(0x1);
  ASSERT_FALSE(archive.isEmpty());
  ASSERT_EQ(rig.Write("BRIGHTNESS", 10), 0);
  ASSERT_EQ(rig.Write("DEVICE_NAME", "Other"), 0);
  ASSERT_TRUE(rig.Extract(archive));

  QMutex lock;
  QStringList written;
  QObject context;
  QObject::connect(
      SERIALIZER_Obj, &CLASS_DEVICE_CONFIG::SIGNAL_SetVarValue, &context,
      [&](QString const& name, std::vector<unsigned int> const&, QVariant const&, T_VAR_EVT_SRC const&) {
        QMutexLocker locker(&lock);
        if (!name.startsWith('x'))
          written << name;
      },
      Qt::DirectConnection);
  ASSERT_TRUE(rig.Load(0x1));
  QMutexLocker locker(&lock);
  EXPECT_EQ(written, (QStringList{"BRIGHTNESS", "DEVICE_NAME"}));
}

TEST(DaxConfiguration, RequestsAfterOneAnotherAndAcrossSimulations)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const first = rig.Export(0x1);
  ASSERT_FALSE(first.isEmpty());
  {
    SCOPED_TRACE("the next export removes the previous archive");
    QString const second = rig.Export(0x1);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(second));
    if (second != first) {
      EXPECT_FALSE(QFileInfo::exists(first));
    }
  }
  {
    SCOPED_TRACE("a cancel drops the extracted data; a load then finds nothing");
    ASSERT_TRUE(rig.Extract(rig.Export(0x1)));
    ASSERT_TRUE(QFileInfo(rig.tmp() + "/IMPORT/DATA").isDir());
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT_CANCEL", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_CANCEL").toUInt(), 0u);
    EXPECT_FALSE(QFileInfo(rig.tmp() + "/IMPORT/DATA").exists());
    ASSERT_TRUE(rig.Load(0x1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoRequest);
    EXPECT_TRUE(rig.traces.hasError("Receive a request to import but extract import is false"));
  }
  {
    SCOPED_TRACE("a load of modules the archive lacks finds no configuration");
    ASSERT_TRUE(rig.Extract(rig.Export(0x1)));
    ASSERT_TRUE(rig.Load(0x8));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoConfigFound);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE").toUInt(), 0u);
    EXPECT_FALSE(QFileInfo(rig.tmp() + "/IMPORT/DATA").exists());
  }
  {
    SCOPED_TRACE("the end of a simulation joins its worker; the next one gets its own");
    CLASS_DEVICE_CONFIG* const old = SERIALIZER_Obj;
    QThread* const oldThread = old->thread();
    ASSERT_TRUE(oldThread->isRunning());
    rig.controller.ClearData();
    EXPECT_EQ(SERIALIZER_Obj, nullptr);
    ASSERT_TRUE(rig.Start());
    EXPECT_NE(SERIALIZER_Obj->thread(), QThread::currentThread());
    EXPECT_FALSE(rig.Export(0x1).isEmpty());
  }
}

TEST(DaxConfiguration, TheEndOfASimulationEndsARunningRequest)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  // A big frame library (sparse: quick to make, long to zip) keeps the export busy.
  QString const big = rig.web() + "/KY_FRAME_LIB/FrameLibrary/big";
  WriteFile(big, "");
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(250ll * 1024 * 1024));
  file.close();
  QDir().mkpath(rig.web() + "/exports");
  ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "exports"), 0);
  ASSERT_EQ(rig.Write("xCFG_EXPORT_REQUEST", 0x80), 0);
  // The worker is inside the request once it made the folder it zips into; zipping the
  // library takes seconds. Watched on disk rather than through the worker's reports: the
  // event loop stays idle meanwhile, as handling queued reports while the worker posts more
  // is what ThreadSanitizer cannot follow inside Qt (bench/README.md).
  QString const zipping = rig.tmp() + "/EXPORT/FLIP";
  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo::exists(zipping) && waited.elapsed() < 20000)
    QThread::msleep(2);
  ASSERT_TRUE(QFileInfo::exists(zipping)) << "the export never reached its archive";
  QElapsedTimer timer;
  timer.start();
  rig.controller.ClearData();
  qint64 const endMs = timer.elapsed();
  EXPECT_FALSE(QFileInfo(rig.tmp() + "/EXPORT/DATA").exists());
  EXPECT_FALSE(QFileInfo(rig.tmp() + "/EXPORT/FLIP").exists());
  EXPECT_TRUE(QDir(rig.web() + "/exports").isEmpty());
  EXPECT_TRUE(QFileInfo::exists(big)); // the linked library itself is untouched

  // What an end takes in this build on this machine now: the end of the next simulation, with
  // no request running. The end above also kills the request's child program and removes its
  // folders: it may take a few times as long, 3 s at least, but never so long as a hang.
  ASSERT_TRUE(rig.Start());
  timer.restart();
  rig.controller.ClearData();
  qint64 const idleEndMs = timer.elapsed();
  qint64 const allowedMs = qMin<qint64>(30000, qMax<qint64>(3000, 5 * idleEndMs));
  std::printf("[ FIGURES  ] end with a request running %lld ms, without %lld ms, allowed %lld ms\n",
              static_cast<long long>(endMs), static_cast<long long>(idleEndMs), static_cast<long long>(allowedMs));
  EXPECT_LT(endMs, allowedMs) << "an end with no request running took " << idleEndMs << " ms";
}

TEST(DaxConfiguration, ADeviceWithoutItsConfigurationVariablesAnswersNothing)
{
  // The fixture without xCFG_EXPORT_PATH and xSTILL_FILESIZE.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  DaxDeviceFiles const files = DaxDeviceFiles::FixtureWithout({"xCFG_EXPORT_PATH", "xSTILL_FILESIZE"}, folder.path());

  DaxRig rig(files);
  ASSERT_TRUE(rig.Start());
  EXPECT_TRUE(rig.traces.hasError("Cannot found variable named xSTILL_FILESIZE_Desc for the import/export DAX class."));
  // The request still ends (the controller leaves its queued mode) and writes nothing.
  ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
  EXPECT_TRUE(rig.traces.hasError("Cannot found variable named xCFG_EXPORT_PATH for the import/export DAX class."));
  EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportNone);
  EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 1u);
}
