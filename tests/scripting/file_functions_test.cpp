/*
 * Runs Lua snippets through LibraryCaseRunner against a temporary installation and checks the
 * simulator_ file functions: sizes, SHA-256 digests, image probes and scaled copies, file copies,
 * free space and still-frame imports. Before each test the fixture points the web root and TMPDIR
 * under the installation's root and creates image and data files there. Check and Expect replace
 * "@" in snippets and expected texts with that root; Check compares a case row, while Expect
 * compares traces and results directly. Still imports run in a worker and report through
 * SetVarValue requests recorded by the rig, which ImportWrites collects.
 */
#include "library_case.h"

#include "support/environment_value.h"
#include "support/file_size_cap.h"
#include "support/temp_install.h"
#include "support/test_files.h"
#include "utils/install_paths.h"
#include "utils/process_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSettings>
#include <QStorageInfo>

#include <string>

namespace
{

// A partition (with its installation), a device web root with the still-frame folders, a
// temporary folder, and a folder outside all three; plus a few image files in the web root.
class FileFunctions : public ::testing::Test
{
protected:
  // Members initialize in declaration order, so m_install exists before the two environment values
  // read its root.
  FileFunctions()
      : m_webRoot("VARUDUDUDU_WEB_ROOT", m_install.root() + "/web"), m_temp("TMPDIR", m_install.root() + "/tmp")
  {
  }

  void SetUp() override
  {
    // The frame library, icon library and thumbnail folders receive still imports; outside lies
    // beyond every device place.
    for (QString const folder : {"/web/KY_FRAME_LIB/FrameLibrary", "/web/KY_FRAME_LIB/IconFrameLibrary",
                                 "/web/FRAMELIB_THUMBNAIL", "/web/upload", "/tmp", "/outside"})
      ASSERT_TRUE(QDir().mkpath(Root() + folder));
    // A 40 × 20 PNG and a 30 × 30 JPEG give the widths and heights the image tests expect.
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(Web("/upload/wide.png"), "PNG"));
    ASSERT_TRUE(QImage(30, 30, QImage::Format_RGB32).save(Web("/upload/square.jpg"), "JPEG"));
    QByteArray png;
    ASSERT_TRUE(ReadFile(Web("/upload/wide.png"), png));
    // The first half of a valid PNG keeps its header, so its format is recognized, yet it counts
    // as corrupted and has no size.
    ASSERT_TRUE(WriteFile(Web("/upload/broken.png"), png.left(png.size() / 2)));
    ASSERT_TRUE(WriteFile(Web("/upload/notes.txt"), "not an image\n"));
    // Three bytes whose size and digest the tests know; empty.bin gives the digest of no input.
    ASSERT_TRUE(WriteFile(Web("/upload/abc.bin"), "abc"));
    ASSERT_TRUE(WriteFile(Web("/upload/empty.bin"), ""));
    ASSERT_TRUE(WriteFile(Root() + "/outside/keep.txt", "keep"));
  }

  QString Root() const { return m_install.root(); }
  QString Web(QString const& path) const { return Root() + "/web" + path; }

  // Replaces every "@" of a snippet with the root folder.
  void Check(LibraryCase row, std::string const& code)
  {
    // row.code points into expanded, which lives until this method returns, so the pointer stays
    // valid for runner.Check.
    std::string const expanded = QString::fromStdString(code).replace('@', Root()).toStdString();
    row.code = expanded.c_str();
    for (QString& result : row.results)
      result.replace('@', Root());
    for (QString& trace : row.traces)
      trace.replace('@', Root());
    runner.Check(row);
  }

  // Like Check, for calls that also write program traces (checked by the caller) or whose
  // worker traces may arrive while a later snippet runs.
  void Expect(std::string const& code, QStringList traces, QStringList results)
  {
    SCOPED_TRACE(code);
    // Runs without a case row, then compares what this one snippet traced and showed.
    runner.Run(QString::fromStdString(code).replace('@', Root()).toUtf8().constData());
    for (QString& trace : traces)
      trace.replace('@', Root());
    EXPECT_EQ(runner.Traces(), traces);
    EXPECT_EQ(runner.Results(), results);
  }

  // Declared first: the members below use its root in their initializers.
  TempInstall m_install;
  EnvironmentValue m_webRoot;
  EnvironmentValue m_temp;
  bool m_tempMade = QDir().mkpath(m_install.root() + "/tmp"); // before the runner's own folder
  LibraryCaseRunner runner;
};

// Trace written by several functions when the path argument is not text.
QString const kFilePathTrace = QStringLiteral("Invalid \"filePath\" during image file traitment.");

TEST_F(FileFunctions, FileSize)
{
  Check({"a file", nullptr, {}, {}, {"integer:3"}}, "show(simulator_GetFileSize('@/web/upload/abc.bin'))");
  // A folder counts as missing: its size is -1, as for a file that does not exist.
  Check({"a folder", nullptr, {}, {"File doesn't exist."}, {"integer:-1"}},
        "show(simulator_GetFileSize('@/web/upload'))");
  Check({"missing", nullptr, {}, {"File doesn't exist."}, {"integer:-1"}}, "show(simulator_GetFileSize('@/web/none'))");
  Check({"number as path", nullptr, {}, {kFilePathTrace}, {"integer:-1"}}, "show(simulator_GetFileSize(12))");
  // A wrong argument count gives 0, not the -1 of a failed lookup.
  Check({"two arguments", nullptr, {}, {"Number of invalid parameters for GetFileSize function."}, {"integer:0"}},
        "show(simulator_GetFileSize('a', 'b'))");
}

