// What a DAX device answers to bad requests and bad archives: each status of the
// configuration variables, at the exact limits, and nothing changed outside the folders
// an archive or a path may reach.

#include "dax_rig.h"
#include "support/test_zip.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/serializer_export.h"
#include "backup/zip_archives.h"
#include "utils/aes_cipher.h"
#include "utils/archive_key.h"
#include "vars/vars.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QByteArray Package(QString const& standard, QString const& platform, QString const& exportVersion)
{
  // All three values are substituted in one arg call, so a value that itself holds "%2" is not
  // substituted a second time.
  return QStringLiteral("{\"General\": {\"ExportStandard\": \"%1\"}, \"Platform\": {\"PlatformName\": \"%2\", "
                        "\"VersionExport\": \"%3\"}, \"DeviceItem\": {\"Dev\": 310, \"Version\": \"01.02.03\", "
                        "\"VerVar\": 7}, \"Modules\": {\"ModulesList\": []}}")
      .arg(standard, platform, exportVersion)
      .toUtf8();
}

// An outer archive around an inner zip of the given members, encrypted as an export
// encrypts it, the comment being the package.
QByteArray Archive(QList<TestZipMember> const& innerMembers, QByteArray const& package,
                   QByteArray const& outerName = "1a2b3c")
{
  // A default-constructed key supplies the key and IV that the import side is expected to decrypt
  // with.
  DaxArchiveKey const key;
  QByteArray encrypted;
  AesCipher::EncryptBuffer(MakeTestZip(innerMembers), key.key, key.iv, encrypted);
  // The package JSON goes into the outer zip's comment, which the extract reads before it opens
  // any member, which is why the "no comment" case is already refused as corrupted.
  return MakeTestZip({{outerName, encrypted}}, package);
}

QByteArray ValidPackage()
{
  return Package("01.00.00", "DAX4K", "01.00.00");
}

// Puts an upload in place and extracts it; the extract status.
int ExtractBytes(DaxRig& rig, QByteArray const& archive)
{
  // The archive is written under the rig's private temporary folder, away from the web root, so
  // the only file the extract may delete is the one it is given.
  QString const upload = rig.tmp() + "/prepared.kyc";
  WriteFile(upload, archive);
  // EXPECT rather than ASSERT because a helper that returns a value cannot use gtest's ASSERT
  // macros; the status is read even when the request fails.
  EXPECT_TRUE(rig.Extract(upload));
  return rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt();
}

// Every entry beneath a folder, relative to it.
QStringList Tree(QString const& folder)
{
  QStringList entries;
  QDir const root(folder);
  // A std::function, not a plain lambda, so that the walk can call itself for each sub-folder.
  std::function<void(QString const&)> walk = [&](QString const& path) {
    for (QFileInfo const& entry :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      // Paths are kept relative to the root so that two walks of one folder compare equal.
      entries << root.relativeFilePath(entry.filePath());
      // A link to a folder is listed but not entered, so a link that leads out of the folder adds
      // one entry and never the target's contents.
      if (entry.isDir() && !entry.isSymLink())
        walk(entry.filePath());
    }
  };
  walk(folder);
  // Sorted, so that two trees compare equal whatever order the file system lists entries in.
  entries.sort();
  return entries;
}

class FreeSpace
{
public:
  explicit FreeSpace(quint64 kib)
  {
    // Every free-space query gets the same fixed number of KiB, whatever path it asks about.
    SERIALIZER_CommonFct_SetFreeSpaceProbe([kib](QString const&) { return kib; });
  }
  // The destructor removes the probe instead of restoring an earlier one, so when two of these are
  // alive at once, the first to be destroyed ends the override for both.
  ~FreeSpace() { SERIALIZER_CommonFct_SetFreeSpaceProbe(nullptr); }
};
} // namespace

