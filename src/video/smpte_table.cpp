/*
 * Builds the 60 standard timings once, during static initialisation, and exposes them as a fixed
 * array and as a bounds-checked copy function. It also builds translated label hashes for the rows
 * and for the colour depth and colour space values. Each family carries the fields its rows share,
 * while Vertical, Horizontal and Rates carry what a loop varies; Row merges the three into a
 * zeroed record. BuildTable appends rows through one counter, so the order of the add calls fixes
 * each row's index, its formatEnum and the label it pairs with in the SMPTE label hash.
 */
#include "video/smpte_table.h"

#include <QCoreApplication>

#include <cstring>

namespace
{

// The three flag bytes of the table: SD and ED rows repeat each pixel once and nothing
// else; the HD rows with tri-level sync have both polarities positive; the 1035i and
// 2K cinema rows have tri-level sync with both polarities negative.
enum Flags { FLAGS_SD, FLAGS_HD, FLAGS_TRI_LEVEL_ONLY };

// Lines per field: back porch, active lines and front porch for the odd field, then the same for
// the even field; progressive rows give zeros for the even field.
struct Vertical {
  unsigned short backOdd, activeOdd, frontOdd, backEven, activeEven, frontEven;
};

// Pixel widths of one line; in the rows below they add up to the row's total, as 40 + 220 + 1280 +
// 110 = 1650 for 720p at 60 Hz.
struct Horizontal {
  unsigned short sync, back, active, front;
};

// Progressive families set both field starts to zero, and the UHDTV and 4K families also set the
// broad pulse to zero.
struct Family {
  char const* name;
  unsigned short totalLines;
  unsigned char vSync;
  unsigned short broadPulseStart, broadPulseSize, fieldOddStart, fieldEvenStart;
  _FORMAT_TYPE type;
  _FORMAT_SCAN_TYPE scan;
  Flags flags;
};

// What differs from row to row inside a family.
struct Rates {
  // Pixel clock and line rate are in Hz and the vertical rate is in mHz: for 720p at 60 Hz,
  // 74250000 / 1650 = 45000 lines per second, and 45000 / 750 lines = 60 frames, stored as 60000.
  unsigned int clock, vertical, line;
  unsigned short totalPixels;
  _FORMAT_ASP_RATIO aspect;
};

// Starts from a zeroed record, so any field not set here, such as the even-field values of a
// progressive row, stays zero.
_FORMAT_PARAMETERS Row(unsigned char index, Family const& family, Vertical const& v, Horizontal const& h,
                       Rates const& rates)
{
  _FORMAT_PARAMETERS row;
  std::memset(&row, 0, sizeof row);
  row.pixelClockFreq = rates.clock;
  row.verticalFreq = rates.vertical;
  row.horizontalFreq = rates.line;
  row.totalPixelsPerLine = rates.totalPixels;
  row.totalLines = family.totalLines;
  // Every row of a family gets the same name, so rate and aspect are told apart only through the
  // label hash.
  FormatParametersSetName(row, family.name);
  row.vSync = family.vSync;
  row.vBackPorchOdd = v.backOdd;
  row.vActiveLinesOdd = v.activeOdd;
  row.vFrontPorchOdd = v.frontOdd;
  row.vBackPorchEven = v.backEven;
  row.vActiveLinesEven = v.activeEven;
  row.vFrontPorchEven = v.frontEven;
  row.hSync = h.sync;
  row.hBackPorch = h.back;
  row.hActivePixPerLine = h.active;
  row.hFrontPorch = h.front;
  row.broadPulseStart = family.broadPulseStart;
  row.broadPulseSize = family.broadPulseSize;
  row.fieldOddStart = family.fieldOddStart;
  row.fieldEvenStart = family.fieldEvenStart;
  // The row's own position, kept in the record so that a copy still tells which table row it came
  // from.
  row.formatEnum = index;
  row.formatStandard = FORMAT_STANDARD_SMPTE_TABLE;
  row.formatType = family.type;
  row.aspectRatio = rates.aspect;
  row.scanType = family.scan;
  // The flags are used only here, to set tri-level sync and the two polarities.
  row.syncTriLevel = family.flags == FLAGS_SD ? 0 : 1;
  row.vSyncPol = family.flags == FLAGS_HD ? 1 : 0;
  row.hSyncPol = family.flags == FLAGS_HD ? 1 : 0;
  // Every row, SD included, gets a pixel repeat coefficient of 1, 24-bit depth and the BT.709
  // 4:4:4 colour space.
  row.pixelRepeatCoeff = 1;
  row.colorDepth = SIG_COLOR_DEPTH_24_BITS;
  row.colorSpace = SIG_COLOR_SPACE_YCBCR_709_444;
  return row;
}

// Wraps the array so BuildTable can return it by value and kTable can be initialised from that
// call.
struct Table {
  _FORMAT_PARAMETERS rows[SMPTE_FORMAT_COUNT];
};

Table BuildTable()
{
  // Left uninitialised: a slot is filled only when add reaches it, so the add calls must total
  // SMPTE_FORMAT_COUNT.
  Table table;
  unsigned char index = 0;
  // The counter is both the slot written and the formatEnum stored, and it then advances; an
  // unsigned char holds the 60 indexes.
  auto add = [&](Family const& family, Vertical const& v, Horizontal const& h, Rates const& rates) {
    table.rows[index] = Row(index, family, v, h, rates);
    ++index;
  };
  constexpr auto A43 = FORMAT_ASP_RATIO_4_3;
  constexpr auto A169 = FORMAT_ASP_RATIO_16_9;
  constexpr auto A1910 = FORMAT_ASP_RATIO_19_10;

  // Each two-aspect family adds 4:3 before 16:9, so the four SD and ED families fill rows 0 to 7.
  Family const sd480i{"SDTV 480i", 525, 6, 1, 366, 1, 263, FORMAT_TYPE_SD, FORMAT_SCAN_TYPE_INTERLACED_ALT, FLAGS_SD};
  for (auto aspect : {A43, A169})
    add(sd480i, {28, 486, 5, 27, 486, 6}, {62, 57, 720, 19}, {13500000, 59940, 15734, 858, aspect});

  Family const sd576i{"SDTV 576i", 625, 5, 1, 372, 1, 314, FORMAT_TYPE_SD, FORMAT_SCAN_TYPE_INTERLACED, FLAGS_SD};
  for (auto aspect : {A43, A169})
    add(sd576i, {39, 576, 5, 40, 576, 4}, {63, 69, 720, 12}, {13500000, 50000, 15625, 864, aspect});

  Family const ed480p{"EDTV 480p", 525, 6, 1, 795, 0, 0, FORMAT_TYPE_ED, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_SD};
  for (auto aspect : {A43, A169})
    add(ed480p, {30, 483, 6, 0, 0, 0}, {62, 60, 720, 16}, {27000000, 59940, 31469, 858, aspect});

  Family const ed576p{"EDTV 576p", 625, 5, 1, 800, 0, 0, FORMAT_TYPE_ED, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_SD};
  for (auto aspect : {A43, A169})
    add(ed576p, {39, 576, 5, 0, 0, 0}, {64, 68, 720, 12}, {27000000, 50000, 31250, 864, aspect});

  // The 720p rows, 8 to 15, share a 40-pixel sync and 1280 active pixels, so back plus front porch
  // equals the total minus 1320, as 220 + 2585 = 4125 - 1320 at 24 Hz.
  Family const hd720p{"HDTV 720p", 750, 5, 261, 1280, 0, 0, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_HD};
  // One rate of a family: pixel clock, vertical and line rates, total pixels per line, then the
  // back and front porches that vary with it; the later families reuse this struct.
  struct Line {
    unsigned int clock, vertical, line;
    unsigned short total, back, front;
  };
  // The 23.976 row carries a lower clock: 74175824 / 4125 gives 17982 lines per second, and 17982
  // / 750 lines gives about 23.976 frames.
  for (Line const& l : {Line{74175824, 23976, 17982, 4125, 220, 2585}, Line{74250000, 24000, 18000, 4125, 220, 2585},
                        Line{74250000, 25000, 18750, 3960, 220, 2420}, Line{74175824, 29970, 22478, 3300, 220, 1760},
                        Line{74250000, 30000, 22500, 3300, 220, 1760}, Line{74250000, 50000, 37500, 1980, 220, 440},
                        Line{74175824, 59940, 44955, 1650, 220, 110}, Line{74250000, 60000, 45000, 1650, 220, 110}})
    add(hd720p, {20, 720, 5, 0, 0, 0}, {40, l.back, 1280, l.front}, {l.clock, l.vertical, l.line, l.total, A169});

  // Rows 16 and 17; the two fields have 1034 and 1036 active lines.
  Family const hd1035i{"HDTV 1035i",        1125, 10, 133, 880, 1, 564, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_INTERLACED_ALT,
                       FLAGS_TRI_LEVEL_ONLY};
  for (Line const& l : {Line{74175824, 59940, 33716, 2200, 148, 88}, Line{74250000, 60000, 33750, 2200, 148, 88}})
    add(hd1035i, {70, 1034, 11, 69, 1036, 10}, {44, l.back, 1920, l.front},
        {l.clock, l.vertical, l.line, l.total, A169});

  // Shared by 1080i and 1080PsF. The vertical value is the field rate, so 74250000 / 2640 = 28125
  // lines per second over 1125 lines gives 25 frames, stored as 50000.
  Line const interlaced[] = {Line{74250000, 50000, 28125, 2640, 148, 528}, Line{74175824, 59940, 33716, 2200, 148, 88},
                             Line{74250000, 60000, 33750, 2200, 148, 88}};
  // The interlaced rows 18 to 20 come first, then the segmented-frame rows 21 to 23; only the name
  // and the scan type differ between them.
  for (auto scan : {FORMAT_SCAN_TYPE_INTERLACED, FORMAT_SCAN_TYPE_SEGMENTED_FRAME}) {
    Family const family{scan == FORMAT_SCAN_TYPE_INTERLACED ? "HDTV 1080i" : "HDTV 1080PsF",
                        1125,
                        10,
                        133,
                        880,
                        1,
                        564,
                        FORMAT_TYPE_HD,
                        scan,
                        FLAGS_HD};
    for (Line const& l : interlaced)
      add(family, {30, 1080, 5, 31, 1080, 4}, {44, l.back, 1920, l.front},
          {l.clock, l.vertical, l.line, l.total, A169});
  }

  // Rows 24 to 31; the 50 to 60 Hz rows double the clock rather than change the line length.
  Family const hd1080p{"HDTV 1080p", 1125, 5, 133, 1980, 0, 0, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_HD};
  for (Line const& l : {Line{74175824, 23976, 26973, 2750, 148, 638}, Line{74250000, 24000, 27000, 2750, 148, 638},
                        Line{74250000, 25000, 28125, 2640, 148, 528}, Line{74175824, 29970, 33716, 2200, 148, 88},
                        Line{74250000, 30000, 33750, 2200, 148, 88}, Line{148500000, 50000, 56250, 2640, 148, 528},
                        Line{148351648, 59940, 67433, 2200, 148, 88}, Line{148500000, 60000, 67500, 2200, 148, 88}})
    add(hd1080p, {36, 1080, 4, 0, 0, 0}, {44, l.back, 1920, l.front}, {l.clock, l.vertical, l.line, l.total, A169});

  // Rows 32 to 41 have 2048 active pixels, with the porches narrowed so each total matches 1080p,
  // such as 44 + 148 + 2048 + 510 = 2750.
  Family const cinema2k{"CINEMA 2K",         1125, 5, 133, 1980, 0, 0, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_PROGRESSIVE,
                        FLAGS_TRI_LEVEL_ONLY};
  for (Line const& l : {Line{74175824, 23976, 26973, 2750, 148, 510}, Line{74250000, 24000, 27000, 2750, 148, 510},
                        Line{74250000, 25000, 28125, 2640, 64, 484}, Line{74175824, 29970, 33716, 2200, 64, 44},
                        Line{74250000, 30000, 33750, 2200, 64, 44}, Line{148351648, 47952, 53946, 2750, 148, 510},
                        Line{148500000, 48000, 54000, 2750, 148, 510}, Line{148500000, 50000, 56250, 2640, 64, 484},
                        Line{148351648, 59940, 67433, 2200, 64, 44}, Line{148500000, 60000, 67500, 2200, 64, 44}})
    add(cinema2k, {36, 1080, 4, 0, 0, 0}, {44, l.back, 2048, l.front}, {l.clock, l.vertical, l.line, l.total, A1910});

  // Rows 42 to 49 at 2250 lines: 594000000 / 4400 = 135000 lines per second, and 135000 / 2250 =
  // 60 frames.
  Family const uhd{"UHDTV 2160p", 2250, 10, 0, 0, 0, 0, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_HD};
  for (Line const& l : {Line{296703297, 23976, 53946, 5500, 296, 1276}, Line{297000000, 24000, 54000, 5500, 296, 1276},
                        Line{297000000, 25000, 56250, 5280, 296, 1056}, Line{296703297, 29970, 67432, 4400, 296, 176},
                        Line{297000000, 30000, 67500, 4400, 296, 176}, Line{594000000, 50000, 112500, 5280, 296, 1056},
                        Line{593406593, 59940, 134866, 4400, 296, 176}, Line{594000000, 60000, 135000, 4400, 296, 176}})
    add(uhd, {72, 2160, 8, 0, 0, 0}, {88, l.back, 3840, l.front}, {l.clock, l.vertical, l.line, l.total, A169});

  // Rows 50 to 59 have 4096 active pixels over the same totals as UHDTV, as 88 + 128 + 4096 + 88 =
  // 4400.
  Family const cinema4k{"CINEMA 4K", 2250, 10, 0, 0, 0, 0, FORMAT_TYPE_HD, FORMAT_SCAN_TYPE_PROGRESSIVE, FLAGS_HD};
  for (Line const& l : {Line{296703297, 23976, 53946, 5500, 296, 1020}, Line{297000000, 24000, 54000, 5500, 296, 1020},
                        Line{297000000, 25000, 56250, 5280, 128, 968}, Line{296703297, 29970, 67432, 4400, 128, 88},
                        Line{297000000, 30000, 67500, 4400, 128, 88}, Line{593406593, 47952, 107892, 5500, 296, 1020},
                        Line{594000000, 48000, 108000, 5500, 296, 1020}, Line{594000000, 50000, 112500, 5280, 128, 968},
                        Line{593406593, 59940, 134866, 4400, 128, 88}, Line{594000000, 60000, 135000, 4400, 128, 88}})
    add(cinema4k, {72, 2160, 8, 0, 0, 0}, {88, l.back, 4096, l.front}, {l.clock, l.vertical, l.line, l.total, A1910});

  // Q_ASSERT checks the count in debug builds only.
  Q_ASSERT(index == SMPTE_FORMAT_COUNT);
  return table;
}

// Built once when the program's static objects are initialised; every later read in this file goes
// through this object.
Table const kTable = BuildTable();

// Keys are list positions counted from 0. Each text is translated once through
// QCoreApplication::translate under the given context, when the hash is built.
QHash<unsigned int, QString> Labels(char const* context, std::initializer_list<char const*> texts)
{
  QHash<unsigned int, QString> labels;
  unsigned int value = 0;
  for (char const* text : texts)
    labels.insert(value++, QCoreApplication::translate(context, text));
  return labels;
}

} // namespace

