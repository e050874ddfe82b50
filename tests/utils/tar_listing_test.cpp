// The measure of tar's verbose listing that bounds what an archive may unpack to.

#include "utils/tar_listing.h"

#include <gtest/gtest.h>

namespace
{

TEST(TarListing, MeasuresMembersAndSizes)
{
  qint64 const over = TarListing::kMaximumUnpackedBytes + 1;
  struct Row {
    char const* name;
    QByteArray listing;
    qint64 members;
    qint64 bytes;
  };
  Row const rows[] = {
      {"empty", "", 0, 0},
      {"files and folders",
       "drwxr-xr-x 0/0               0 2026-12-13 00:11 Sessions/\n"
       "-rw-r--r-- 0/0            1000 2026-12-13 00:11 Sessions/a b\n"
       "-rw-r--r-- 0/0              24 2026-12-13 00:11 Sessions/archive.ini\n",
       3, 1024},
      {"device without a size", "crw-r--r-- 0/0             1,3 2026-12-13 00:11 null\n", 1, 0},
      {"size that is no number", "-rw-r--r-- 0/0  huge 2026-12-13 00:11 f\n", 1, over},
      {"line too short", "-rw-r--r--\n", 1, over},
      {"one member beyond", "-rw-r--r-- 0/0 99999999999999999 2026-12-13 00:11 f\n", 1, over},
      {"sum beyond without overflow",
       "-rw-r--r-- 0/0 1073741824 d t a\n-rw-r--r-- 0/0 1073741824 d t b\n-rw-r--r-- 0/0 1073741824 d t c\n", 3, over},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    TarListing::Totals const totals = TarListing::Measure(row.listing);
    EXPECT_EQ(totals.members, row.members);
    EXPECT_EQ(totals.bytes, row.bytes);
    EXPECT_EQ(TarListing::IsWithinBounds(totals), row.bytes <= TarListing::kMaximumUnpackedBytes);
  }
  TarListing::Totals many;
  many.members = TarListing::kMaximumMembers + 1;
  EXPECT_FALSE(TarListing::IsWithinBounds(many));
}

} // namespace
