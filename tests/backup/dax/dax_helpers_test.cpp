// The version texts, metadata readers, frames list and folder copy of the DAX archives.

#include "dax_rig.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/dax_frames_list.h"
#include "backup/dax/version_helpers.h"
#include "support/trace_capture.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The packed form is a major byte, a minor byte and a 16-bit patch, with the top bit adding a "B"
// suffix. For example, 0x81020003 gives 01.02.03B and 0x0A0B0C0D gives 10.11.3085, since 0x0C0D is
// 3085. The top bit is the suffix, so 0xFFFFFFFF shows a major of 127. Each row is checked in both
// directions.
TEST(DaxVersions, PackedVersionsAsText)
{
  struct Case {
    unsigned int packed;
    char const* text;
  } const cases[] = {
      {0x01020003, "01.02.03"},  {0x81020003, "01.02.03B"}, {0x0A0B0C0D, "10.11.3085"},
      {0x00000064, "00.00.100"}, {0x00000000, "00.00.00"},  {0xFFFFFFFF, "127.255.65535B"},
  };
  for (Case const& row : cases) {
    EXPECT_EQ(VersionFct_GetVersiontoString(row.packed), QString(row.text));
    EXPECT_EQ(VersionFct_GetVersionToInt(row.text), row.packed) << row.text;
  }
  // Malformed text is not refused. An empty field between dots is passed over, and out-of-range
  // fields spill into other bits, as these expected values pin down.
  EXPECT_EQ(VersionFct_GetVersionToInt("01..02.03"), 0x01020003u);
  EXPECT_EQ(VersionFct_GetVersionToInt("128.00.00"), 0x80000000u);
  EXPECT_EQ(VersionFct_GetVersionToInt("01.256.00"), 0x02000000u);
  // The FPGA form prints four bytes, each padded to two digits: 0xFF0A0009 gives 255.10.00.09.
  EXPECT_EQ(VersionFct_GetFPGAVersiontoString(0xFF0A0009), QString("255.10.00.09"));
}

TEST(DaxVersions, AcceptanceAgainstAReference)
{
  TraceCapture traces;
  struct Case {
    char const* reference;
    char const* candidate;
    bool accepted;
  } const cases[] = {
      {"01.00.00", "01.00.00", true}, {"01.00.00", "00.09.00", true},  {"01.00.00", "01.00.00B", true},
      {"01.00.00", "01.05.00", true}, {"01.00.00", "02.00.00", false}, {"01.00.00", "1.0", false},
      {"01.00.00", "", false},        {"01.00.00B", "01.00.00", true}, {"01.02.03", "01.02.04B", true},
  };
  // Going by the rows, a lower major or minor is accepted, a higher major (02.00.00) is refused,
  // and the B suffix is ignored on either side. Text such as "1.0" or an empty string is refused.
  for (Case const& row : cases)
    EXPECT_EQ(SERIALIZER_Helpers_CompareVersions(row.reference, row.candidate), row.accepted)
        << row.reference << " " << row.candidate;
  EXPECT_TRUE(traces.hasError("Version 1.0 does not respect naming convention"));
  // Same major and minor with a higher patch and the B bit set is accepted. A different minor is
  // refused.
  EXPECT_TRUE(SERIALIZER_Helpers_CompareUpdaterVersion(0x01020003, 0x81020010));
  EXPECT_FALSE(SERIALIZER_Helpers_CompareUpdaterVersion(0x01020003, 0x01030003));
}

TEST(DaxVersions, CommentsOfAZipListing)
{
  // Only the text after the "zip file comment below this line" marker is read as JSON. Without
  // that marker, or when that text is not a JSON object, the result is empty.
  QByteArray const listing = "@ 1a2b3c\n@ (comment above this line)\n@ (zip file comment below this line)\n"
                             "{\"Platform\":\n{\"PlatformName\": \"DAX4K\"}}\n";
  QJsonObject const object = SERIALIZER_CommonFct_GetJsonObjectFromMetadata(listing);
  EXPECT_EQ(SERIALIZER_Helpers_GetInfoFromJsonObject(object, "Platform", "PlatformName").toString(), QString("DAX4K"));
  EXPECT_FALSE(SERIALIZER_Helpers_GetInfoFromJsonObject(object, "Platform", "Missing").isValid());
  EXPECT_TRUE(SERIALIZER_CommonFct_GetJsonObjectFromMetadata("@ x\n").isEmpty());
  EXPECT_TRUE(SERIALIZER_CommonFct_GetJsonObjectFromMetadata("@ (zip file comment below this line)\n[1]").isEmpty());
}