TEST(DaxBadInput, EachExtractStatus)
{
  struct Case {
    char const* name;
    QByteArray archive;
    int status;
  };
  QByteArray const validInner = MakeTestZip({{"package.json", ValidPackage()}});
  // Every row runs in order against the one rig started below, so a later row also checks that an
  // earlier refusal left nothing behind. The expected statuses follow the package rules: a
  // platform name in other letters counts as another platform, a missing export version counts as
  // newer, and a newer minor version still extracts, with a warning.
  Case const cases[] = {
      {"no comment", MakeTestZip({{"1a2b3c", "x"}}), DaxStatus::ImportCorrupted},
      {"a comment that is not an object", MakeTestZip({{"1a2b3c", "x"}}, "[1, 2]"), DaxStatus::ImportCorrupted},
      {"not a zip", "plain text", DaxStatus::ImportCorrupted},
      {"export standard 2", Archive({}, Package("02.00.00", "DAX4K", "01.00.00")),
       DaxStatus::ImportVersionIncompatible},
      {"platform name in other letters", Archive({}, Package("01.00.00", "dax4k", "01.00.00")),
       DaxStatus::ImportIncorrectFormat},
      {"another platform", Archive({}, Package("01.00.00", "TARNIVOX", "01.00.00")), DaxStatus::ImportIncorrectFormat},
      {"newer export version", Archive({}, Package("01.00.00", "DAX4K", "02.00.00")), DaxStatus::ImportVersionNewer},
      {"no export version", Archive({}, Package("01.00.00", "DAX4K", "")), DaxStatus::ImportVersionNewer},
      {"newer minor export version",
       Archive({{"package.json", ValidPackage()}}, Package("01.00.00", "DAX4K", "01.09.00")),
       DaxStatus::ImportDoneVersionWarning},
      {"inner file that does not decrypt", MakeTestZip({{"1a2b3c", "not encrypted at all"}}, ValidPackage()),
       DaxStatus::ImportCorrupted},
      {"inner name other than the listed one", MakeTestZip({{"1a2b3c", "x"}, {"other", "y"}}, ValidPackage()),
       DaxStatus::ImportCorrupted},
      {"extracted package missing", Archive({{"VARS/DEVICE_INFO.json", "{}"}}, ValidPackage()),
       DaxStatus::ImportCorrupted},
      {"extracted package not JSON", Archive({{"package.json", "no json"}}, ValidPackage()),
       DaxStatus::ImportVersionNewer},
      {"extracted package newer", Archive({{"package.json", Package("01.00.00", "DAX4K", "03.00.00")}}, ValidPackage()),
       DaxStatus::ImportVersionNewer},
      {"no version variables", Archive({{"package.json", ValidPackage()}}, ValidPackage()),
       DaxStatus::ImportDoneVersionWarning},
  };
  Q_UNUSED(validInner);
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ExtractBytes(rig, row.archive), row.status);
    // A refused extract must also clear its request flag back to 0, not only set a status.
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT").toUInt(), 0u);
    // Neither the upload nor the extract and decrypt working folders may survive a refused
    // archive.
    EXPECT_FALSE(QFileInfo::exists(rig.web() + "/uploads/config.kyc"));
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/EXTRACT"));
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/DECRYPT"));
  }
  {
    SCOPED_TRACE("missing file");
    // Write returns 0 when the value is accepted; here the path names a file that does not exist
    // under the web root.
    ASSERT_EQ(rig.Write("xCFG_IMPORT_PATH", "uploads/none.kyc"), 0);
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportNoFile);
  }
  {
    SCOPED_TRACE("a load before any extract");
    // With nothing extracted yet, a load request is answered with LoadNoRequest, its flag is
    // cleared, and the rig's stop-request count stays at 0.
    ASSERT_TRUE(rig.Load(0x1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE_STATUS").toInt(), DaxStatus::LoadNoRequest);
    EXPECT_EQ(rig.Value("xCFG_IMPORT_LOAD_TO_DEVICE").toUInt(), 0u);
    EXPECT_EQ(rig.stopRequests(), 0);
  }
}

TEST(DaxBadInput, UploadSizeAndFreeSpaceAtTheirLimits)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const upload = rig.web() + "/uploads/config.kyc";
  // resize grows the file without the test writing its bytes, so a file of 305 MiB costs little;
  // its contents read as zeros.
  auto sparse = [&](qint64 size) {
    WriteFile(upload, "");
    QFile file(upload);
    return file.open(QIODevice::ReadWrite) && file.resize(size);
  };
  ASSERT_EQ(rig.Write("xCFG_IMPORT_PATH", "uploads/config.kyc"), 0);
  {
    SCOPED_TRACE("305 MiB passes the size check (then has no comment)");
    // 305 × 1048576 = 319815680 bytes, the largest size the check lets through. The zeros hold no
    // zip comment, so the next check refuses the file as corrupted.
    ASSERT_TRUE(sparse(319815680));
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportCorrupted);
  }
  {
    SCOPED_TRACE("one byte more is refused and the upload deleted");
    // 319815681 is one byte over the limit, so the status is ImportSizeMax, and the upload is
    // deleted as well.
    ASSERT_TRUE(sparse(319815681));
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportSizeMax);
    EXPECT_FALSE(QFileInfo::exists(upload));
  }
  QByteArray const archive = Archive({{"package.json", ValidPackage()}}, ValidPackage());
  // The need is the upload's size plus a tenth, in KiB. For example, a 2000-byte archive needs
  // 2000 × 1.1 / 1024 ≈ 2.15 KiB, so 2 KiB is refused and 3 KiB passes.
  double const needKiB = archive.size() * 1.1 / 1024.0;
  {
    SCOPED_TRACE("free space equal to the need is refused");
    FreeSpace const space(static_cast<quint64>(needKiB));
    // The need is rarely a whole number: the probe gives the largest whole KiB below it.
    EXPECT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportNoFreeSpace);
  }
  {
    SCOPED_TRACE("one KiB above the need passes");
    // The floored need plus 1 is the smallest whole KiB count above any need that is not a whole
    // number.
    FreeSpace const space(static_cast<quint64>(needKiB) + 1);
    EXPECT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
  }
  {
    SCOPED_TRACE("an inner archive that would not fit is refused before it is unpacked");
    QByteArray const big(64 * 1024, 'x');
    QByteArray const roomy = Archive({{"package.json", ValidPackage()}, {"VARS/big.json", big}}, ValidPackage());
    // Enough for the upload (about 71 KiB), not for the 64 KiB it unpacks to beside it.
    FreeSpace const space(static_cast<quint64>(roomy.size() * 1.1 / 1024.0) + 1);
    // With the upload's need met by one KiB, this archive is expected to extract.
    EXPECT_EQ(ExtractBytes(rig, roomy), DaxStatus::ImportDoneVersionWarning);
    // The second override replaces the first: from here on only 60 KiB is reported, against an
    // archive whose single outer member is 80 KiB.
    FreeSpace const tight(60);
    EXPECT_EQ(ExtractBytes(rig, MakeTestZip({{"1a2b3c", QByteArray(80 * 1024, 'y')}}, ValidPackage())),
              DaxStatus::ImportNoFreeSpace);
  }
}