TEST_F(FileFunctions, Sha256Digest)
{
  // Digests of the three bytes of abc.bin and of the empty file. A missing file or a folder gives
  // an empty string.
  QString const abc = QStringLiteral("string:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  QString const none = QStringLiteral("string:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Check({"three bytes", nullptr, {}, {}, {abc}}, "show(simulator_GetSHA256FromFile('@/web/upload/abc.bin'))");
  Check({"empty file", nullptr, {}, {}, {none}}, "show(simulator_GetSHA256FromFile('@/web/upload/empty.bin'))");
  Check({"missing file", nullptr, {}, {"File doesn't exist."}, {"string:"}},
        "show(simulator_GetSHA256FromFile('@/web/none'))");
  Check({"a folder", nullptr, {}, {"File doesn't exist."}, {"string:"}}, "show(simulator_GetSHA256FromFile('@/web'))");
  Check({"number as path", nullptr, {}, {kFilePathTrace}, {"string:"}}, "show(simulator_GetSHA256FromFile(1))");
  Check({"no argument", nullptr, {}, {"Number of invalid parameters for GetSHA256FromFile function."}, {"string:"}},
        "show(simulator_GetSHA256FromFile())");

  // A file larger than one read chunk gives the digest of all its bytes.
  QByteArray const large(300000, 'x');
  ASSERT_TRUE(WriteFile(Web("/upload/large.bin"), large));
  QString const expected = QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex();
  Check({"large file", nullptr, {}, {}, {"string:" + expected}},
        "show(simulator_GetSHA256FromFile('@/web/upload/large.bin'))");
}

TEST_F(FileFunctions, ImageTests)
{
  // Each row holds one file's format result, corruption result and size, with the traces the size
  // call writes.
  struct Row {
    char const* file;
    char const* formatValid;
    char const* corrupted;
    char const* size;
    QStringList sizeTraces;
  };
  // Only the missing file makes the size call trace. broken.png passes the format test, yet it is
  // corrupted and has no size.
  Row const rows[] = {
      {"wide.png", "boolean:true", "boolean:false", "integer:40,integer:20", {}},
      {"square.jpg", "boolean:true", "boolean:false", "integer:30,integer:30", {}},
      {"broken.png", "boolean:true", "boolean:true", "integer:0,integer:0", {}},
      {"notes.txt", "boolean:false", "boolean:true", "integer:0,integer:0", {}},
      {"missing.png",
       "boolean:false",
       "boolean:true",
       "integer:0,integer:0",
       {"Can not open \"@/web/upload/missing.png\" during image file traitment."}},
  };
  for (Row const& row : rows) {
    std::string const path = std::string("'@/web/upload/") + row.file + "'";
    Check({row.file, nullptr, {}, {}, {row.formatValid}}, "show(simulator_IsImageFormatValid(" + path + "))");
    Check({row.file, nullptr, {}, {}, {row.corrupted}}, "show(simulator_IsImageCorrupted(" + path + "))");
    Check({row.file, nullptr, {}, row.sizeTraces, {row.size}}, "show(simulator_GetWidthHeightFromImage(" + path + "))");
  }
  Check({"format of a number", nullptr, {}, {kFilePathTrace}, {"boolean:false"}},
        "show(simulator_IsImageFormatValid(1))");
  Check({"corruption of a number", nullptr, {}, {kFilePathTrace}, {"boolean:true"}},
        "show(simulator_IsImageCorrupted(1))");
  // Without an argument, the size call shows one empty result instead of two integers.
  Check({"size without argument",
         nullptr,
         {},
         {"Number of invalid parameters for GetWidthHeightFromImage function."},
         {""}},
        "show(simulator_GetWidthHeightFromImage())");
  // This function's own text for a non-text path, without the quotes of kFilePathTrace.
  Check({"size of a number", nullptr, {}, {"Invalid filePath during image file traitment."}, {"integer:0,integer:0"}},
        "show(simulator_GetWidthHeightFromImage(1))");
}

TEST_F(FileFunctions, CreateScaledImage)
{
  // Shared start of the call, with wide.png as the source. Each case adds the destination, width,
  // height, format name and whether the aspect ratio is kept.
  std::string const call = "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/upload/wide.png', ";
  Check({"kept aspect ratio", nullptr, {}, {}, {"boolean:true"}}, call + "'@/web/small.png', 10, 10, 'png', true))");
  // 40 × 20 fitted into 10 × 10 with its ratio kept gives 10 × 5.
  EXPECT_EQ(QImage(Web("/small.png")).size(), QSize(10, 5));
  Check({"exact size", nullptr, {}, {}, {"boolean:true"}}, call + "'@/web/exact.png', 10, 10, 'PNG', false))");
  // With the ratio not kept, the image is stretched to the full 10 × 10; the format name is
  // accepted as "png" and as "PNG".
  EXPECT_EQ(QImage(Web("/exact.png")).size(), QSize(10, 10));
  // The named format wins over the suffix; an unknown name falls back to the suffix.
  Check({"named format", nullptr, {}, {}, {"boolean:true"}}, call + "'@/web/named.png', 8, 8, 'jpg', true))");
  // The file ends in .png but holds JPEG data.
  EXPECT_EQ(QImageReader(Web("/named.png")).format(), "jpeg");
  Check({"unknown format", nullptr, {}, {}, {"boolean:true"}}, call + "'@/web/suffix.png', 8, 8, 'nope', true))");
  EXPECT_EQ(QImageReader(Web("/suffix.png")).format(), "png");

  Check({"missing source", nullptr, {}, {"File doesn't exist during image file creation."}, {"boolean:false"}},
        "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/none.png', '@/web/x.png', 8, 8, 'PNG', true))");
  // With five arguments, the missing aspect flag is traced before the count, and the call fails.
  Check({"five arguments",
         nullptr,
         {},
         {"Invalid aspect ratio during image file creation.",
          "Number of invalid parameters for CreateImageWithWidthHeightAndSaveAtPath function."},
         {"boolean:false"}},
        call + "'@/web/x.png', 8, 8, 'PNG'))");
  // A text width is traced, and the runner also records a Lua argument-parsing error.
  Expect(call + "'@/web/x.png', '8', 8, 'PNG', true))", {"Invalid width during image file creation."},
         {"boolean:false"});
  EXPECT_TRUE(runner.Errors().last().contains("An error has been encountered while parsing arguments"));
  // A zero width writes no trace. The failure shows only as an error naming the file not created,
  // and no file appears.
  Expect(call + "'@/web/zero.png', 0, 8, 'PNG', true))", {}, {"boolean:false"});
  EXPECT_TRUE(runner.Errors().last().endsWith(Web("/zero.png") + " wasn't created"));
  EXPECT_FALSE(QFileInfo::exists(Web("/zero.png")));
  // The destination is an existing file outside every device place: the write is refused and the
  // file keeps its content.
  Check({"outside the device folders",
         nullptr,
         {},
         {"Cannot write \"@/outside/keep.txt\": outside the device folders."},
         {"boolean:false"}},
        call + "'@/outside/keep.txt', 8, 8, 'PNG', true))");
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
}

TEST_F(FileFunctions, CopyFile)
{
  Check({"copy", nullptr, {}, {}, {"boolean:true"}},
        "show(simulator_CopyFile('@/web/upload/abc.bin', '@/tmp/copy.bin'))");
  EXPECT_EQ(ReadFile(Root() + "/tmp/copy.bin"), "abc");
  // Copying onto an existing file replaces it; the empty source leaves an empty copy.
  Check({"replaces the destination", nullptr, {}, {}, {"boolean:true"}},
        "show(simulator_CopyFile('@/web/upload/empty.bin', '@/tmp/copy.bin'))");
  EXPECT_EQ(ReadFile(Root() + "/tmp/copy.bin"), "");
  ASSERT_TRUE(WriteFile(Root() + "/tmp/copy.bin", "old"));
  // A failed copy leaves the destination's old content.
  Check({"missing source keeps the destination", nullptr, {}, {}, {"boolean:false"}},
        "show(simulator_CopyFile('@/web/none', '@/tmp/copy.bin'))");
  EXPECT_EQ(ReadFile(Root() + "/tmp/copy.bin"), "old");
  Check({"outside the device folders",
         nullptr,
         {},
         {"Cannot write \"@/outside/keep.txt\": outside the device folders."},
         {"boolean:false"}},
        "show(simulator_CopyFile('@/web/upload/abc.bin', '@/outside/keep.txt'))");
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
  // One argument fails without any trace.
  Check({"one argument", nullptr, {}, {}, {"boolean:false"}}, "show(simulator_CopyFile('@/web/upload/abc.bin'))");
}

// A copy goes to a new file beside the destination, renamed over it once whole: a copy that
// fails half-way (here on a full disk) leaves the old destination as it was. (The image
// saves share the same writer; Qt's PNG writer leaks on a failed write, so they are not
// driven to fail here.)
TEST_F(FileFunctions, AFailedWriteLeavesTheDestinationWhole)
{
  // Random pixels hardly compress, so the PNG passes 64 KiB and its copy must outgrow the cap.
  QImage noise(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, QRandomGenerator::global()->generate());
  }
  ASSERT_TRUE(noise.save(Web("/upload/noise.png"), "PNG"));
  ASSERT_GT(QFileInfo(Web("/upload/noise.png")).size(), 64 * 1024);
  ASSERT_TRUE(WriteFile(Web("/kept.png"), "kept"));
  {
    // The cap holds only within this block, and the test stops if it is not active.
    FileSizeCap const cap(64 * 1024);
    ASSERT_TRUE(cap.active());
    Expect("show(simulator_CopyFile('@/web/upload/noise.png', '@/web/kept.png'))", {}, {"boolean:false"});
  }
  EXPECT_EQ(ReadFile(Web("/kept.png")), "kept");
  // Hidden files are listed too, so a leftover partial copy beside the destination would show
  // here.
  EXPECT_EQ(QDir(Root() + "/web").entryList(QDir::Files | QDir::Hidden), QStringList{"kept.png"});
}

