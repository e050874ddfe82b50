// The catalogues: exact lookups, first of a name kept, clearing.

#include "model/catalogues.h"
#include "support/trace_capture.h"

#include <gtest/gtest.h>

namespace
{
// Names are matched exactly: once MODES is inserted, a different case or a trailing space still
// finds nothing.
TEST(Catalogues, LookupsAreExactAndCaseSensitive)
{
  CLASS_ENUMS_CONTAINER enums;
  EXPECT_EQ(enums.FindEnumByName("MODES"), nullptr);
  enums.InsertIntoIndex("MODES", 0, 3, {"A"}, {"1"});
  EXPECT_NE(enums.FindEnumByName("MODES"), nullptr);
  EXPECT_EQ(enums.FindEnumByName("modes"), nullptr);
  EXPECT_EQ(enums.FindEnumByName("MODES "), nullptr);
  // The empty text is a name like any other.
  enums.InsertIntoIndex("", 0, 0, {}, {});
  ASSERT_NE(enums.FindEnumByName(""), nullptr);
  EXPECT_TRUE(enums.FindEnumByName("")->GetValues().isEmpty());
}

TEST(Catalogues, FirstObjectOfANameStays)
{
  CLASS_ENUMS_CONTAINER enums;
  // The first E has three texts but only two values, and its value list is expected to come out
  // empty; the second E, with other bounds, must be ignored so that the maximum stays 3.
  enums.InsertIntoIndex("E", 0, 3, {"A", "B", "C"}, {"1", "2"});
  enums.InsertIntoIndex("E", 5, 9, {"A"}, {"7"});
  EXPECT_EQ(enums.GetEnumsContainer()->size(), 1);
  EXPECT_EQ(enums.FindEnumByName("E")->GetMax(), 3u);
  EXPECT_TRUE(enums.FindEnumByName("E")->GetValues().isEmpty());

  CLASS_DIMENSIONS_CONTAINER dims;
  dims.InsertIntoIndex("D", 1, 4, enums.FindEnumByName("E"));
  // A second D with other bounds and no enumeration is dropped, so D keeps maximum 4 and the
  // pointer to E.
  dims.InsertIntoIndex("D", 0, 9, nullptr);
  EXPECT_EQ(dims.FindDimByName("D")->GetMaxValue(), 4u);
  EXPECT_EQ(dims.FindDimByName("D")->GetEnum(), enums.FindEnumByName("E"));

  CLASS_INDEXES_CONTAINER indexes;
  CLASS_VARS_DIM const* d = dims.FindDimByName("D");
  // D spans 1 to 4, four positions, so an index over two copies of it holds 4 × 4 = 16 items; the
  // later one-dimension I, which would hold 4, is ignored.
  indexes.InsertIntoIndex("I", {d, d});
  indexes.InsertIntoIndex("I", {d});
  EXPECT_EQ(indexes.FindIndexByName("I")->GetNumberOfItems(), 16u);
  EXPECT_EQ(indexes.GetIndexesContainer()->size(), 1);
}

TEST(Catalogues, RefusedObjectsLeaveNothingBehind)
{
  TraceCapture traces;
  CLASS_DIMENSIONS_CONTAINER dims;
  // A maximum below the minimum is refused, and the error trace names both bounds.
  dims.InsertIntoIndex("BACKWARDS", 9, 1, nullptr);
  EXPECT_EQ(dims.FindDimByName("BACKWARDS"), nullptr);
  EXPECT_TRUE(traces.hasError("Dimension BACKWARDS refused: its maximum 1 is below its minimum 9"));

  CLASS_INDEXES_CONTAINER indexes;
  // An index over a null dimension is refused.
  indexes.InsertIntoIndex("HOLE", {nullptr});
  EXPECT_EQ(indexes.FindIndexByName("HOLE"), nullptr);
  EXPECT_TRUE(traces.hasError("Index HOLE refused"));
  // The name was not taken by the refused index.
  dims.InsertIntoIndex("ONE", 0, 0, nullptr);
  indexes.InsertIntoIndex("HOLE", {dims.FindDimByName("ONE")});
  EXPECT_NE(indexes.FindIndexByName("HOLE"), nullptr);
}

TEST(Catalogues, ClearingEmptiesAndFreesTheNames)
{
  CLASS_ENUMS_CONTAINER enums;
  enums.InsertIntoIndex("E", 0, 3, {}, {});
  // Clearing empties both the list and the name lookup, so E can be inserted again with new
  // bounds.
  enums.ClearContainer();
  EXPECT_EQ(enums.FindEnumByName("E"), nullptr);
  EXPECT_TRUE(enums.GetEnumsContainer()->isEmpty());
  enums.InsertIntoIndex("E", 4, 5, {}, {});
  EXPECT_EQ(enums.FindEnumByName("E")->GetMin(), 4u);
}
} // namespace