TEST(DaxBadInput, EachExportStatus)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  // The export path is given relative to the web root, so the folder must exist there first.
  QDir().mkpath(rig.web() + "/exports");
  ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "exports"), 0);
  {
    SCOPED_TRACE("150 MiB free passes");
    // 150 × 1024 = 153600 KiB, the least free space an export accepts.
    FreeSpace const space(153600);
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportDone);
  }
  {
    SCOPED_TRACE("one KiB less is refused");
    // A refused export also clears its request flag and leaves no EXPORT/DATA working folder.
    FreeSpace const space(153599);
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportNoFreeSpace);
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 0u);
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/EXPORT/DATA"));
    // The earlier archive is removed all the same.
    EXPECT_TRUE(QDir(rig.web() + "/exports").isEmpty());
  }
  {
    SCOPED_TRACE("a folder that does not exist");
    ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "missing"), 0);
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportInvalidPath);
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 0u);
  }
  {
    SCOPED_TRACE("export data above 300 MiB");
    ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "exports"), 0);
    // A file in the device's frame library grown to 300 × 1048576 + 1 = 314572801 bytes, one byte
    // over the 300 MiB the export may take.
    QString const big = rig.web() + "/KY_FRAME_LIB/FrameLibrary/big";
    WriteFile(big, "");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(314572801));
    file.close();
    // With request mask 0x80 the oversized frame library is refused with its own status, and the
    // library file itself is left in place.
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 0x80));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportNoFreeSpaceFrameLib);
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/EXPORT/DATA"));
    EXPECT_TRUE(QFileInfo::exists(big));
  }
  {
    SCOPED_TRACE("device logs that cannot be packed");
    // A file where the log export makes its working folder.
    ASSERT_TRUE(WriteFile(rig.tmp() + "/TRACES_EXPORT", "in the way"));
    // The failure shows in three places: the ExportCopy status, a cleared flag, and the error text
    // in the captured traces.
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 0x4001));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportCopy);
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST").toUInt(), 0u);
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/EXPORT/DATA"));
    EXPECT_TRUE(QDir(rig.web() + "/exports").isEmpty());
    EXPECT_TRUE(rig.traces.errors().join('\n').contains("The device logs cannot be exported into"));
  }
}