TEST_F(FileFunctions, CopyQELImageCopiesThroughTheWorker)
{
  // The old content lets the wait see when the worker has replaced the file.
  ASSERT_TRUE(WriteFile(Web("/copy.png"), "old"));
  Check({"copy request", nullptr, {}, {}, {}}, "simulator_CopyQELImage('@/web/upload/wide.png', '@/web/copy.png')");
  // The copy runs in the worker, so the test waits for the bytes instead of checking at once.
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(Web("/copy.png")) == ReadFile(Web("/upload/wide.png")); }));

  Check({"one argument does nothing", nullptr, {}, {}, {}}, "simulator_CopyQELImage('@/web/copy.png')");
  EXPECT_TRUE(QFileInfo::exists(Web("/copy.png")));
  // A missing source writes no trace.
  Expect("simulator_CopyQELImage('@/web/none.png', '@/web/copy.png')", {}, {});
  Expect("simulator_CopyQELImage('@/web/upload/abc.bin', '@/outside/keep.txt')",
         {"Cannot write \"@/outside/keep.txt\": outside the device folders."}, {});
  // Requests run in order in the worker: once this one is done, the earlier ones are too.
  Expect("simulator_CopyQELImage('@/web/upload/abc.bin', '@/web/last.bin')", {}, {});
  EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(Web("/last.bin")); }));
  // copy.png still matches wide.png, so the request with a missing source left it alone.
  EXPECT_EQ(ReadFile(Web("/copy.png")), ReadFile(Web("/upload/wide.png")));
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
}

