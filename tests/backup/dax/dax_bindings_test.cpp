// A DAX device that lacks a variable or the still-library dimension that a request reads:
// the request ends with its failure status and a trace naming what is missing, and nothing
// else changes. A later simulation of another device starts from its own bindings only.

#include "dax_rig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QString Missing(QString const& kind, QString const& name)
{
  return "Cannot found " + kind + " named " + name + " for the import/export DAX class.";
}

// Every entry beneath a folder with its content, to tell that nothing there changed.
QStringList Snapshot(QString const& folder)
{
  QStringList entries;
  QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    QString const path = walk.next();
    entries << QDir(folder).relativeFilePath(path) + "=" + QString::fromUtf8(ReadFile(path));
  }
  entries.sort();
  return entries;
}

// A library with one frame in slot 1 (the device may lack the slot variables).
void MakeLibrary(DaxRig& rig)
{
  WriteFile(rig.web() + "/KY_FRAME_LIB/FrameLibrary/aaa", "frame a");
  WriteFile(rig.web() + "/KY_FRAME_LIB/IconFrameLibrary/aaa", "icon a");
  WriteFile(rig.web() + "/KY_FRAME_LIB/NO_FRAME.png", "none");
  QDir().mkpath(rig.web() + "/FRAMELIB_THUMBNAIL");
  rig.Write("xSTILL_IS_VALID", 1, {"1"});
  rig.Write("xSTILL_HASHNAME", "aaa", {"1"});
}

// An archive of the general configuration and the frame library, exported by the whole
// fixture device and kept in folder.
QString MakeArchive(QString const& folder)
{
  QString kept;
  DaxRig rig;
  if (!rig.Start())
    return kept;
  MakeLibrary(rig);
  QString const archive = rig.Export(0x81);
  if (!archive.isEmpty() && QFile::copy(archive, folder + "/full.kyc"))
    kept = folder + "/full.kyc";
  return kept;
}
} // namespace

TEST(DaxBindings, EachMissingBindingFailsTheRequestsThatReadIt)
{
  QTemporaryDir keep;
  ASSERT_TRUE(keep.isValid());
  QString const archive = MakeArchive(keep.path());
  ASSERT_FALSE(archive.isEmpty());

  enum Request { Export, Extract, Load };
  struct Case {
    char const* removed;
    QString trace;
    Request request;
    unsigned int mask;      // of the export or the load
    bool workerToo = false; // the worker binds it too, and answers nothing without it
  };
  QString const dimension = Missing("dimension", "DIM_STILL_LIBRARY_Desc");
  Case const cases[] = {
      // The export: its package names the device and its versions; frames and logs read more.
      {"xVER_VAR", Missing("variable", "xVER_VAR"), Export, 0x1},
      {"xVER_UPDATER", Missing("variable", "xVER_UPDATER"), Export, 0x1},
      {"xDEV", Missing("variable", "xDEV"), Export, 0x1},
      {"xSTILL_IS_VALID", Missing("variable", "xSTILL_IS_VALID"), Export, 0x80},
      {"xSTILL_HASHNAME", Missing("variable", "xSTILL_HASHNAME"), Export, 0x80},
      {"DIM_STILL_LIBRARY", dimension, Export, 0x80},
      {"xCARD_ID", Missing("variable", "xCARD_ID"), Export, 0x4000},
      // The extract publishes the archive's versions beside the device's own.
      {"xVER_VAR", Missing("variable", "xVER_VAR"), Extract, 0},
      {"xVER_UPDATER", Missing("variable", "xVER_UPDATER"), Extract, 0},
      {"xCFG_IMPORT_EXTRACTED_VERVAR", Missing("variable", "xCFG_IMPORT_EXTRACTED_VERVAR"), Extract, 0},
      {"xCFG_IMPORT_EXTRACTED_VERSION", Missing("variable", "xCFG_IMPORT_EXTRACTED_VERSION"), Extract, 0},
      // Variables the worker writes too: without them it answers no request at all.
      {"xCFG_IMPORT_EXTRACT_STATUS", Missing("variable", "xCFG_IMPORT_EXTRACT_STATUS"), Extract, 0, true},
      {"xCFG_IMPORT_EXTRACTED_MODULE_LIST", Missing("variable", "xCFG_IMPORT_EXTRACTED_MODULE_LIST"), Extract, 0, true},
      {"xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS", Missing("variable", "xCFG_IMPORT_LOAD_TO_DEVICE_PROGRESS"), Extract, 0,
       true},
      // A load of the frame library writes every slot variable.
      {"xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", Missing("variable", "xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE"), Load, 0x81},
      {"xSTILL_IS_VALID", Missing("variable", "xSTILL_IS_VALID"), Load, 0x80},
      {"xSTILL_HASHNAME", Missing("variable", "xSTILL_HASHNAME_Desc"), Load, 0x80},
      {"xSTILL_LIB_FILE_COUNT", Missing("variable", "xSTILL_LIB_FILE_COUNT"), Load, 0x80},
      {"xSTILL_IS_USED", Missing("variable", "xSTILL_IS_USED"), Load, 0x80},
      {"xSTILL_FILENAME", Missing("variable", "xSTILL_FILENAME"), Load, 0x80},
      {"xSTILL_FILESIZE", Missing("variable", "xSTILL_FILESIZE_Desc"), Load, 0x80},
      {"xSTILL_FILE_IMAGE_WIDTH", Missing("variable", "xSTILL_FILE_IMAGE_WIDTH_Desc"), Load, 0x80},
      {"xSTILL_FILE_IMAGE_HEIGHT", Missing("variable", "xSTILL_FILE_IMAGE_HEIGHT_Desc"), Load, 0x7FFF},
      {"DIM_STILL_LIBRARY", dimension, Load, 0x80},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(std::string(row.removed) + " / request " + std::to_string(row.request));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DaxRig rig(DaxDeviceFiles::FixtureWithout({row.removed}, folder.path()));
    ASSERT_TRUE(rig.Start());
    MakeLibrary(rig);
    QDir().mkpath(rig.web() + "/exports");
    ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "exports"), 0);
    if (row.request == Load) {
      ASSERT_TRUE(rig.Extract(archive));
      ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
      ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x81u);
    } else if (row.request == Extract) {
      QDir().mkpath(rig.web() + "/uploads");
      ASSERT_TRUE(QFile::copy(archive, rig.web() + "/uploads/config.kyc"));
      ASSERT_EQ(rig.Write("xCFG_IMPORT_PATH", "uploads/config.kyc"), 0);
    }
    ASSERT_EQ(rig.Write("BRIGHTNESS", 10), 0);
    QStringList const web = Snapshot(rig.web());
    rig.traces.clear();

    switch (row.request) {
    case Export:
      ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", row.mask));
      EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportCopy);
      EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 0u);
      EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/EXPORT/DATA"));
      break;
    case Extract:
      ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
      if (!row.workerToo) {
        EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportCorrupted);
        EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT").toUInt(), 0u);
      }
      EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/DATA"));
      break;
    case Load:
      ASSERT_TRUE(rig.Load(row.mask));
      EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoConfigFound);
      EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE").toUInt(), 0u);
      EXPECT_EQ(rig.stopRequests(), 0);
      // Refused whole: not even the general configuration was loaded.
      EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 10u);
      break;
    }
    EXPECT_TRUE(rig.traces.hasError(row.trace)) << rig.traces.errors().join('\n').toStdString();
    // The upload, the library and the exports folder are as they were.
    EXPECT_EQ(Snapshot(rig.web()), web);
  }
}