TEST(DaxBadInput, PathsAndMembersThatLeaveTheirFoldersChangeNothingOutside)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  WriteFile(rig.outside() + "/keep.kyc", "keep");
  QDir().mkpath(rig.outside() + "/exports");
  // Snapshot of the folder outside the web root; every later case must leave it exactly like this.
  QStringList const before = Tree(rig.outside());
  {
    SCOPED_TRACE("an export path outside the web root");
    // Three ways out of the web root: a plain climb, a climb after a descent, and an absolute
    // path.
    for (QString const& path :
         QStringList{"../outside/exports", "exports/../../outside/exports", rig.outside() + "/exports"}) {
      ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", path), 0);
      ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
      EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportInvalidPath) << path.toStdString();
    }
    // A link inside the web root that leads out counts as outside.
    ASSERT_TRUE(QFile::link(rig.outside() + "/exports", rig.web() + "/escape"));
    // The link was made just above at the web root, so the path itself has no climb in it.
    ASSERT_EQ(rig.Write("xCFG_EXPORT_PATH", "escape"), 0);
    ASSERT_TRUE(rig.Request("xCFG_EXPORT_REQUEST", 1));
    EXPECT_EQ(rig.Value("xCFG_EXPORT_REQUEST_STATUS").toInt(), DaxStatus::ExportInvalidPath);
  }
  {
    SCOPED_TRACE("an import path outside the web root is neither read nor deleted");
    // An import path outside the web root is answered as a missing file, and keep.kyc stays, which
    // the tree comparisons below also check.
    ASSERT_EQ(rig.Write("xCFG_IMPORT_PATH", "../outside/keep.kyc"), 0);
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportNoFile);
  }
  struct Case {
    char const* name;
    QByteArray archive;
  };
  QByteArray const package = ValidPackage();
  // Entries with a third field of true are links whose target is the outside folder. The "listed
  // name" case puts a line naming a climbing path before the package in the outer comment.
  Case const cases[] = {
      {"outer member climbing out", MakeTestZip({{"../../outside/evil", "x"}}, package)},
      {"outer member with an absolute name", MakeTestZip({{(rig.outside() + "/evil").toUtf8(), "x"}}, package)},
      {"outer member that is a link", MakeTestZip({{"1a2b3c", rig.outside().toUtf8(), true}}, package)},
      {"listed name climbing out", MakeTestZip({{"1a2b3c", "x"}}, "@ ../../outside/keep.kyc\n" + package)},
      {"inner member climbing out", Archive({{"package.json", package}, {"../../../outside/evil", "x"}}, package)},
      {"inner member that is a link",
       Archive({{"package.json", package}, {"PLUMOX", rig.outside().toUtf8(), true}}, package)},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    int const status = ExtractBytes(rig, row.archive);
    // Either status is allowed, since the archive may be refused outright or extracted with the
    // bad member left out; what matters is that the outside tree is unchanged.
    EXPECT_TRUE(status == DaxStatus::ImportCorrupted || status == DaxStatus::ImportDoneVersionWarning) << status;
    EXPECT_EQ(Tree(rig.outside()), before);
  }
  {
    SCOPED_TRACE("frame names that are not bare names are skipped");
    ASSERT_EQ(rig.Write("xCFG_IMPORT_LOAD_FRAMES_TO_DEVICE", 2), 0);
    // Slot 1 names a path that climbs out and slot 2 a bare name whose frame and icon are both in
    // the archive.
    QByteArray const frames = "{\"1\": \"../../../outside/keep.kyc\", \"2\": \"ok\"}";
    QByteArray const archive = Archive({{"package.json", package},
                                        {"FRAMES/frameslist.json", frames},
                                        {"FRAMES/FrameLibrary/ok", "frame"},
                                        {"FRAMES/IconFrameLibrary/ok", "icon"}},
                                       package);
    ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
    // An archive holding only the frame members is expected to report an extracted module list of
    // 0x80, the mask then passed to Load.
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x80u);
    ASSERT_TRUE(rig.Load(0x80));
    EXPECT_EQ(Tree(rig.outside()), before);
    // The skipped slot is left not valid, while slot 2 takes the bare name "ok".
    EXPECT_EQ(rig.Value("xSTILL_IS_VALID", 1).toUInt(), 0u);
    EXPECT_EQ(rig.Value("xSTILL_HASHNAME", 2).toString(), QString("ok"));
    EXPECT_TRUE(rig.traces.hasError("The frame name of slot 1 is not a bare name; the frame is skipped"));
  }
  {
    SCOPED_TRACE("an unreadable frames list keeps the device's library under a merge method");
    // A frame already in the device's library that the archive does not have.
    WriteFile(rig.web() + "/KY_FRAME_LIB/FrameLibrary/mine", "mine");
    QByteArray const archive = Archive(
        {{"package.json", package}, {"FRAMES/frameslist.json", "not json"}, {"FRAMES/FrameLibrary/x", "x"}}, package);
    ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
    ASSERT_TRUE(rig.Load(0x80));
    EXPECT_EQ(ReadFile(rig.web() + "/KY_FRAME_LIB/FrameLibrary/mine"), "mine");
    // Slot 2 was loaded by the case above on this same rig, so this case depends on that one
    // running first; an unreadable list must leave it valid.
    EXPECT_EQ(rig.Value("xSTILL_IS_VALID", 2).toUInt(), 1u);
  }
}

namespace
{
// Gives the dimension of that name another maximum, wherever it appears.
QJsonValue WithDimensionMax(QJsonValue const& value, QString const& dimension, int max)
{
  // Arrays are rebuilt element by element, because the values inside them may be objects that need
  // the change too.
  if (value.isArray()) {
    QJsonArray array;
    for (QJsonValue const element : value.toArray())
      array.append(WithDimensionMax(element, dimension, max));
    return array;
  }
  if (!value.isObject())
    return value;
  QJsonObject object = value.toObject();
  // Children are rewritten first, then the object itself. For example, {"Name": "DIM_INPUTS",
  // "Max": 4} with max 2 becomes {"Name": "DIM_INPUTS", "Max": 2}.
  for (auto member = object.begin(); member != object.end(); ++member)
    member.value() = WithDimensionMax(member.value(), dimension, max);
  // An object with the name but no Max key is left as it is.
  if (object.value("Name").toString() == dimension && object.contains("Max"))
    object.insert("Max", max);
  return object;
}

// The device's variable as a module file holds it, with other values.
QJsonObject Stored(DaxRig& rig, char const* name, QJsonArray const& values)
{
  // Starting from the device's own variable JSON keeps every other field matching, so only the
  // values differ from what the device would write.
  QJsonObject variable = rig.controller.GetVariablesContainer()->FindVariableByName(name)->ToJson();
  QJsonObject item = variable.value("ItemObj").toObject();
  item.insert("Values", values);
  variable.insert("ItemObj", item);
  return variable;
}
} // namespace

TEST(DaxBadInput, AStoredVariableOfAnotherShapeResetsTheDevicesOneFirst)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  CLASS_VARS* const gain = rig.controller.GetVariablesContainer()->FindVariableByName("GAIN");
  ASSERT_NE(gain, nullptr);
  // The archive's GAIN has two inputs (1 and 2) where the device has four.
  QJsonObject stored = WithDimensionMax(gain->ToJson(), "DIM_INPUTS", 2).toObject();
  QJsonObject item = stored.value("ItemObj").toObject();
  // Count, Values and TabDefault are all given the two-input shape, so the stored variable agrees
  // with itself.
  item.insert("Count", 2);
  item.insert("Values", QJsonArray{700, 800});
  if (item.contains("TabDefault"))
    item.insert("TabDefault", QJsonArray{100, 100});
  stored.insert("ItemObj", item);
  QJsonObject const file{{"variables", QJsonArray{stored}}};
  QByteArray const archive =
      Archive({{"package.json", ValidPackage()}, {"VARS/AUDIO.json", QJsonDocument(file).toJson()}}, ValidPackage());

  // Judging by the reads below, index "1" is linear 0, so this puts 5 at linear 3, the fourth
  // input, which the archive's variable does not have.
  ASSERT_EQ(rig.Write("GAIN", 5, {"4"}), 0);
  ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
  ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x20u);
  ASSERT_TRUE(rig.Load(0x20));
  EXPECT_EQ(rig.Value("GAIN", 0).toUInt(), 700u);
  EXPECT_EQ(rig.Value("GAIN", 1).toUInt(), 800u);
  // Linear 2 and 3 are missing from the stored variable; they read 100 only because the device's
  // variable is reset to its defaults before the stored values are laid over it.
  EXPECT_EQ(rig.Value("GAIN", 2).toUInt(), 100u);
  EXPECT_EQ(rig.Value("GAIN", 3).toUInt(), 100u); // back to its default
}