// One rule for every function: files are read and folders listed only inside the partition,
// the web root and the temporary folder (links resolved first); files are written or deleted
// only there, and never inside the installation. A refusal is traced and the function gives
// its own failure result (and its own trace where it has one).
TEST_F(FileFunctions, PathsStayInsideTheDevicePlaces)
{
  // The installation folder as a snippet sees it, with "@" for the root.
  QString const install = QStringLiteral("@/partition/kyVARUDUDUDU");
  // Ten bytes, the size the installation row below expects.
  ASSERT_TRUE(WriteFile(m_install.install() + "/settings.ini", "[General]\n"));
  ASSERT_TRUE(QFile::copy(Web("/upload/wide.png"), Root() + "/outside/pic.png"));
  // Links from the web root to a file outside, to the outside folder and to the installation,
  // since a path is judged by where its links lead.
  ASSERT_TRUE(QFile::link(Root() + "/outside/keep.txt", Web("/out.txt")));
  ASSERT_TRUE(QFile::link(Root() + "/outside", Web("/outdir")));
  ASSERT_TRUE(QFile::link(m_install.install(), Web("/inst")));
  ASSERT_TRUE(WriteFile(Root() + "/tmp/three.bin", "abc"));
  // Links to files that do not exist yet: a save through them would create their targets.
  ASSERT_TRUE(QFile::link(Root() + "/outside/new.png", Web("/dangling.png")));
  ASSERT_TRUE(QFile::link(m_install.install() + "/new.png", Web("/dangling-install.png")));
  // These build the traces for refused reads and for writes into the installation; writes outside
  // the places have their own text.
  auto read = [](QString const& path) { return QString("Cannot read \"%1\": outside the device folders.").arg(path); };
  auto write = [](QString const& path) {
    return QString("Cannot write \"%1\": inside the installation folder.").arg(path);
  };
  struct Row {
    char const* name;
    QString call;
    QStringList traces;
    QStringList results;
  };
  // A refused read is followed by the function's own failure trace where it has one, such as the
  // size's "File doesn't exist.".
  Row const rows[] = {
      {"size",
       "show(simulator_GetFileSize('@/outside/keep.txt'))",
       {read("@/outside/keep.txt"), "File doesn't exist."},
       {"integer:-1"}},
      {"size through a link",
       "show(simulator_GetFileSize('@/web/out.txt'))",
       {read("@/web/out.txt"), "File doesn't exist."},
       {"integer:-1"}},
      {"size through a folder link",
       "show(simulator_GetFileSize('@/web/outdir/keep.txt'))",
       {read("@/web/outdir/keep.txt"), "File doesn't exist."},
       {"integer:-1"}},
      {"digest",
       "show(simulator_GetSHA256FromFile('@/outside/keep.txt'))",
       {read("@/outside/keep.txt"), "File doesn't exist."},
       {"string:"}},
      {"format",
       "show(simulator_IsImageFormatValid('@/outside/pic.png'))",
       {read("@/outside/pic.png")},
       {"boolean:false"}},
      {"corruption",
       "show(simulator_IsImageCorrupted('@/outside/pic.png'))",
       {read("@/outside/pic.png")},
       {"boolean:true"}},
      {"image size",
       "show(simulator_GetWidthHeightFromImage('@/outside/pic.png'))",
       {read("@/outside/pic.png"), "Can not open \"@/outside/pic.png\" during image file traitment."},
       {"integer:0,integer:0"}},
      {"scaled copy of",
       "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/outside/pic.png', '@/web/pic.png', 8, 8, 'PNG', "
       "true))",
       {read("@/outside/pic.png"), "File doesn't exist during image file creation."},
       {"boolean:false"}},
      {"copy of",
       "show(simulator_CopyFile('@/outside/keep.txt', '@/web/keep.txt'))",
       {read("@/outside/keep.txt")},
       {"boolean:false"}},
      {"worker copy of",
       "simulator_CopyQELImage('@/outside/keep.txt', '@/web/keep.txt')",
       {read("@/outside/keep.txt")},
       {}},
      {"listing", "show(#simulator_GetFilesInDirectory('@/outside'))", {read("@/outside")}, {"integer:0"}},
      {"listing through a link",
       "show(#simulator_GetFilesInDirectory('@/web/outdir'))",
       {read("@/web/outdir")},
       {"integer:0"}},
      {"copy onto the settings",
       "show(simulator_CopyFile('@/web/upload/abc.bin', '" + install + "/settings.ini'))",
       {write(install + "/settings.ini")},
       {"boolean:false"}},
      {"copy through a folder link",
       "show(simulator_CopyFile('@/web/upload/abc.bin', '@/web/inst/settings.ini'))",
       {write("@/web/inst/settings.ini")},
       {"boolean:false"}},
      {"worker copy onto the settings",
       "simulator_CopyQELImage('@/web/upload/abc.bin', '" + install + "/settings.ini')",
       {write(install + "/settings.ini")},
       {}},
      {"scaled copy into the installation",
       "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/upload/wide.png', '" + install +
           "/x.png', 8, 8, 'PNG', true))",
       {write(install + "/x.png")},
       {"boolean:false"}},
      {"scaled copy through a dangling link",
       "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/upload/wide.png', '@/web/dangling.png', 8, 8, "
       "'PNG', true))",
       {"Cannot write \"@/web/dangling.png\": outside the device folders."},
       {"boolean:false"}},
      {"scaled copy through a dangling link into the installation",
       "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/upload/wide.png', '@/web/dangling-install.png', "
       "8, 8, 'PNG', true))",
       {write("@/web/dangling-install.png")},
       {"boolean:false"}},
      // Inside the places, reading the installation included.
      {"size in the temporary folder", "show(simulator_GetFileSize('@/tmp/three.bin'))", {}, {"integer:3"}},
      {"size in the installation", "show(simulator_GetFileSize('" + install + "/settings.ini'))", {}, {"integer:10"}},
      {"listing in the installation", "show(#simulator_GetFilesInDirectory('" + install + "'))", {}, {"integer:1"}},
      {"copy into the partition",
       "show(simulator_CopyFile('@/web/upload/abc.bin', '@/partition/abc.bin'))",
       {},
       {"boolean:true"}},
  };
  for (Row const& row : rows)
    Check({row.name, nullptr, {}, row.traces, row.results}, row.call.toStdString());
  // The worker's copies run in order: once a later one is done, the refused ones are over.
  Expect("simulator_CopyQELImage('@/web/upload/abc.bin', '@/web/last.bin')", {}, {});
  EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(Web("/last.bin")); }));
  // Nothing refused was written: the settings keep their ten bytes, and no file appeared through a
  // link. Only the copy into the partition took place.
  EXPECT_EQ(ReadFile(m_install.install() + "/settings.ini"), "[General]\n");
  EXPECT_FALSE(QFileInfo::exists(m_install.install() + "/x.png"));
  EXPECT_FALSE(QFileInfo::exists(Web("/keep.txt")));
  EXPECT_FALSE(QFileInfo::exists(Web("/pic.png")));
  EXPECT_FALSE(QFileInfo::exists(Root() + "/outside/new.png"));
  EXPECT_FALSE(QFileInfo::exists(m_install.install() + "/new.png"));
  EXPECT_EQ(ReadFile(Root() + "/partition/abc.bin"), "abc");
}