// A direct reference to the rows with no bounds check; SMPTEGetFormatParameters is the checked
// path.
const _FORMAT_PARAMETERS (&SMPTEFormatList)[SMPTE_FORMAT_COUNT] = kTable.rows;

_FORMAT_PARAMETERS SMPTEGetFormatParameters(ENUM_SMPTE_FORMAT_LIST index)
{
  // Returns a copy, so callers can change it without touching the table.
  return index < SMPTE_FORMAT_COUNT ? SMPTEFormatList[index] : FormatParametersReset();
}

// The blanks at the end of a label belong to it: the labels line up on a device's display.
const QHash<unsigned int, QString> ENUM_SMPTE_FORMAT_LIST_LABEL_HashTab =
    Labels("SMPTE", {"SDTV 480i 59HZ94 4:3 ", "SDTV 480i 59HZ94 16:9", "SDTV 576i 50HZ 4:3   ", "SDTV 576i 50HZ 16:9  ",
                     "EDTV 480p 59HZ94 4:3 ", "EDTV 480p 59HZ94 16:9", "EDTV 576p 50HZ 4:3   ", "EDTV 576p 50HZ 16:9  ",
                     "HDTV 720p 23HZ976    ", "HDTV 720p 24HZ       ", "HDTV 720p 25HZ       ", "HDTV 720p 29HZ97     ",
                     "HDTV 720p 30HZ       ", "HDTV 720p 50HZ       ", "HDTV 720p 59HZ94     ", "HDTV 720p 60HZ       ",
                     "HDTV 1035i 59HZ94",     "HDTV 1035i 60HZ  ",     "HDTV 1080i 50HZ  ",     "HDTV 1080i 59HZ94",
                     "HDTV 1080i 60HZ  ",     "HDTV 1080PsF 50HZ  ",   "HDTV 1080PsF 59HZ94",   "HDTV 1080PsF 60HZ  ",
                     "HDTV 1080p 23HZ976",    "HDTV 1080p 24HZ   ",    "HDTV 1080p 25HZ   ",    "HDTV 1080p 29HZ97 ",
                     "HDTV 1080p 30HZ   ",    "HDTV 1080p 50HZ   ",    "HDTV 1080p 59HZ94 ",    "HDTV 1080p 60HZ   ",
                     "CINEMA 2K 23HZ976",     "CINEMA 2K 24HZ   ",     "CINEMA 2K 25HZ   ",     "CINEMA 2K 29HZ97 ",
                     "CINEMA 2K 30HZ   ",     "CINEMA 2K 47HZ952",     "CINEMA 2K 48HZ   ",     "CINEMA 2K 50HZ   ",
                     "CINEMA 2K 59HZ94 ",     "CINEMA 2K 60HZ   ",     "UHDTV 2160p 23HZ976",   "UHDTV 2160p 24HZ   ",
                     "UHDTV 2160p 25HZ   ",   "UHDTV 2160p 29HZ97 ",   "UHDTV 2160p 30HZ   ",   "UHDTV 2160p 50HZ   ",
                     "UHDTV 2160p 59HZ94 ",   "UHDTV 2160p 60HZ   ",   "CINEMA 4K 23HZ976",     "CINEMA 4K 24HZ   ",
                     "CINEMA 4K 25HZ   ",     "CINEMA 4K 29HZ97 ",     "CINEMA 4K 30HZ   ",     "CINEMA 4K 47HZ95 ",
                     "CINEMA 4K 48HZ   ",     "CINEMA 4K 50HZ   ",     "CINEMA 4K 59HZ94 ",     "CINEMA 4K 60HZ   "});