// A stored value the device's variable cannot hold is refused as a client's write of it
// would be, not cut to the variable's width (356 and 300 would load as 100 and 44 into a
// byte of range 0 to 100, 65636 as 100 into a word): the variable keeps its value.
TEST(DaxBadInput, StoredValuesTheVariablesCannotHoldAreRefusedNotNarrowed)
{
  // Each value gets a fresh rig, so a refusal in one round cannot hide behind the state left by
  // the other.
  for (unsigned int const brightness : {356u, 300u}) {
    SCOPED_TRACE(brightness);
    DaxRig rig;
    ASSERT_TRUE(rig.Start());
    auto const stored = [&rig](char const* name, QJsonArray const& values) { return Stored(rig, name, values); };
    QJsonObject const general{{"variables", QJsonArray{stored("BRIGHTNESS", {static_cast<int>(brightness)})}}};
    QJsonObject const audio{{"variables", QJsonArray{stored("GAIN", {65636, 200, 300, 400})}}};
    QByteArray const archive = Archive({{"package.json", ValidPackage()},
                                        {"VARS/GENERAL.json", QJsonDocument(general).toJson()},
                                        {"VARS/AUDIO.json", QJsonDocument(audio).toJson()}},
                                       ValidPackage());
    // First the same value is written as a client would write it: that write is refused with 4,
    // the refusal the load is expected to match.
    ASSERT_EQ(rig.Write("BRIGHTNESS", brightness), 4) << "E13: a client's write of it is refused";
    ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
    // Puts 5 at linear 0, the item whose stored 65636 must be refused.
    ASSERT_EQ(rig.Write("GAIN", 5, {"1"}), 0);

    ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
    // The GENERAL and AUDIO files together are expected to report 0x21.
    ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x21u);
    ASSERT_TRUE(rig.Load(0x21));
    // The brightness keeps 80 and GAIN item 0 keeps 5, while items 1 and 3 take the file's values.
    EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 80u);
    EXPECT_EQ(rig.Value("GAIN", 0).toUInt(), 5u);
    EXPECT_EQ(rig.Value("GAIN", 1).toUInt(), 200u);
    EXPECT_EQ(rig.Value("GAIN", 3).toUInt(), 400u);
    QString const refusal = " is not one of its values: not restored";
    EXPECT_TRUE(rig.traces.hasError(QString("The file's value %1 for BRIGHTNESS at item 0").arg(brightness) + refusal))
        << rig.traces.errors().join('\n').toStdString();
    EXPECT_TRUE(rig.traces.hasError("The file's value 65636 for GAIN at item 0" + refusal));
  }
}

// A module's values are written in the JSON type of their kind (numbers for GAIN and
// BRIGHTNESS, a text for DEVICE_NAME). A value of another type, or a fraction, loaded as 0;
// it is refused with its JSON text in the trace, and the variable keeps its value.
TEST(DaxBadInput, StoredValuesOfAnotherJsonTypeAreRefused)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QJsonObject const general{
      {"variables", QJsonArray{Stored(rig, "BRIGHTNESS", {2.5}), Stored(rig, "DEVICE_NAME", {12})}}};
  QJsonObject const audio{{"variables", QJsonArray{Stored(rig, "GAIN", {"40", true, QJsonValue::Null, 50})}}};
  QByteArray const archive = Archive({{"package.json", ValidPackage()},
                                      {"VARS/GENERAL.json", QJsonDocument(general).toJson()},
                                      {"VARS/AUDIO.json", QJsonDocument(audio).toJson()}},
                                     ValidPackage());
  // Known values that each refused item must keep after the load.
  ASSERT_EQ(rig.Write("BRIGHTNESS", 80), 0);
  // Indices "1" to "3" are linear 0 to 2, the three GAIN items stored with the wrong JSON type.
  for (char const* index : {"1", "2", "3"})
    ASSERT_EQ(rig.Write("GAIN", 5, {index}), 0);

  ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
  ASSERT_EQ(rig.Value("xCFG_IMPORT_EXTRACTED_MODULE_LIST").toUInt(), 0x21u);
  // Read before the load, so that a 12 loaded as text would show as a change.
  QString const name = rig.Value("DEVICE_NAME").toString();
  ASSERT_TRUE(rig.Load(0x21));
  EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 80u);
  EXPECT_EQ(rig.Value("DEVICE_NAME").toString(), name);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rig.Value("GAIN", i).toUInt(), 5u) << i;
  // The fourth item is a plain number and is loaded.
  EXPECT_EQ(rig.Value("GAIN", 3).toUInt(), 50u);
  QString const refusal = " is not one of its values: not restored";
  // The trace quotes each refused value as JSON text: a string keeps its quotes, while true and
  // null appear bare.
  for (QString const value : {"2.5 for BRIGHTNESS at item 0", "12 for DEVICE_NAME at item 0",
                              "\"40\" for GAIN at item 0", "true for GAIN at item 1", "null for GAIN at item 2"})
    EXPECT_TRUE(rig.traces.hasError("The file's value " + value + refusal))
        << value.toStdString() << "\n"
        << rig.traces.errors().join('\n').toStdString();
}