TEST_F(FileFunctions, FreePartitionSpace)
{
  // df reports free space in 1 KiB blocks under a header line, so the second output line holds the
  // number.
  ProcessResult const df = ProcessRunner::Run("df", {"-k", "--output=avail", Root()}, QString(), 10000);
  ASSERT_TRUE(df.ok());
  qint64 const dfBlocks = df.standardOutput.split('\n').value(1).trimmed().toLongLong();
  // Before the folder exists, the call gives -1 and names the path it could not measure.
  runner.Run(QString("show(simulator_GetFreePartitionSpace('%1/with blank'))").arg(Root()).toUtf8().constData());
  EXPECT_EQ(runner.Results(), QStringList{"integer:-1"});
  EXPECT_EQ(runner.Traces(), QStringList{QString("Cannot read the free space of \"%1/with blank\".").arg(Root())});

  // Once the folder exists, the blank in its name is kept as is.
  ASSERT_TRUE(QDir().mkpath(Root() + "/with blank"));
  runner.Run(QString("show(simulator_GetFreePartitionSpace('%1/with blank'))").arg(Root()).toUtf8().constData());
  ASSERT_EQ(runner.Results().size(), 1);
  // The shown result reads "integer:N"; the part after the colon is the block count.
  qint64 const blocks = runner.Results().first().section(':', 1).toLongLong();
  // Other programs write to the same disk meanwhile: the two readings agree within 64 MiB.
  EXPECT_NEAR(blocks, dfBlocks, 65536);
  EXPECT_TRUE(runner.Traces().isEmpty());

  // The system would answer for the part before the NUL.
  Check({"NUL in the path",
         nullptr,
         {},
         {"Cannot use \"@/with blank\\0/x\": the path holds a NUL character."},
         {"integer:-1"}},
        "show(simulator_GetFreePartitionSpace('@/with blank\\0/x'))");
  // A non-text path gives -1, but two arguments give 0.
  Check({"number as path", nullptr, {}, {kFilePathTrace}, {"integer:-1"}}, "show(simulator_GetFreePartitionSpace(1))");
  Check({"two arguments",
         nullptr,
         {},
         {"Number of invalid parameters for GetFreePartitionSpace function."},
         {"integer:0"}},
        "show(simulator_GetFreePartitionSpace('/', '/'))");
}