TEST(DaxBindings, RequestsThatDoNotReadTheMissingBindingGoTheWholeWay)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  DaxRig rig(DaxDeviceFiles::FixtureWithout({"xCARD_ID", "xSTILL_FILESIZE"}, folder.path()));
  ASSERT_TRUE(rig.Start());
  EXPECT_TRUE(rig.traces.hasError(Missing("variable", "xCARD_ID")));
  EXPECT_TRUE(rig.traces.hasError(Missing("variable", "xSTILL_FILESIZE_Desc")));
  MakeLibrary(rig);
  ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
  // The dimension and the statuses found after the missing variables are bound all the same.
  QString const archive = rig.Export(0x81);
  ASSERT_FALSE(archive.isEmpty()) << rig.traces.errors().join('\n').toStdString();
  ASSERT_EQ(rig.Write("BRIGHTNESS", 10), 0);
  ASSERT_TRUE(rig.Extract(archive));
  EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
  ASSERT_TRUE(rig.Load(0x1));
  EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 80u);
  EXPECT_EQ(rig.stopRequests(), 1);
}

// Two simulations in one process, the second of a device that lacks a variable the first had:
// the still-library dimension bound by the first (and freed with its model) is never read
// again (AddressSanitizer watches).
TEST(DaxBindings, ASecondSimulationOfAnotherDeviceStartsFromNothing)
{
  QTemporaryDir keep;
  ASSERT_TRUE(keep.isValid());
  QString const archive = MakeArchive(keep.path()); // the first simulation, whole
  ASSERT_FALSE(archive.isEmpty());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  DaxRig rig(DaxDeviceFiles::FixtureWithout({"xCARD_ID", "xSTILL_FILE_IMAGE_HEIGHT"}, folder.path()));
  ASSERT_TRUE(rig.Start());
  MakeLibrary(rig);
  // The export binds this model's dimension although a variable is missing.
  EXPECT_FALSE(rig.Export(0x80).isEmpty()) << rig.traces.errors().join('\n').toStdString();

  ASSERT_TRUE(rig.Extract(archive));
  ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDone);
  rig.traces.clear();
  ASSERT_TRUE(rig.Load(0x80));
  EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoConfigFound);
  EXPECT_TRUE(rig.traces.hasError(Missing("variable", "xSTILL_FILE_IMAGE_HEIGHT_Desc")));
}
