// The format table row by row, its labels, and the record's reset values.

#include "video/signal_generator.h"
#include "video/smpte_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// One row as the product's documentation gives it. Figures, in order: pixel clock,
// vertical rate, line rate, total pixels, total lines, vertical sync, odd field back
// porch, active lines and front porch, even field back porch, active lines and front
// porch, horizontal sync, back porch, active pixels and front porch, broad pulse start and
// size, odd and even field start, type, aspect ratio, scan, tri-level, vertical and
// horizontal polarity.
struct ExpectedRow {
  // Format number passed to SMPTEGetFormatParameters; the same value must come back in the
  // record's formatEnum and is the key for the row's label in the label hash.
  unsigned int index;
  // Short family name without rate or aspect, compared with the record's name field. Several rows
  // share one name, such as the eight "HDTV 720p" rows.
  char const* name;
  // Full label including its trailing spaces, compared character for character with the hash
  // entry. Padding is part of the expected text, so trimming either side fails the row.
  char const* label;
  // Exactly 26 figures, in the order listed above. Figures() must produce the record's fields in
  // that same order for the vector comparison to line up.
  unsigned int figures[26];
};

// Rows are listed with index 0 to 59 in order. The timing figures add up within a row. For row 15,
// vertical sync, back porch, active lines and front porch give 5+20+720+5 = 750 total lines.
// Horizontal sync, back porch, active pixels and front porch give 40+220+1280+110 = 1650 total
// pixels, and 74250000 / 1650 = 45000, the line rate. Progressive rows carry zeros for the
// even-field figures, and the 4:3 and 16:9 pairs (rows 0 and 1, for example) differ only in the
// aspect figure and the label.
ExpectedRow const kRows[] = {
    {0, "SDTV 480i", "SDTV 480i 59HZ94 4:3 ", {13500000, 59940, 15734, 858, 525, 6, 28,  486, 5, 27, 486, 6, 62,
                                               57,       720,   19,    1,   366, 1, 263, 0,   1, 2,  0,   0, 0}},
    {1, "SDTV 480i", "SDTV 480i 59HZ94 16:9", {13500000, 59940, 15734, 858, 525, 6, 28,  486, 5, 27, 486, 6, 62,
                                               57,       720,   19,    1,   366, 1, 263, 0,   4, 2,  0,   0, 0}},
    {2, "SDTV 576i", "SDTV 576i 50HZ 4:3   ", {13500000, 50000, 15625, 864, 625, 5, 39,  576, 5, 40, 576, 4, 63,
                                               69,       720,   12,    1,   372, 1, 314, 0,   1, 1,  0,   0, 0}},
    {3, "SDTV 576i", "SDTV 576i 50HZ 16:9  ", {13500000, 50000, 15625, 864, 625, 5, 39,  576, 5, 40, 576, 4, 63,
                                               69,       720,   12,    1,   372, 1, 314, 0,   4, 1,  0,   0, 0}},
    {4, "EDTV 480p", "EDTV 480p 59HZ94 4:3 ", {27000000, 59940, 31469, 858, 525, 6, 30, 483, 6, 0, 0, 0, 62,
                                               60,       720,   16,    1,   795, 0, 0,  1,   1, 0, 0, 0, 0}},
    {5, "EDTV 480p", "EDTV 480p 59HZ94 16:9", {27000000, 59940, 31469, 858, 525, 6, 30, 483, 6, 0, 0, 0, 62,
                                               60,       720,   16,    1,   795, 0, 0,  1,   4, 0, 0, 0, 0}},
    {6, "EDTV 576p", "EDTV 576p 50HZ 4:3   ", {27000000, 50000, 31250, 864, 625, 5, 39, 576, 5, 0, 0, 0, 64,
                                               68,       720,   12,    1,   800, 0, 0,  1,   1, 0, 0, 0, 0}},
    {7, "EDTV 576p", "EDTV 576p 50HZ 16:9  ", {27000000, 50000, 31250, 864, 625, 5, 39, 576, 5, 0, 0, 0, 64,
                                               68,       720,   12,    1,   800, 0, 0,  1,   4, 0, 0, 0, 0}},
    {8, "HDTV 720p", "HDTV 720p 23HZ976    ", {74175824, 23976, 17982, 4125, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                               220,      1280,  2585,  261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {9, "HDTV 720p", "HDTV 720p 24HZ       ", {74250000, 24000, 18000, 4125, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                               220,      1280,  2585,  261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {10, "HDTV 720p", "HDTV 720p 25HZ       ", {74250000, 25000, 18750, 3960, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  2420,  261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {11, "HDTV 720p", "HDTV 720p 29HZ97     ", {74175824, 29970, 22478, 3300, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  1760,  261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {12, "HDTV 720p", "HDTV 720p 30HZ       ", {74250000, 30000, 22500, 3300, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  1760,  261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {13, "HDTV 720p", "HDTV 720p 50HZ       ", {74250000, 50000, 37500, 1980, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  440,   261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {14, "HDTV 720p", "HDTV 720p 59HZ94     ", {74175824, 59940, 44955, 1650, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  110,   261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {15, "HDTV 720p", "HDTV 720p 60HZ       ", {74250000, 60000, 45000, 1650, 750,  5, 20, 720, 5, 0, 0, 0, 40,
                                                220,      1280,  110,   261,  1280, 0, 0,  2,   4, 0, 1, 1, 1}},
    {16, "HDTV 1035i", "HDTV 1035i 59HZ94", {74175824, 59940, 33716, 2200, 1125, 10, 70,  1034, 11, 69, 1036, 10, 44,
                                             148,      1920,  88,    133,  880,  1,  564, 2,    4,  2,  1,    0,  0}},
    {17, "HDTV 1035i", "HDTV 1035i 60HZ  ", {74250000, 60000, 33750, 2200, 1125, 10, 70,  1034, 11, 69, 1036, 10, 44,
                                             148,      1920,  88,    133,  880,  1,  564, 2,    4,  2,  1,    0,  0}},
    {18, "HDTV 1080i", "HDTV 1080i 50HZ  ", {74250000, 50000, 28125, 2640, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                             148,      1920,  528,   133,  880,  1,  564, 2,    4, 1,  1,    1, 1}},
    {19, "HDTV 1080i", "HDTV 1080i 59HZ94", {74175824, 59940, 33716, 2200, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                             148,      1920,  88,    133,  880,  1,  564, 2,    4, 1,  1,    1, 1}},
    {20, "HDTV 1080i", "HDTV 1080i 60HZ  ", {74250000, 60000, 33750, 2200, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                             148,      1920,  88,    133,  880,  1,  564, 2,    4, 1,  1,    1, 1}},
    {21, "HDTV 1080PsF", "HDTV 1080PsF 50HZ  ", {74250000, 50000, 28125, 2640, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                                 148,      1920,  528,   133,  880,  1,  564, 2,    4, 3,  1,    1, 1}},
    {22, "HDTV 1080PsF", "HDTV 1080PsF 59HZ94", {74175824, 59940, 33716, 2200, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                                 148,      1920,  88,    133,  880,  1,  564, 2,    4, 3,  1,    1, 1}},
    {23, "HDTV 1080PsF", "HDTV 1080PsF 60HZ  ", {74250000, 60000, 33750, 2200, 1125, 10, 30,  1080, 5, 31, 1080, 4, 44,
                                                 148,      1920,  88,    133,  880,  1,  564, 2,    4, 3,  1,    1, 1}},
    {24, "HDTV 1080p", "HDTV 1080p 23HZ976", {74175824, 23976, 26973, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,      1920,  638,   133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {25, "HDTV 1080p", "HDTV 1080p 24HZ   ", {74250000, 24000, 27000, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,      1920,  638,   133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {26, "HDTV 1080p", "HDTV 1080p 25HZ   ", {74250000, 25000, 28125, 2640, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,      1920,  528,   133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {27, "HDTV 1080p", "HDTV 1080p 29HZ97 ", {74175824, 29970, 33716, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,      1920,  88,    133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {28, "HDTV 1080p", "HDTV 1080p 30HZ   ", {74250000, 30000, 33750, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,      1920,  88,    133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {29, "HDTV 1080p", "HDTV 1080p 50HZ   ", {148500000, 50000, 56250, 2640, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,       1920,  528,   133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {30, "HDTV 1080p", "HDTV 1080p 59HZ94 ", {148351648, 59940, 67433, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,       1920,  88,    133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {31, "HDTV 1080p", "HDTV 1080p 60HZ   ", {148500000, 60000, 67500, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                              148,       1920,  88,    133,  1980, 0, 0,  2,    4, 0, 1, 1, 1}},
    {32, "CINEMA 2K", "CINEMA 2K 23HZ976", {74175824, 23976, 26973, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            148,      2048,  510,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {33, "CINEMA 2K", "CINEMA 2K 24HZ   ", {74250000, 24000, 27000, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            148,      2048,  510,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {34, "CINEMA 2K", "CINEMA 2K 25HZ   ", {74250000, 25000, 28125, 2640, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,       2048,  484,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {35, "CINEMA 2K", "CINEMA 2K 29HZ97 ", {74175824, 29970, 33716, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,       2048,  44,    133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {36, "CINEMA 2K", "CINEMA 2K 30HZ   ", {74250000, 30000, 33750, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,       2048,  44,    133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {37, "CINEMA 2K", "CINEMA 2K 47HZ952", {148351648, 47952, 53946, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            148,       2048,  510,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {38, "CINEMA 2K", "CINEMA 2K 48HZ   ", {148500000, 48000, 54000, 2750, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            148,       2048,  510,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {39, "CINEMA 2K", "CINEMA 2K 50HZ   ", {148500000, 50000, 56250, 2640, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,        2048,  484,   133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {40, "CINEMA 2K", "CINEMA 2K 59HZ94 ", {148351648, 59940, 67433, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,        2048,  44,    133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {41, "CINEMA 2K", "CINEMA 2K 60HZ   ", {148500000, 60000, 67500, 2200, 1125, 5, 36, 1080, 4, 0, 0, 0, 44,
                                            64,        2048,  44,    133,  1980, 0, 0,  2,    5, 0, 1, 0, 0}},
    {42, "UHDTV 2160p", "UHDTV 2160p 23HZ976", {296703297, 23976, 53946, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  1276,  0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {43, "UHDTV 2160p", "UHDTV 2160p 24HZ   ", {297000000, 24000, 54000, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  1276,  0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {44, "UHDTV 2160p", "UHDTV 2160p 25HZ   ", {297000000, 25000, 56250, 5280, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  1056,  0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {45, "UHDTV 2160p", "UHDTV 2160p 29HZ97 ", {296703297, 29970, 67432, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  176,   0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {46, "UHDTV 2160p", "UHDTV 2160p 30HZ   ", {297000000, 30000, 67500, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  176,   0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {47, "UHDTV 2160p", "UHDTV 2160p 50HZ   ", {594000000, 50000, 112500, 5280, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  1056,   0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {48, "UHDTV 2160p", "UHDTV 2160p 59HZ94 ", {593406593, 59940, 134866, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  176,    0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {49, "UHDTV 2160p", "UHDTV 2160p 60HZ   ", {594000000, 60000, 135000, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                                296,       3840,  176,    0,    0,    0,  0,  2,    4, 0, 1, 1, 1}},
    {50, "CINEMA 4K", "CINEMA 4K 23HZ976", {296703297, 23976, 53946, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            296,       4096,  1020,  0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {51, "CINEMA 4K", "CINEMA 4K 24HZ   ", {297000000, 24000, 54000, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            296,       4096,  1020,  0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {52, "CINEMA 4K", "CINEMA 4K 25HZ   ", {297000000, 25000, 56250, 5280, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  968,   0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {53, "CINEMA 4K", "CINEMA 4K 29HZ97 ", {296703297, 29970, 67432, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  88,    0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {54, "CINEMA 4K", "CINEMA 4K 30HZ   ", {297000000, 30000, 67500, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  88,    0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {55, "CINEMA 4K", "CINEMA 4K 47HZ95 ", {593406593, 47952, 107892, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            296,       4096,  1020,   0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {56, "CINEMA 4K", "CINEMA 4K 48HZ   ", {594000000, 48000, 108000, 5500, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            296,       4096,  1020,   0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {57, "CINEMA 4K", "CINEMA 4K 50HZ   ", {594000000, 50000, 112500, 5280, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  968,    0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {58, "CINEMA 4K", "CINEMA 4K 59HZ94 ", {593406593, 59940, 134866, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  88,     0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
    {59, "CINEMA 4K", "CINEMA 4K 60HZ   ", {594000000, 60000, 135000, 4400, 2250, 10, 72, 2160, 8, 0, 0, 0, 88,
                                            128,       4096,  88,     0,    0,    0,  0,  2,    5, 0, 1, 1, 1}},
};

// Flattens a record into the same 26-figure order as ExpectedRow::figures. One vector comparison
// then checks every timing field, and a failure prints both rows whole. Reordering either side
// without the other makes every row fail.
std::vector<unsigned int> Figures(_FORMAT_PARAMETERS const& p)
{
  return {p.pixelClockFreq,  p.verticalFreq,   p.horizontalFreq,    p.totalPixelsPerLine,
          p.totalLines,      p.vSync,          p.vBackPorchOdd,     p.vActiveLinesOdd,
          p.vFrontPorchOdd,  p.vBackPorchEven, p.vActiveLinesEven,  p.vFrontPorchEven,
          p.hSync,           p.hBackPorch,     p.hActivePixPerLine, p.hFrontPorch,
          p.broadPulseStart, p.broadPulseSize, p.fieldOddStart,     p.fieldEvenStart,
          p.formatType,      p.aspectRatio,    p.scanType,          p.syncTriLevel,
          p.vSyncPol,        p.hSyncPol};
}

} // namespace

TEST(SmpteTable, EveryRowHoldsTheDocumentedTiming)
{
  // Asserting rather than expecting stops the test here, so the loop never checks a table whose
  // row count differs from SMPTE_FORMAT_COUNT.
  ASSERT_EQ(sizeof kRows / sizeof kRows[0], SMPTE_FORMAT_COUNT);
  for (ExpectedRow const& expected : kRows) {
    // Tags every failure inside the loop with the row's label, so a mismatch names the format it
    // came from.
    SCOPED_TRACE(expected.label);
    // The record is held by value, so the later memcmp compares this copy against the table's own
    // row.
    _FORMAT_PARAMETERS const row = SMPTEGetFormatParameters(expected.index);
    EXPECT_EQ(Figures(row), std::vector<unsigned int>(std::begin(expected.figures), std::end(expected.figures)));
    EXPECT_STREQ(row.name, expected.name);
    // The record must report its own position, so a row that is shifted or duplicated in the table
    // shows up here even when its figures match a neighbour.
    EXPECT_EQ(row.formatEnum, expected.index);
    EXPECT_EQ(row.formatStandard, FORMAT_STANDARD_SMPTE_TABLE);
    // Every row carries 1 here, plus the same standard, depth and space constants. None of these
    // vary by format, so they sit outside the figures array.
    EXPECT_EQ(row.pixelRepeatCoeff, 1);
    EXPECT_EQ(row.colorDepth, SIG_COLOR_DEPTH_24_BITS);
    EXPECT_EQ(row.colorSpace, SIG_COLOR_SPACE_YCBCR_709_444);
    // The expected label is converted as Latin-1, so the comparison is on exactly the bytes
    // written in kRows.
    EXPECT_EQ(ENUM_SMPTE_FORMAT_LIST_LABEL_HashTab.value(expected.index), QString::fromLatin1(expected.label));
    // The whole record is a copy of the table's row, padding included.
    EXPECT_EQ(std::memcmp(&row, &SMPTEFormatList[expected.index], sizeof row), 0);
  }
  // One label per row: 60 entries, matching the 60 indices 0 to 59 checked in the loop. An extra
  // or missing label fails this even when every row's own label matches.
  EXPECT_EQ(ENUM_SMPTE_FORMAT_LIST_LABEL_HashTab.size(), 60);
}

TEST(SmpteTable, AnIndexBeyondTheTableGivesTheResetRecord)
{
  // 60 is the first index past the last row of kRows.
  _FORMAT_PARAMETERS const outside = SMPTEGetFormatParameters(60);
  _FORMAT_PARAMETERS const reset = FormatParametersReset();
  // A byte-for-byte match means the out-of-range lookup returns exactly what FormatParametersReset
  // builds, not merely a record with equal field values.
  EXPECT_EQ(std::memcmp(&outside, &reset, sizeof reset), 0);
}

TEST(SmpteTable, ColourLabels)
{
  using namespace SignalGenerator;
  // Spot checks of the colour label tables from the SignalGenerator namespace: their sizes and a
  // few entries at the ends and in the middle.
  EXPECT_EQ(ENUM_SIG_COLOR_DEPTH_LABEL_HashTab.size(), 5);
  EXPECT_EQ(ENUM_SIG_COLOR_DEPTH_LABEL_HashTab.value(0), "18 BITS (6 bpc)");
  EXPECT_EQ(ENUM_SIG_COLOR_DEPTH_LABEL_HashTab.value(4), "48 BITS (16 bpc)");
  EXPECT_EQ(ENUM_SIG_COLOR_SPACE_LABEL_HashTab.size(), 28);
  EXPECT_EQ(ENUM_SIG_COLOR_SPACE_LABEL_HashTab.value(5), "YCbCr ITU-R BT.709 4:4:4");
  EXPECT_EQ(ENUM_SIG_COLOR_SPACE_LABEL_HashTab.value(21), "Y ONLY");
  EXPECT_EQ(ENUM_SIG_COLOR_SPACE_LABEL_HashTab.value(27), "YCbCr ITU-R BT.709 4:2:0 FULL (0-255)");
  // Only membership is tested for 34; the size check above does not by itself say which keys are
  // present.
  EXPECT_FALSE(ENUM_SIG_COLOR_SPACE_LABEL_HashTab.contains(34));
}

TEST(FormatRecord, ResetValuesAndTheSharedFlagByte)
{
  // A freshly constructed generator, used first to see its record before any reset.
  SignalGenerator::CLASS_SIGNAL_GENERATOR generator;
  _FORMAT_PARAMETERS zero;
  std::memset(&zero, 0, sizeof zero);
  // A new generator starts with all bytes zero, which is not the reset state. The name, for
  // instance, is empty rather than "NONE" until ResetFormatParameters runs.
  EXPECT_EQ(std::memcmp(&generator.GetFormatParameters(), &zero, sizeof zero), 0) << "a new generator is all zero";

  // The reset fills in the "NONE" name and the NONE enumerators checked below.
  generator.ResetFormatParameters();
  _FORMAT_PARAMETERS const& p = generator.GetFormatParameters();
  EXPECT_STREQ(p.name, "NONE");
  EXPECT_EQ(p.formatStandard, FORMAT_STANDARD_NONE);
  EXPECT_EQ(p.formatType, FORMAT_TYPE_NONE);
  EXPECT_EQ(p.aspectRatio, FORMAT_ASP_RATIO_NONE);
  EXPECT_EQ(p.scanType, FORMAT_SCAN_TYPE_NONE);
  EXPECT_EQ(p.colorDepth, SIG_COLOR_DEPTH_NONE);
  EXPECT_EQ(p.colorSpace, SIG_COLOR_SPACE_NONE);
  // The four bit-fields that share the flag byte are checked together, expecting zero after the
  // reset.
  EXPECT_EQ(p.syncTriLevel + p.vSyncPol + p.hSyncPol + p.pixelRepeatCoeff, 0);
  // The rates, line count, sync width and format number are expected to be zero after the reset.
  EXPECT_EQ(p.pixelClockFreq + p.verticalFreq + p.horizontalFreq + p.totalLines + p.hSync + p.formatEnum, 0u);

  // The four small fields share one byte: tri-level bit 0, the polarities bits 1 and 2,
  // the repetition coefficient bits 3 to 7, read back with its sign.
  _FORMAT_PARAMETERS flags = zero;
  // Starting from an all-zero record, only tri-level and horizontal polarity are set, so the
  // vertical polarity bit must stay clear.
  flags.syncTriLevel = 1;
  flags.hSyncPol = 1;
  // -1 in a five-bit signed field sets all five bits, filling bits 3 to 7 of the byte.
  flags.pixelRepeatCoeff = -1;
  unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&flags);
  // The flag byte is found as the byte immediately after scanType. This relies on the four
  // bit-fields being laid out directly after that member.
  unsigned char const* flagByte = bytes + offsetof(_FORMAT_PARAMETERS, scanType) + sizeof flags.scanType;
  // Traced bit by bit: bit 0 from tri-level gives 0x01, bit 2 from horizontal polarity gives 0x04,
  // and bits 3 to 7 from the coefficient give 0xF8. Together that is 0xFD, with bit 1 clear
  // because vertical polarity was never set.
  EXPECT_EQ(*flagByte, 0xFD);
  _FORMAT_PARAMETERS fromByte = zero;
  // The reverse direction: 0xF9 has bit 0 set, bits 1 and 2 clear, and bits 3 to 7 set. It is
  // written into the same byte offset of a zeroed record.
  reinterpret_cast<unsigned char*>(&fromByte)[flagByte - bytes] = 0xF9;
  // Bits 3 to 7 all set read back as -1 because the field is signed. An unsigned field would read
  // 31 and fail this.
  EXPECT_EQ(fromByte.pixelRepeatCoeff, -1);
  EXPECT_EQ(fromByte.syncTriLevel, 1);
  // Bit 1 is clear in 0xF9, so vertical polarity reads 0 even though the neighbouring bits are
  // set.
  EXPECT_EQ(fromByte.vSyncPol, 0);
}

TEST(FormatRecord, ANameIsCutAtACharacterBoundary)
{
  // Starts from the reset record so the name buffer begins in a known state before each cut.
  _FORMAT_PARAMETERS p = FormatParametersReset();
  // An 18-character ASCII name is cut to its first 16 bytes. The 16 bytes and the terminator are
  // all the field keeps.
  FormatParametersSetName(p, "1234567890ABCDEFGH");
  EXPECT_STREQ(p.name, "1234567890ABCDEF");
  // "é" takes two bytes: the 16th byte would split it, so the name stops before it.
  FormatParametersSetName(p, "123456789012345\xC3\xA9");
  EXPECT_STREQ(p.name, "123456789012345");
  // The previous 16-character name left a terminator at index 16; it must still be zero after the
  // shorter name is written.
  EXPECT_EQ(p.name[16], '\0');
}