// The writes of one import, as the rig records them ("name;index;value").
QStringList ImportWrites(LibraryCaseRunner const& runner)
{
  QStringList writes;
  // Only SetVarValue requests are kept; other signals the rig recorded are skipped.
  for (ScriptRig::Request const& request : runner.rig.requests) {
    if (request.signal == "SetVarValue")
      writes << request.arguments.join(';');
  }
  return writes;
}

bool WaitForImportEnd(LibraryCaseRunner const& runner, int imports = 1)
{
  // Imports the worker finishes, good or failed, end by writing xSTILL_IMPORT_REQUEST as 0. This
  // waits until that write appears the given number of times.
  return WaitUntil([&] { return ImportWrites(runner).count("xSTILL_IMPORT_REQUEST;;0") >= imports; });
}

TEST_F(FileFunctions, StillImport)
{
  QByteArray const image = ReadFile(Web("/upload/wide.png"));
  // The library file is named by the image's SHA-256 with a counter suffix, ".0" for the first
  // copy.
  QString const name = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() + ".0";
  Check({"import", nullptr, {}, {}, {"boolean:true"}}, "show(simulator_ImportQELFrame('@/web/upload/wide.png', 3, 5))");
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The library count comes first, then the fields of slot 3, then status 2 and the request reset.
  // The count matches the third argument plus one in these tests: 5 gives 6 here, and 1 gives 2
  // below.
  QStringList const expected{"xSTILL_LIB_FILE_COUNT;;6",
                             "xSTILL_IS_USED;3;0",
                             "xSTILL_FILENAME;3;wide.png",
                             "xSTILL_HASHNAME;3;" + name,
                             "xSTILL_FILESIZE;3;" + QString::number(image.size()),
                             "xSTILL_FILE_IMAGE_WIDTH;3;40",
                             "xSTILL_FILE_IMAGE_HEIGHT;3;20",
                             "xSTILL_IS_VALID;3;1",
                             "xSTILL_IMPORT_STATUS;;2",
                             "xSTILL_IMPORT_REQUEST;;0"};
  EXPECT_EQ(ImportWrites(runner), expected);

  QString const library = Web("/KY_FRAME_LIB/FrameLibrary/");
  EXPECT_EQ(ReadFile(library + name), image);
  // An ini file beside the image records its original name and slot.
  QSettings const information(library + "INFO_" + name, QSettings::IniFormat);
  EXPECT_EQ(information.value("Name").toString(), "wide.png");
  EXPECT_EQ(information.value("Slot").toString(), "3");
  QString const icon = Web("/KY_FRAME_LIB/IconFrameLibrary/") + name;
  EXPECT_EQ(QImageReader(icon).format(), "png");
  // The 40 × 20 image gives a 256 × 128 icon, keeping its 2:1 ratio.
  EXPECT_EQ(QImage(icon).size(), QSize(256, 128));
  // The slot's thumbnail is a link to the icon, and the uploaded source is removed.
  EXPECT_EQ(QFileInfo(Web("/FRAMELIB_THUMBNAIL/STILL_LIBRARY_3.png")).symLinkTarget(), icon);
  EXPECT_FALSE(QFileInfo::exists(Web("/upload/wide.png")));

  // The same picture again takes the next counter.
  ASSERT_TRUE(WriteFile(Web("/upload/again.png"), image));
  // Cleared so that the next wait and check see only the second import's writes.
  runner.rig.requests.clear();
  Check({"same picture", nullptr, {}, {}, {"boolean:true"}},
        "show(simulator_ImportQELFrame('@/web/upload/again.png', 4, 6))");
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The digest is the same, so the counter suffix moves from .0 to .1.
  EXPECT_TRUE(ImportWrites(runner).contains("xSTILL_HASHNAME;4;" + name.chopped(1) + "1"));
}

TEST_F(FileFunctions, FailedStillImportKeepsTheOldThumbnail)
{
  QString const link = Web("/FRAMELIB_THUMBNAIL/STILL_LIBRARY_2.png");
  // A thumbnail link the failed import is expected to leave alone.
  ASSERT_TRUE(QFile::link(Web("/old-icon"), link));
  // Without the frame library folder, the import cannot store the image.
  ASSERT_TRUE(QDir(Web("/KY_FRAME_LIB/FrameLibrary")).removeRecursively());
  // The worker's failure traces may arrive while the snippet still runs.
  Expect("show(simulator_ImportQELFrame('@/web/upload/square.jpg', 2, 1))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The failure writes status 10 twice around the slot's validity, then the request reset; no
  // name, size or hash field is written.
  EXPECT_EQ(ImportWrites(runner), (QStringList{"xSTILL_IMPORT_STATUS;;10", "xSTILL_IS_VALID;2;1",
                                               "xSTILL_IMPORT_STATUS;;10", "xSTILL_IMPORT_REQUEST;;0"}));
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), Web("/old-icon"));
  EXPECT_TRUE(QDir(Web("/KY_FRAME_LIB/IconFrameLibrary")).isEmpty());
  // The uploaded source is removed even though the import failed.
  EXPECT_FALSE(QFileInfo::exists(Web("/upload/square.jpg")));
}