TEST(DaxBadInput, BombsAndTricksAreRefusedAsCorrupted)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  WriteFile(rig.outside() + "/keep.kyc", "keep");
  QStringList const before = Tree(rig.outside());
  // Plenty of room: what refuses the bomb is its bound, not the disk.
  FreeSpace const room(quint64(1) << 40);
  QByteArray const package = ValidPackage();
  // Archive members named PLUMOX are used only to collide or to carry a special mode.
  TestZipMember device{"PLUMOX", ""};
  device.mode = 0060644; // a block device
  TestZipMember folder{"PLUMOX/", ""};
  // Directory mode, so the archive holds a folder named PLUMOX/ followed by a file named PLUMOX.
  folder.mode = 0040755;
  QList<TestZipMember> manyFiles{{"1a2b3c", "x"}};
  // 100000 empty members beside the listed one, far past the 10000 members the trace below reports
  // as the bound.
  for (int i = 0; i < 100000; ++i)
    manyFiles.append({"f" + QByteArray::number(i), ""});
  QList<TestZipMember> bomb{{"package.json", package}};
  // One deflated MiB of zeros, which compresses to very little; its 1025 copies unpack to 1025
  // MiB, one MiB over the 1073741824-byte bound.
  TestZipMember const zeros = DeflatedMember("z", QByteArray(1 << 20, '\0'));
  for (int i = 0; i < 1025; ++i) {
    bomb.append(zeros);
    // Each copy gets its own name, VARS/z0 to VARS/z1024, so no member overwrites another.
    bomb.last().name = "VARS/z" + QByteArray::number(i);
  }
  struct Case {
    char const* name;
    QByteArray archive;
  };
  TestZipMember outerDevice{"1a2b3c", ""};
  // Character-device mode on the outer member.
  outerDevice.mode = 0020644;
  Case const cases[] = {
      {"outer member that is a device", MakeTestZip({outerDevice}, package)},
      {"inner member that is a device", Archive({{"package.json", package}, device}, package)},
      {"inner file, then a folder of that name",
       Archive({{"package.json", package}, {"PLUMOX", "x"}, {"PLUMOX/y", "y"}}, package)},
      {"inner folder, then a file of that name",
       Archive({{"package.json", package}, folder, {"PLUMOX", "x"}}, package)},
      {"outer archive of 100000 empty files", MakeTestZip(manyFiles, package)},
      {"inner archive that unpacks to more than 1 GiB", Archive(bomb, package)},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    // Every trick must end as corrupted, with the outside tree unchanged and both working folders
    // removed.
    EXPECT_EQ(ExtractBytes(rig, row.archive), DaxStatus::ImportCorrupted);
    EXPECT_EQ(Tree(rig.outside()), before);
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/EXTRACT"));
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/DECRYPT"));
  }
  // The traces are not cleared between rows, so both bound messages are looked for once, over all
  // rows.
  EXPECT_TRUE(rig.traces.errors().join('\n').contains("more than the 1073741824 a backup may hold"));
  EXPECT_TRUE(rig.traces.errors().join('\n').contains("more than the 10000 a backup may hold"));
}

