// The bounded reading of tar's verbose listing (fed in pieces, no tar process), and the
// decompression and listing of real archives with the tools.

#include "utils/process_runner.h"
#include "utils/tar_listing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using TarListing::Outcome;

// Prefixes of a verbose listing line up to the quoted name: a folder of size 0 and a regular file
// of 1000 bytes; each row appends its own name.
QByteArray const kFolder = "drwxr-xr-x 0/0               0 2026-12-13 00:11 ";
QByteArray const kFile = "-rw-r--r-- 0/0            1000 2026-12-13 00:11 ";

TEST(TarListing, LinesReadNamesByteForByte)
{
  struct Row {
    char const* name;
    QByteArray line;
    bool read;
    char type;
    QByteArray memberName;
    qint64 size;
  };
  // When read is true, the row gives the type letter, the name with quotes and escapes undone, and
  // the size; for rejected lines those fields are never checked. The octal escapes and the raw
  // bytes must give the same name, a link keeps " -> " inside its quotes and drops its target, and
  // a device's major,minor stands where the size goes and reads as 0.
  Row const rows[] = {
      {"folder", kFolder + "\"Sessions/\"", true, 'd', "Sessions/", 0},
      {"blank in the name", kFile + "\"Sessions/a b\"", true, '-', "Sessions/a b", 1000},
      {"octal escapes of a C locale", kFile + "\"Sessions/Caf\\303\\251\"", true, '-', "Sessions/Caf\xc3\xa9", 1000},
      {"raw bytes of a UTF-8 locale", kFile + "\"Sessions/Caf\xc3\xa9\"", true, '-', "Sessions/Caf\xc3\xa9", 1000},
      {"escaped quote, backslash, new line", kFile + R"("a\"b\\c\nd")", true, '-', "a\"b\\c\nd", 1000},
      {"link with its target", "lrwxrwxrwx 0/0 0 2026-12-13 00:11 \"a -> b\" -> \"/etc\"", true, 'l', "a -> b", 0},
      {"device without a size", "crw-r--r-- 0/0 1,3 2026-12-13 00:11 \"null\"", true, 'c', "null", 0},
      {"size that is no number", "-rw-r--r-- 0/0 huge 2026-12-13 00:11 \"f\"", false, '?', "", 0},
      {"negative size", "-rw-r--r-- 0/0 -5 2026-12-13 00:11 \"f\"", false, '?', "", 0},
      {"size beyond 64 bits", "-rw-r--r-- 0/0 99999999999999999999 2026-12-13 00:11 \"f\"", false, '?', "", 0},
      {"line too short", "-rw-r--r--", false, '?', "", 0},
      {"name not quoted", kFile + "f", false, '?', "", 0},
      {"quote never closed", kFile + "\"f", false, '?', "", 0},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    TarListing::Member member;
    // ASSERT ends the test at the first row whose read result differs, since the fields checked
    // below would mean nothing then.
    ASSERT_EQ(TarListing::ParseLine(row.line, member), row.read);
    if (row.read) {
      EXPECT_EQ(member.type, row.type);
      EXPECT_EQ(member.name, row.memberName);
      EXPECT_EQ(member.size, row.size);
    }
  }
}

// Every bound stops the listing at the member beyond it, and so does a refusal.
TEST(TarListing, ReaderStopsAtTheFirstMemberBeyondABound)
{
  // The rows read this as at most 3 members, 2500 bytes of member sizes and 40 bytes of names in
  // all: three 1000-byte files total 3000 > 2500, two 30-byte names total 60 > 40, while "within"
  // sums 2000 bytes and 8 name bytes.
  TarListing::Bounds const small{3, 2500, 40};
  // Refuses links only; the problem text is set for every member, but it is only expected to
  // surface when a member is refused.
  auto const noLinks = [](TarListing::Member const& member, QString& problem) {
    problem = "link " + QString::fromUtf8(member.name);
    return member.type != 'l';
  };
  struct Row {
    char const* name;
    QByteArray listing;
    Outcome outcome;
    qint64 membersSeen;
  };
  // membersSeen counts the member that tripped the bound or was refused, e.g. 4 for five folders
  // with a bound of 3, or 2 for the link after one file; an unreadable line is not counted, which
  // leaves 1.
  Row const rows[] = {
      {"within", kFolder + "\"S/\"\n" + kFile + "\"S/a\"\n" + kFile + "\"S/b\"\n", Outcome::Listed, 3},
      {"last line without its end", kFile + "\"S/a\"\n" + kFile + "\"S/b\"", Outcome::Listed, 2},
      {"one member too many",
       kFile.left(0) + kFolder + "\"a\"\n" + kFolder + "\"b\"\n" + kFolder + "\"c\"\n" + kFolder + "\"d\"\n" + kFolder +
           "\"e\"\n",
       Outcome::TooLarge, 4},
      {"sizes beyond", kFile + "\"a\"\n" + kFile + "\"b\"\n" + kFile + "\"c\"\n", Outcome::TooLarge, 3},
      {"names beyond", kFolder + "\"" + QByteArray(30, 'n') + "\"\n" + kFolder + "\"" + QByteArray(30, 'm') + "\"\n",
       Outcome::TooLarge, 2},
      {"refused member", kFile + "\"a\"\n" + "lrwxrwxrwx 0/0 0 2026-12-13 00:11 \"l\" -> \"/\"\n" + kFile + "\"b\"\n",
       Outcome::Refused, 2},
      {"unreadable line", kFile + "\"a\"\ngarbage\n", Outcome::Refused, 1},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Fed a few bytes at a time, as a pipe may hand it over.
    TarListing::ListingReader reader(small, noLinks);
    bool going = true;
    // Seven bytes do not line up with the lines, so names and line ends are split across calls;
    // the loop stops as soon as Feed returns false.
    for (int at = 0; going && at < row.listing.size(); at += 7)
      going = reader.Feed(row.listing.constData() + at, qMin(7, row.listing.size() - at));
    // Finish is only called on a reader that is still going; it reads a last line that had no line
    // end, which is how the second row counts 2.
    if (going)
      reader.Finish();
    EXPECT_EQ(reader.outcome(), row.outcome) << reader.problem().toStdString();
    EXPECT_EQ(reader.totals().members, row.membersSeen);
    // A problem text is given exactly when the listing did not end as Listed.
    EXPECT_EQ(reader.problem().isEmpty(), row.outcome == Outcome::Listed);
  }

  // A line that never ends is not kept whole.
  TarListing::ListingReader endless(TarListing::Bounds(), nullptr);
  // 64 KiB with no line end: the default bounds do not let the reader keep it, so Feed stops at
  // once with TooLarge.
  QByteArray const piece(1 << 16, 'x');
  EXPECT_FALSE(endless.Feed(piece.constData(), piece.size()));
  EXPECT_EQ(endless.outcome(), Outcome::TooLarge);
}