TEST_F(FileFunctions, StillImportRefusesLinksAndOutsideFiles)
{
  ASSERT_TRUE(QFile::copy(Web("/upload/wide.png"), Root() + "/outside/pic.png"));
  ASSERT_TRUE(QFile::link(Root() + "/outside/pic.png", Web("/upload/link.png")));
  QString const settings = m_install.install() + "/settings.ini";
  ASSERT_TRUE(QFile::copy(Web("/upload/wide.png"), settings));
  // The worker's refusal traces may arrive while the next snippet runs.
  Expect("show(simulator_ImportQELFrame('@/outside/pic.png', 1, 1))", {}, {"boolean:true"});
  Expect("show(simulator_ImportQELFrame('@/web/upload/link.png', 1, 1))", {}, {"boolean:true"});
  Expect("show(simulator_ImportQELFrame('@/partition/kyVARUDUDUDU/settings.ini', 1, 1))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner, 3));
  // Each snippet is a script of its own, whose library has its own import worker: the three
  // imports may run at once, so their writes may interleave.
  QStringList writes = ImportWrites(runner);
  // Sorting makes the comparison independent of the interleaving: each import writes status 10,
  // then the reset.
  writes.sort();
  EXPECT_EQ(writes.join(' ').toStdString(),
            "xSTILL_IMPORT_REQUEST;;0 xSTILL_IMPORT_REQUEST;;0 xSTILL_IMPORT_REQUEST;;0 xSTILL_IMPORT_STATUS;;10 "
            "xSTILL_IMPORT_STATUS;;10 xSTILL_IMPORT_STATUS;;10");
  // No refused source is removed, the link stays a link, and nothing reaches the library.
  EXPECT_TRUE(QFileInfo::exists(Root() + "/outside/pic.png"));
  EXPECT_TRUE(QFileInfo(Web("/upload/link.png")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(settings));
  EXPECT_TRUE(QDir(Web("/KY_FRAME_LIB/FrameLibrary")).isEmpty());
}

// The icon's name is the program's, but a link may stand there: it is judged as a script's
// destination, so an icon never lands outside the device places, and the import fails.
TEST_F(FileFunctions, StillImportJudgesALinkAtTheIconsName)
{
  QByteArray const image = ReadFile(Web("/upload/wide.png"));
  QString const icon = Web("/KY_FRAME_LIB/IconFrameLibrary/") +
                       QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() + ".0";
  // A link at the icon's future name leads to a file outside the places.
  ASSERT_TRUE(QFile::link(Root() + "/outside/keep.txt", icon));
  Expect("show(simulator_ImportQELFrame('@/web/upload/wide.png', 1, 1))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The import ends in failure with status 10 and the reset, and the linked outside file is not
  // overwritten.
  EXPECT_EQ(ImportWrites(runner).mid(ImportWrites(runner).size() - 2),
            (QStringList{"xSTILL_IMPORT_STATUS;;10", "xSTILL_IMPORT_REQUEST;;0"}));
  EXPECT_EQ(ReadFile(Root() + "/outside/keep.txt"), "keep");
}

// A script may prepare a still in the temporary folder, where it may write, and import it.
TEST_F(FileFunctions, StillImportTakesAFileOfTheTemporaryFolder)
{
  ASSERT_TRUE(QFile::copy(Web("/upload/wide.png"), Root() + "/tmp/prepared.png"));
  Expect("show(simulator_ImportQELFrame('@/tmp/prepared.png', 2, 0))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner));
  EXPECT_TRUE(ImportWrites(runner).contains("xSTILL_FILENAME;2;prepared.png"));
  EXPECT_EQ(ImportWrites(runner).mid(ImportWrites(runner).size() - 2),
            (QStringList{"xSTILL_IMPORT_STATUS;;2", "xSTILL_IMPORT_REQUEST;;0"}));
  // The import removes the file from the temporary folder, as it does from the upload folder.
  EXPECT_FALSE(QFileInfo::exists(Root() + "/tmp/prepared.png"));
}

TEST_F(FileFunctions, ImportRequestArguments)
{
  // Argument errors are caught before any request: each call traces, gives false, and reaches no
  // worker.
  Check({"text as slot index", nullptr, {}, {"Invalid slotIndex during image import."}, {"boolean:false"}},
        "show(simulator_ImportQELFrame('@/web/upload/wide.png', '1', 1))");
  // A number path and a table slot number give two traces from one call.
  Check({"number as path",
         nullptr,
         {},
         {"Invalid filePath during image file creation.", "Invalid slotNumber during image import."},
         {"boolean:false"}},
        "show(simulator_ImportQELFrame(1, 1, {}))");
  Check(
      {"two arguments", nullptr, {}, {"Number of invalid parameters for ImportQELFrame function."}, {"boolean:false"}},
      "show(simulator_ImportQELFrame('@/web/upload/wide.png', 1))");
  EXPECT_TRUE(runner.rig.requests.isEmpty());

  // A missing file is only traced: the good import queued after it is the only one to write.
  Expect("show(simulator_ImportQELFrame('@/web/none.png', 1, 1))", {}, {"boolean:true"});
  Expect("show(simulator_ImportQELFrame('@/web/upload/wide.png', 1, 1))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The first write is the good import's library count: 2, for the third argument 1.
  EXPECT_EQ(ImportWrites(runner).first(), "xSTILL_LIB_FILE_COUNT;;2");
  EXPECT_EQ(ImportWrites(runner).count("xSTILL_IMPORT_REQUEST;;0"), 1);
}

// Images beyond 8192 pixels a side or 8192 x 4096 pixels in all are neither decoded nor made.
TEST_F(FileFunctions, ImagesBeyondTheSizeBound)
{
  // 8193 pixels wide passes the 8192 side bound, while 8192 stays within it.
  ASSERT_TRUE(QImage(8193, 1, QImage::Format_RGB32).save(Web("/upload/long.png"), "PNG"));
  ASSERT_TRUE(QImage(8192, 1, QImage::Format_RGB32).save(Web("/upload/longest.png"), "PNG"));
  QString const long8193 = "Image \"@/web/upload/long.png\" is too large: 8193 x 1 pixels (at most 8192 a side and "
                           "8192 x 4096 in all).";
  Check({"size of the longest", nullptr, {}, {}, {"integer:8192,integer:1"}},
        "show(simulator_GetWidthHeightFromImage('@/web/upload/longest.png'))");
  Check({"size beyond", nullptr, {}, {long8193}, {"integer:0,integer:0"}},
        "show(simulator_GetWidthHeightFromImage('@/web/upload/long.png'))");
  Check({"corruption beyond", nullptr, {}, {long8193}, {"boolean:true"}},
        "show(simulator_IsImageCorrupted('@/web/upload/long.png'))");
  // The format test decodes nothing.
  Check({"format beyond", nullptr, {}, {}, {"boolean:true"}},
        "show(simulator_IsImageFormatValid('@/web/upload/long.png'))");

  struct Row {
    char const* name;
    char const* arguments;
    QSize made;
  };
  // Every row is refused. The first has a source beyond the bound. The second makes 8192 × 4097,
  // which exceeds 8192 × 4096 pixels in all. The third fits 40 × 20 into 8193 × 8193, so its
  // longer side becomes 8193.
  Row const rows[] = {
      {"scaled from beyond", "'@/web/upload/long.png', '@/web/made.png', 100, 100, 'PNG', true", {}},
      {"scaled to more pixels", "'@/web/upload/wide.png', '@/web/made.png', 8192, 4097, 'PNG', false", {8192, 4097}},
      {"scaled to a longer side", "'@/web/upload/wide.png', '@/web/made.png', 8193, 8193, 'PNG', true",
       QSize(40, 20).scaled(8193, 8193, Qt::KeepAspectRatio)},
  };
  for (Row const& row : rows) {
    QStringList traces{long8193};
    // Rows with a made size are refused for the picture to be made, so the trace names the
    // destination and its size; the first row's trace names the source.
    if (row.made.isValid())
      traces = QStringList{QString("Image \"@/web/made.png\" is too large: %1 x %2 pixels (at most 8192 a side and "
                                   "8192 x 4096 in all).")
                               .arg(row.made.width())
                               .arg(row.made.height())};
    Expect(std::string("show(simulator_CreateImageWithWidthHeightAndSaveAtPath(") + row.arguments + "))", traces,
           {"boolean:false"});
    EXPECT_TRUE(runner.Errors().last().endsWith(Web("/made.png") + " wasn't created")) << row.name;
    EXPECT_FALSE(QFileInfo::exists(Web("/made.png"))) << row.name;
  }
  // What counts is the picture made: a box beyond the bound may hold it.
  Check({"scaled into a larger box", nullptr, {}, {}, {"boolean:true"}},
        "show(simulator_CreateImageWithWidthHeightAndSaveAtPath('@/web/upload/wide.png', '@/web/made.png', 9000, 100, "
        "'PNG', true))");
  // 40 × 20 fitted into 9000 × 100 with the ratio kept is 200 × 100, well inside the bound.
  EXPECT_EQ(QImageReader(Web("/made.png")).size(), QSize(200, 100));

  // The still import fails, and leaves nothing in the library.
  Expect("show(simulator_ImportQELFrame('@/web/upload/long.png', 1, 1))", {}, {"boolean:true"});
  ASSERT_TRUE(WaitForImportEnd(runner));
  // The import still ends with the request reset, after status 10 and without status 2.
  EXPECT_EQ(ImportWrites(runner).last(), "xSTILL_IMPORT_REQUEST;;0");
  EXPECT_TRUE(ImportWrites(runner).contains("xSTILL_IMPORT_STATUS;;10"));
  EXPECT_FALSE(ImportWrites(runner).contains("xSTILL_IMPORT_STATUS;;2"));
  EXPECT_TRUE(QDir(Web("/KY_FRAME_LIB/FrameLibrary")).isEmpty());
  EXPECT_TRUE(QDir(Web("/KY_FRAME_LIB/IconFrameLibrary")).isEmpty());
}

} // namespace