namespace SignalGenerator
{

// Five labels, under keys 0 to 4.
const QHash<unsigned int, QString> ENUM_SIG_COLOR_DEPTH_LABEL_HashTab =
    Labels("SignalGenerator",
           {"18 BITS (6 bpc)", "24 BITS (8 bpc)", "30 BITS (10 bpc)", "36 BITS (12 bpc)", "48 BITS (16 bpc)"});

// 28 labels, under keys 0 to 27 in the order listed.
const QHash<unsigned int, QString> ENUM_SIG_COLOR_SPACE_LABEL_HashTab =
    Labels("SignalGenerator", {"RGB LIMITED (16-235)",
                               "RGB FULL (0-255)",
                               "YCbCr ITU-R BT.601 4:4:4",
                               "YCbCr ITU-R BT.601 4:2:2",
                               "YCbCr ITU-R BT.601 4:2:0",
                               "YCbCr ITU-R BT.709 4:4:4",
                               "YCbCr ITU-R BT.709 4:2:2",
                               "YCbCr ITU-R BT.709 4:2:0",
                               "xvYCC ITU-R BT.601 4:4:4",
                               "xvYCC ITU-R BT.601 4:2:2",
                               "xvYCC ITU-R BT.601 4:2:0",
                               "xvYCC ITU-R BT.709 4:4:4",
                               "xvYCC ITU-R BT.709 4:2:2",
                               "xvYCC ITU-R BT.709 4:2:0",
                               "sYCC ITU-R BT.601 4:4:4",
                               "sYCC ITU-R BT.601 4:2:2",
                               "sYCC ITU-R BT.601 4:2:0",
                               "ADOBE YCC ITU-R BT.601 4:4:4",
                               "ADOBE YCC ITU-R BT.601 4:2:2",
                               "ADOBE YCC ITU-R BT.601 4:2:0",
                               "ADOBE RGB",
                               "Y ONLY",
                               "YCbCr ITU-R BT.601 4:4:4 FULL (0-255)",
                               "YCbCr ITU-R BT.601 4:2:2 FULL (0-255)",
                               "YCbCr ITU-R BT.601 4:2:0 FULL (0-255)",
                               "YCbCr ITU-R BT.709 4:4:4 FULL (0-255)",
                               "YCbCr ITU-R BT.709 4:2:2 FULL (0-255)",
                               "YCbCr ITU-R BT.709 4:2:0 FULL (0-255)"});

} // namespace SignalGenerator