// The frames list an archive brings, on a library of slots 0 to 3: only slots of the library
// with bare frame names come out; anything but a JSON object is refused whole.
TEST(DaxFramesListParse, KeepsLibrarySlotsWithBareNames)
{
  TraceCapture traces;
  struct Case {
    char const* name;
    QByteArray content;
    bool read;
    QStringList entries; // "slot=name", in the list's order
    int skippedNames;
  } const cases[] = {
      {"as exported", "{\n    \"1\": \"aaa\",\n    \"2\": \"bbb.1\"\n}\n", true, {"1=aaa", "2=bbb.1"}, 0},
      {"empty library", "{}", true, {}, 0},
      {"first and last slot, then outside the library",
       R"({"0": "first", "3": "last", "4": "x", "999": "y"})",
       true,
       {"0=first", "3=last"},
       0},
      // Keys in the list's (sorted) order; one that is not a number stands for slot 0.
      {"keys that are not numbers",
       R"({"": "v", "-1": "z", "2": "two", "one": "w"})",
       true,
       {"0=v", "0=z", "2=two", "0=w"},
       0},
      {"names that are not bare, or not text", R"({"0": "../outside", "1": "a/b", "2": "-rf", "3": 7})", true, {}, 4},
      {"an array", R"(["aaa"])", false, {}, 0},
      {"not JSON", "not json", false, {}, 0},
      {"nothing", "", false, {}, 0},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    traces.clear();
    // The list starts with a stale entry, so every case, including refused ones, also checks that
    // Parse replaces the list instead of appending to it.
    QList<DaxFrameEntry> entries{{2, "stale"}};
    EXPECT_EQ(DaxFramesList::Parse(row.content, 0, 3, entries), row.read);
    QStringList got;
    for (DaxFrameEntry const& entry : entries)
      got << QString::number(entry.slot) + "=" + entry.name;
    EXPECT_EQ(got, row.entries);
    // Only the bare-name errors are counted. The row with four refused names expects four, one for
    // each of "../outside", "a/b", "-rf" and 7.
    EXPECT_EQ(traces.errors().filter("is not a bare name; the frame is skipped").size(), row.skippedNames);
  }
}

// The folder copy of a load: no hidden entries, and a file already there is never replaced
// (that copy fails while the others are made).
TEST(DaxFolderCopy, LeavesHiddenEntriesOutAndNeverOverwrites)
{
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QString const source = root.path() + "/source";
  for (char const* name : {"a.txt", "sub/b.txt", ".hidden", ".folder/c.txt", "sub/.d"})
    ASSERT_TRUE(WriteFile(source + "/" + name, name));
  // An empty, visible folder is expected in the copy as well.
  QDir().mkpath(source + "/empty");
  {
    SCOPED_TRACE("into a new folder whose parents are missing");
    QString const target = root.path() + "/x/y/target";
    EXPECT_TRUE(SERIALIZER_CommonFct_CopyDir(source, target));
    // The walk includes hidden entries, so a copied ".hidden", ".folder" or "sub/.d" would appear
    // in the list.
    QDirIterator walk(target, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList copied;
    while (walk.hasNext())
      copied << QDir(target).relativeFilePath(walk.next());
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"a.txt", "empty", "sub", "sub/b.txt"}));
  }
  {
    SCOPED_TRACE("onto a folder that holds one of the files");
    QString const target = root.path() + "/existing";
    ASSERT_TRUE(WriteFile(target + "/a.txt", "mine"));
    // The copy reports failure because a.txt exists. The existing a.txt keeps "mine", while
    // sub/b.txt is still copied.
    EXPECT_FALSE(SERIALIZER_CommonFct_CopyDir(source, target));
    EXPECT_EQ(ReadFile(target + "/a.txt"), "mine");
    EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "sub/b.txt");
  }
}