// Runs the real gzip and tar tools inside a temporary work folder.
class TarTools : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(work.isValid()); }
  QString path(QString const& name) const { return work.filePath(name); }
  // The gzip tool's output for `plain`, written to `name`.
  void Gzip(QByteArray const& plain, QString const& name)
  {
    // -1 -c asks for the fastest compression written to standard output; plain is handed to the
    // process as its input, and 30000 is the time bound passed to the runner.
    ProcessResult const gzip = ProcessRunner::Run("gzip", {"-1", "-c"}, QString(), 30000, plain);
    ASSERT_TRUE(gzip.ok());
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(gzip.standardOutput) == gzip.standardOutput.size());
  }
  QTemporaryDir work;
};

TEST_F(TarTools, DecompressionStopsAtItsBound)
{
  // A MiB of zero bytes compresses to a small file, so the bound is met only by the decompressed
  // size.
  Gzip(QByteArray(1 << 20, '\0'), "zeros.gz");
  TarListing::Result const whole = TarListing::Decompress(path("zeros.gz"), path("whole"), 1 << 20, 30000);
  EXPECT_EQ(whole.outcome, Outcome::Listed) << whole.problem.toStdString();
  EXPECT_EQ(QFileInfo(path("whole")).size(), 1 << 20);

  // With a bound one byte under the size, the tool is stopped and the partial output is shorter
  // than the whole.
  TarListing::Result const cut = TarListing::Decompress(path("zeros.gz"), path("cut"), (1 << 20) - 1, 30000);
  EXPECT_EQ(cut.outcome, Outcome::TooLarge);
  EXPECT_TRUE(cut.process.stopped);
  EXPECT_LT(QFileInfo(path("cut")).size(), 1 << 20);

  QFile notGzip(path("plain"));
  ASSERT_TRUE(notGzip.open(QIODevice::WriteOnly) && notGzip.write("not compressed") > 0);
  notGzip.close();
  // Input that gzip cannot read ends as Failed, not as TooLarge.
  EXPECT_EQ(TarListing::Decompress(path("plain"), path("out"), 1 << 20, 30000).outcome, Outcome::Failed);
}

TEST_F(TarTools, ListingOfARealArchiveGivesEveryMemberAsStored)
{
  // A tree whose names hold a non-ASCII letter and a blank gives tar four members: tree, the two
  // folders and the file, with the file listed last, at index 3.
  ASSERT_TRUE(QDir().mkpath(path("tree/Caf\u00e9/a b")));
  QFile file(path("tree/Caf\u00e9/a b/f"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
  file.close();
  ASSERT_TRUE(ProcessRunner::Run("tar", {"-cf", path("t.tar"), "tree"}, work.path(), 30000).ok());
  QList<TarListing::Member> seen;
  // The callback keeps every member and never refuses one.
  TarListing::Result const listed = TarListing::List(
      path("t.tar"), TarListing::Bounds(),
      [&seen](TarListing::Member const& member, QString&) {
        seen << member;
        return true;
      },
      30000);
  ASSERT_EQ(listed.outcome, Outcome::Listed) << listed.problem.toStdString();
  ASSERT_EQ(seen.size(), 4);
  EXPECT_EQ(seen.at(3).name, QByteArray("tree/Caf\xc3\xa9/a b/f"));
  EXPECT_EQ(seen.at(3).size, 5);
  // Totals count only content bytes: the three folders add 0 to the file's 5.
  EXPECT_EQ(listed.totals.bytes, 5);
  // A bound of 3 members is tripped by the fourth member, and a null callback is accepted.
  EXPECT_EQ(TarListing::List(path("t.tar"), TarListing::Bounds{3, 100, 100}, nullptr, 30000).outcome,
            Outcome::TooLarge);
}

} // namespace
