// The readers of unzip's directory listings, fed the lines unzip prints.

#include "utils/zip_listing.h"

#include <gtest/gtest.h>

namespace
{

// The two lines unzip prints before the members; the "no header" row shows that a listing without
// them is refused.
QByteArray const kHeader = "Archive:  backup.zip\nZip file size: 400 bytes, number of entries: 3\n";
QByteArray const kFolder = "drwxr-xr-x  3.0 unx        0 bx stor 26-Dec-13 09:30 Sessions/\n";
// The member name contains a space and is expected back whole, as passed in the names list.
QByteArray const kFile = "-rw-r--r--  3.0 unx     1234 tx defN 26-Dec-13 09:30 Sessions/a b.json\n";
QByteArray const kLink = "lrwxrwxrwx  3.0 unx        6 bx stor 26-Dec-13 09:30 Sessions/link\n";
// UnpackedSize takes the number before "bytes uncompressed", here 1240.
QByteArray const kSummary = "3 files, 1240 bytes uncompressed, 700 bytes compressed:  43.5%\n";

TEST(ZipListing, ShortListingGivesKindAndDeclaredSize)
{
  QStringList const names = ZipListing::Names("Sessions/\nSessions/a b.json\nSessions/link\n");
  ASSERT_EQ(names, QStringList({"Sessions/", "Sessions/a b.json", "Sessions/link"}));
  QList<ZipListing::Member> members;
  // Each member's kind is the first character of its permission field ('d', '-', 'l'), and the
  // file's declared size is the 1234 column; members come back in listing order.
  ASSERT_TRUE(ZipListing::ReadShortListing(kHeader + kFolder + kFile + kLink + kSummary, names, members));
  ASSERT_EQ(members.size(), 3);
  EXPECT_EQ(members.at(0).kind, QChar('d'));
  EXPECT_EQ(members.at(1).name, QStringLiteral("Sessions/a b.json"));
  EXPECT_EQ(members.at(1).declaredSize, 1234);
  EXPECT_EQ(members.at(1).kind, QChar('-'));
  EXPECT_EQ(members.at(2).kind, QChar('l'));
}

TEST(ZipListing, UnreadableShortListingsAreRefused)
{
  struct Row {
    char const* what;
    QByteArray output;
  };
  // For each of these rows the reader returns false and leaves members empty, so a caller gets no
  // partial listing.
  Row const rows[] = {
      {"a member line missing", kHeader + kFolder},
      {"no header", kFolder + kFile},
      {"a size that is not a number", kHeader + kFolder + "-rw-r--r--  3.0 unx     12x4 tx defN 26-Dec-13 a\n"},
      {"a negative size", kHeader + kFolder + "-rw-r--r--  3.0 unx    -1 tx defN 26-Dec-13 a\n"},
      {"a blank line", kHeader + kFolder + "\n"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    QList<ZipListing::Member> members;
    EXPECT_FALSE(ZipListing::ReadShortListing(row.output, {"Sessions/", "Sessions/a b.json"}, members));
    EXPECT_TRUE(members.isEmpty());
  }
}

TEST(ZipListing, TotalSizeIsReadFromTheSummary)
{
  struct Row {
    char const* what;
    QByteArray output;
    qint64 size;
  };
  // -1 stands for no readable size: an empty archive, no number or a word before "bytes", or a
  // negative number.
  Row const rows[] = {
      {"the summary", kSummary, 1240},
      {"an empty archive", "Empty zipfile.\n", -1},
      {"no number before bytes", "bytes uncompressed\n", -1},
      {"a word before bytes", "3 files, many bytes uncompressed\n", -1},
      {"a negative size", "3 files, -5 bytes uncompressed\n", -1},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ZipListing::UnpackedSize(row.output), row.size);
  }
}

} // namespace