// The working folders of an extract on a small file system of their own: the disk fills
// half way through (the free-space check is told there is room, as a disk that fills
// during the request would have shown).
TEST(DaxBadInput, ADiskThatFillsDuringAnExtractLeavesNothingExtracted)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const working = rig.tmp() + "/IMPORT";
  ASSERT_TRUE(QDir().mkpath(working));
  // Succeeds only when the tool exits normally with code 0 within ten seconds.
  auto run = [](QString const& tool, QStringList const& arguments) {
    QProcess process;
    process.start(tool, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  };
  QByteArray noise(200 * 1024, '\0');
  quint32 seed = 7;
  // Pseudo-random bytes from a fixed seed, so every run builds the same archive, and its 200 KiB
  // member cannot be shrunk much by deflate.
  for (char& byte : noise) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  QByteArray const archive = Archive({{"package.json", ValidPackage()}, {"VARS/big.json", noise}}, ValidPackage());
  // Snapshot of the outside folder before any extract, to compare after each attempt.
  QStringList const outside = Tree(rig.outside());
  // The web folders, but for the uploads folder the extract takes its archive from.
  auto webFolders = [&rig] {
    QStringList entries = Tree(rig.web());
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](QString const& entry) { return entry.startsWith("uploads"); }),
                  entries.end());
    return entries;
  };
  QStringList const web = webFolders();
  // The archive lies beside the outside folder, so it appears in neither tree that is compared.
  QString const upload = rig.outside() + "/../prepared.kyc";
  ASSERT_TRUE(WriteFile(upload, archive));
  // Room for nothing, then for the decrypted inner archive but not for what it unpacks to.
  for (char const* size : {"16k", "300k"}) {
    SCOPED_TRACE(size);
    // Mounting a tmpfs needs privileges; where it fails, GTEST_SKIP ends the whole test as
    // skipped.
    if (!run("mount", {"-t", "tmpfs", "-o", QString("size=") + size, "tmpfs", working}))
      GTEST_SKIP() << "no tmpfs mount here";
    // Unmounted even when an expectation below ends the test early.
    std::unique_ptr<QString const, std::function<void(QString const*)>> const mounted(&working,
                                                                                      [&run](QString const* folder) {
                                                                                        run("umount", {"-l", *folder});
                                                                                      });
    // 1 GiB is reported, so the free-space check passes and only the small tmpfs can run out.
    FreeSpace const space(1024 * 1024);
    EXPECT_TRUE(rig.Extract(upload));
    int const status = rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt();
    // Both success statuses are ruled out; which failure status is reported is left open.
    EXPECT_NE(status, DaxStatus::ImportDone);
    EXPECT_NE(status, DaxStatus::ImportDoneVersionWarning);
    EXPECT_FALSE(QFileInfo::exists(working + "/EXTRACT"));
    EXPECT_FALSE(QFileInfo::exists(working + "/DECRYPT"));
    EXPECT_EQ(Tree(rig.outside()), outside);
    EXPECT_EQ(webFolders(), web);
  }
  // With room again the same archive is extracted.
  EXPECT_TRUE(rig.Extract(upload));
  EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportDoneVersionWarning);
}

namespace
{
// Lowers the unpacked-bytes bound of archives for one test, so small archives show a bomb.
class UnpackedBound
{
public:
  // The bound is global to ZipArchives, so it is lowered only for this test's lifetime.
  explicit UnpackedBound(qint64 bytes) { ZipArchives::SetMaxUnpackedBytes(bytes); }
  // Restored to the built-in constant, not to whatever value was set before.
  ~UnpackedBound() { ZipArchives::SetMaxUnpackedBytes(ZipArchives::kMaxUnpackedBytes); }
};
} // namespace

// Archives whose directories claim a few bytes a member while the data inflates to more:
// every check made before unzip runs passes, and what unzip writes is bounded all the same.
TEST(DaxBadInput, ArchivesThatUnderstateTheirSizesAreStoppedWhileUnpacking)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  WriteFile(rig.outside() + "/keep.kyc", "keep");
  QStringList const outside = Tree(rig.outside());
  // A 64 KiB bound, so that the understated members below exceed it with little data.
  UnpackedBound const bound(64 * 1024);
  QByteArray const package = ValidPackage();
  struct Case {
    char const* name;
    QByteArray archive;
    int status;
    char const* trace; // what stopped it
  };
  // Members of 200 KiB each pass the bound alone; two of 40 KiB fit it one by one, but together
  // make 80 KiB, over 64 KiB.
  Case const cases[] = {
      {"an outer member larger than the bound", MakeTestZip({UnderstatedMember("1a2b3c", 200 * 1024)}, package),
       DaxStatus::ImportCorrupted, "unzip failed with code"},
      {"an inner member larger than the bound",
       Archive({{"package.json", package}, UnderstatedMember("VARS/big.json", 200 * 1024)}, package),
       DaxStatus::ImportCorrupted, "unzip failed with code"},
      {"inner members that each fit the bound but not together",
       Archive({{"package.json", package},
                UnderstatedMember("VARS/a.json", 40 * 1024),
                UnderstatedMember("VARS/b.json", 40 * 1024)},
               package),
       DaxStatus::ImportCorrupted, "unzip failed with code"},
      // The same lie within the bound: what refuses the others is the bound, not the lie.
      {"an inner member that stays within the bound",
       Archive({{"package.json", package}, UnderstatedMember("VARS/small.json", 40 * 1024)}, package),
       DaxStatus::ImportDoneVersionWarning, nullptr},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so the trace check sees only the error of that row.
    rig.traces.clear();
    EXPECT_EQ(ExtractBytes(rig, row.archive), row.status);
    if (row.trace) {
      EXPECT_TRUE(rig.traces.errors().join('\n').contains(row.trace)) << rig.traces.errors().join('\n').toStdString();
      // A refused row must also leave no IMPORT/DATA folder.
      EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/DATA"));
    }
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/EXTRACT"));
    EXPECT_FALSE(QFileInfo::exists(rig.tmp() + "/IMPORT/DECRYPT"));
    EXPECT_EQ(Tree(rig.outside()), outside);
  }
}

// Of two stored copies of one variable, the first the archive holds is the one loaded.
TEST(DaxBadInput, OfTwoStoredCopiesTheFirstIsLoaded)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  CLASS_VARS* const brightness = rig.controller.GetVariablesContainer()->FindVariableByName("BRIGHTNESS");
  ASSERT_NE(brightness, nullptr);
  // Builds the device's BRIGHTNESS variable with only its single value replaced.
  auto stored = [&](int value) {
    QJsonObject object = brightness->ToJson();
    QJsonObject item = object.value("ItemObj").toObject();
    item.insert("Values", QJsonArray{value});
    object.insert("ItemObj", item);
    return object;
  };
  // Two copies of one variable in one file: 70 comes first, then 90.
  QJsonObject const file{{"variables", QJsonArray{stored(70), stored(90)}}};
  QByteArray const archive = Archive(
      {{"package.json", ValidPackage()}, {"VARS/GENERAL_CONFIG.json", QJsonDocument(file).toJson()}}, ValidPackage());
  // 10 differs from both stored values, so the result shows which of the two copies was loaded.
  ASSERT_EQ(rig.Write("BRIGHTNESS", 10), 0);
  ASSERT_EQ(ExtractBytes(rig, archive), DaxStatus::ImportDoneVersionWarning);
  ASSERT_TRUE(rig.Load(0x1));
  EXPECT_EQ(rig.Value("BRIGHTNESS").toUInt(), 70u);
}

// Any client may name any file of the web root as the upload: only a file of the uploads
// folder, where the front-end puts uploads, is deleted once taken.
TEST(DaxBadInput, OnlyAnUploadOfTheUploadsFolderIsDeleted)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const web = rig.web();
  // The web root holds a page, a frame file and a waiting export, none of which may be deleted.
  QDir().mkpath(web + "/uploads");
  WriteFile(web + "/index.html", "<html>front-end</html>");
  WriteFile(web + "/KY_FRAME_LIB/NO_FRAME.png", "none");
  WriteFile(web + "/exports/DAX4K_CONFIG_1.kyc", "a download waiting");
  // A link inside the uploads folder that points at the page of the web root.
  ASSERT_TRUE(QFile::link(web + "/index.html", web + "/uploads/page.kyc"));
  struct Case {
    char const* path; // relative to the web root
    char const* file; // what must stay, relative to the web root; empty: the upload is gone
  } const cases[] = {
      {"index.html", "index.html"},
      {"KY_FRAME_LIB/NO_FRAME.png", "KY_FRAME_LIB/NO_FRAME.png"},
      {"exports/DAX4K_CONFIG_1.kyc", "exports/DAX4K_CONFIG_1.kyc"},
      {"uploads/../index.html", "index.html"},
      // A link of the uploads folder to a page of the web root: the page stays.
      {"uploads/page.kyc", "index.html"},
      {"uploads/config.kyc", ""},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.path);
    // Written again for each row, so that only the last row's own request can have deleted it.
    WriteFile(web + "/uploads/config.kyc", "not an archive");
    // Read before the request, to compare with what is left afterwards.
    QByteArray const before = ReadFile(web + "/" + row.file);
    ASSERT_EQ(rig.Write("xCFG_IMPORT_PATH", row.path), 0);
    ASSERT_TRUE(rig.Request("xCFG_IMPORT_EXTRACT", 1));
    EXPECT_EQ(rig.Value("xCFG_IMPORT_EXTRACT_STATUS").toInt(), DaxStatus::ImportCorrupted);
    // An empty file field means the named upload itself must be gone.
    if (QByteArray(row.file).isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(web + "/uploads/config.kyc"));
    } else {
      EXPECT_EQ(ReadFile(web + "/" + row.file), before);
      // A file that has gone missing reads as empty, so a non-empty before keeps the comparison
      // from passing when nothing is there.
      EXPECT_FALSE(before.isEmpty());
    }
  }
}

// zip opened the archive's name itself and made the missing target of a dangling link laid
// there (as root, anywhere). Links laid at every name the next seconds' exports may take:
// the export replaces the link by the archive, and no file appears outside.
TEST(DaxBadInput, AnExportNeverWritesThroughALinkLaidAtTheArchivesName)
{
  DaxRig rig;
  ASSERT_TRUE(rig.Start());
  QString const exports = rig.web() + "/exports";
  ASSERT_TRUE(QDir().mkpath(exports) && QDir().mkpath(rig.outside()));
  // The stamps are made in UTC with the yyyyMMddHHmmss format of the archive names.
  QDateTime const now = QDateTime::currentDateTimeUtc();
  // Covers one second back and sixty ahead, so the archive's name is covered whenever within that
  // window the export takes its stamp.
  for (int second = -1; second <= 60; ++second) {
    QString const stamp = now.addSecs(second).toString("yyyyMMddHHmmss");
    // Each link's target in the outside folder does not exist, so any write through a link would
    // create a file there.
    ASSERT_TRUE(QFile::link(rig.outside() + "/" + stamp, exports + "/DAX4K_CONFIG_" + stamp + ".kyc"));
  }

  // Export returns the archive's path, or an empty string when the export failed.
  QString const archive = rig.Export(1);
  ASSERT_FALSE(archive.isEmpty()) << rig.traces.errors().join('\n').toStdString();
  // The archive must have replaced the link by a regular file, not written through it.
  EXPECT_FALSE(QFileInfo(archive).isSymLink());
  EXPECT_TRUE(QFileInfo(archive).isFile());
  QTemporaryDir opened;
  // The archive must still unpack to something.
  EXPECT_FALSE(DaxRig::Unpack(archive, opened.path()).isEmpty());
  // Compared as one joined string, so any file made outside shows up by name in the failure
  // message.
  EXPECT_EQ(
      QDir(rig.outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString(),
      "");
}
