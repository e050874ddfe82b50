/*
 * Tests the ASCII transcoder device over a fixed set of variables. CodecDevice builds word,
 * string, float, bool and dword variables in two lists, each with a command keyword (such as "WV")
 * and a response keyword (such as "WVR"), and MakeCodec builds a codec over both lists.
 * NewDataReceived buffers incoming bytes, and each Decode call then yields either one command (a
 * variable, a linear index, and a value or a read flag) or a null variable carrying an error line.
 * DecodeAll drains these into text. The parameterized table fixes the request grammar; the other
 * tests cover buffering bounds, the answer format written by Encode, round trips, Duplicate and
 * keyword clashes.
 */
#include "support/trace_capture.h"
#include "vars/vars_ascii_transcoder_device.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kinds.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A device with one variable of each kind the codec tells apart, and an indexed one whose
// two dimensions (0..3 and 0..7) give weights 8 and 1.
struct CodecDevice {
  // Index dimensions go outermost first: A has 4 values and B has 8, so the linear index is a*8+b,
  // and "2,h1" gives 2*8+1 = 17. C starts at 1, so field 1 is element 0 and field 0 is refused
  // with E11.
  CodecDevice()
      : dimA("A", 0, 3, nullptr), dimB("B", 0, 7, nullptr), index("AB", {&dimA, &dimB}), dimC("C", 1, 4, nullptr),
        single("C", {&dimC})
  {
    // The range 10 to 1000 makes "9WV" and "1001WV" give E13, while "WV" is read as a request and
    // "WVR" starts the answer.
    word = new CLASS_VARS_WORD(1, 1, "T", "G", "Word", 0, "I", 10, 1000, static_cast<unsigned short>(15), true, nullptr,
                               nullptr, "WV", "WVR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    indexed = new CLASS_VARS_WORD(2, 2, "T", "G", "Indexed", 0, "I", 0, 1000, static_cast<unsigned short>(0), true,
                                  &index, nullptr, "XY", "XYZ", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    oneDim = new CLASS_VARS_WORD(3, 3, "T", "G", "OneDim", 0, "I", 0, 1000, static_cast<unsigned short>(0), true,
                                 &single, nullptr, "OD", "ODR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    // Item size 5 admits strings of at most 4 characters after escapes are resolved, each within '
    // ' to '~'.
    text = new CLASS_VARS_STRING(4, 4, "T", "G", "Text", 0, 5, "I", ' ', '~', "", true, nullptr, nullptr, "ST", "STR",
                                 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    real = new CLASS_VARS_FLOAT(5, 5, "T", "G", "Real", 0, "I", -10.0f, 100.0f, 0.0f, true, nullptr, nullptr, "FL",
                                "FLR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    flag = new CLASS_VARS_BOOL(6, 6, "T", "G", "Flag", 0, "I", false, true, false, true, nullptr, nullptr, "BO", "BOR",
                               0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    // Covers the whole unsigned 32-bit range, so only 4294967296 overflows.
    dword = new CLASS_VARS_DWORD(7, 7, "T", "G", "Big", 0, "I", 0u, 4294967295u, 0u, true, nullptr, nullptr, "DW",
                                 "DWR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    // "W" is a prefix of "WV", which lets the table check that the longest keyword wins.
    shortKey = new CLASS_VARS_WORD(8, 8, "T", "G", "Short", 0, "I", 0, 1000, static_cast<unsigned short>(0), true,
                                   nullptr, nullptr, "W", "WR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    longKey =
        new CLASS_VARS_WORD(9, 9, "T", "G", "Long", 0, "I", 0, 1000, static_cast<unsigned short>(0), true, nullptr,
                            nullptr, "LONGKY", "LR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    // Both lists are given to the codec; when two entries share a keyword, the one in the later
    // list wins, as the last test shows.
    first = {word, indexed, oneDim, text};
    second = {real, flag, dword, shortKey, longKey};
  }
  // Deletes the variables in the destructor body, which runs before the member indexes and
  // dimensions that those variables point to are destroyed.
  ~CodecDevice() { qDeleteAll(first + second); }

  std::unique_ptr<CLASS_VARS_ASCII_TRANSCODER_DEVICE> MakeCodec(
      CLASS_VARS_ASCII_TRANSCODER::_VARS_ASCII_TRANSCODER_TERM_MODE mode = CLASS_VARS_ASCII_TRANSCODER::TERM_CR_LF)
  {
    // The mode sets the line ending of encoded answers and error lines; the default CR LF gives
    // errors such as "E10\r\n".
    return std::make_unique<CLASS_VARS_ASCII_TRANSCODER_DEVICE>(QList<QList<CLASS_VARS*> const*>{&first, &second},
                                                                mode);
  }

  CLASS_VARS_DIM dimA, dimB;
  CLASS_VARS_INDEX index;
  CLASS_VARS_DIM dimC;
  CLASS_VARS_INDEX single;
  CLASS_VARS* word;
  CLASS_VARS* indexed;
  CLASS_VARS* oneDim;
  CLASS_VARS* text;
  CLASS_VARS* real;
  CLASS_VARS* flag;
  CLASS_VARS* dword;
  CLASS_VARS* shortKey;
  CLASS_VARS* longKey;
  QList<CLASS_VARS*> first, second;
};

// Every result of Decode until it has no complete line left, one text each:
// "<name>[<linear>]?" for a read, "<name>[<linear>]=<value>" for a write, the error line
// otherwise.
QStringList DecodeAll(CLASS_VARS_TRANSCODER& codec)
{
  QStringList results;
  // The guard makes a Decode that never runs out of lines fail the test instead of hanging it.
  for (int guard = 0; guard < 100000; ++guard) {
    // A non-null sentinel, so the check after a false return proves that Decode sets the variable
    // to null rather than leaving it untouched.
    CLASS_VARS* variable = reinterpret_cast<CLASS_VARS*>(1);
    QVariant value;
    unsigned int linear = 0;
    bool isRead = false;
    QString error;
    if (!codec.Decode(&variable, &value, &linear, &isRead, error)) {
      EXPECT_EQ(variable, nullptr);
      return results;
    }
    // A true return with a null variable carries an error line, which includes its line ending, as
    // the E10 to E13 constants below do.
    if (!variable) {
      results.append(error);
      continue;
    }
    QString const head = variable->GetVarName() + "[" + QString::number(linear) + "]";
    if (isRead) {
      // A read leaves the value invalid, while a write always carries a valid one.
      EXPECT_FALSE(value.isValid());
      results.append(head + "?");
    } else {
      EXPECT_TRUE(value.isValid());
      results.append(head + "=" + value.toString());
    }
  }
  ADD_FAILURE() << "Decode never ran out of lines";
  return results;
}

struct RequestRow {
  char const* name;
  QByteArray request;
  QStringList expected;
};

class RequestTable : public ::testing::TestWithParam<RequestRow>
{
};

TEST_P(RequestTable, DecodesToTheExpectedCommandsAndErrorLines)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  QString error;
  ASSERT_TRUE(codec->NewDataReceived(GetParam().request, error));
  EXPECT_EQ(DecodeAll(*codec), GetParam().expected);
  EXPECT_FALSE(codec->IsDataRemaining());
}

// Error lines carry the CR LF ending of the default mode.
QByteArray const E10 = "E10\r\n";
QByteArray const E11 = "E11\r\n";
QByteArray const E12 = "E12\r\n";
QByteArray const E13 = "E13\r\n";

// Examples from the table: "2,h1,300XY" writes index 17, and "1,,5OD" passes over one empty field,
// though two empty fields give E11. "50WVW" takes the longest keyword "WV", and the remaining "W"
// becomes a read of Short. Eight escaped backslashes count as four characters, which fits. An
// unquoted "1.5FL" gives E10, so a float with a point must be quoted. The uppercase F in "h1FWV"
// starts a keyword. Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestTable,
    ::testing::Values(
        RequestRow{"ReadWithoutIndex", "WV\n", {"Word[0]?"}},
        RequestRow{"WriteWithoutIndex", "300WV\n", {"Word[0]=300"}},
        RequestRow{"HexadecimalValue", "h1fWV\n", {"Word[0]=31"}},
        RequestRow{"CrLfAndNulDropped",
                   QByteArray("3\0"
                              "00WV\r\n",
                              8),
                   {"Word[0]=300"}},
        RequestRow{"EmptyLinesSkipped", "\n\n\nWV\n\n", {"Word[0]?"}},
        RequestRow{"IndexedWrite", "2,h1,300XY\n", {"Indexed[17]=300"}},
        RequestRow{"IndexedRead", "2,h1,XY\n", {"Indexed[17]?"}}, RequestRow{"IndexedWithoutFields", "XY\n", {E12}},
        RequestRow{"IndexedWithTooFewFields", "2,300XY\n", {E12}},
        RequestRow{"IndexedWithTooManyFields", "1,1,1,5XY\n", {E12}},
        RequestRow{"FieldsForVariableWithoutIndex", "1,5WV\n", {E12}},
        RequestRow{"IndexFieldOutOfRange", "4,0,5XY\n", {E11}}, RequestRow{"IndexFieldBelowMinimum", "0,5OD\n", {E11}},
        RequestRow{"IndexFieldNotANumber", "2,h,5XY\n", {E11}},
        RequestRow{"IndexFieldTooLarge", "4294967296,5OD\n", {E11}},
        RequestRow{"EmptyFieldBeforeLastCommaPassedOver", "1,,5OD\n", {"OneDim[0]=5"}},
        RequestRow{"TwoEmptyFieldsRefused", "1,,,5OD\n", {E11}}, RequestRow{"PrefixStartingWithComma", ",5WV\n", {E10}},
        RequestRow{"ValueAboveMaximum", "1001WV\n", {E13}}, RequestRow{"ValueBelowMinimum", "9WV\n", {E13}},
        RequestRow{"ValueAbove32Bits", "4294967296DW\n", {E13}},
        RequestRow{"LargestValue", "4294967295DW\n", {"Big[0]=4294967295"}},
        RequestRow{"UnknownKeyword", "5QQ\n", {E10}}, RequestRow{"NoKeyword", "12345\n", {E10}},
        RequestRow{"KeywordOfSixCharactersNeverFound", "5LONGKY\n", {E10}},
        RequestRow{"LongestMatchWinsAndTheRestIsTheNextCommand", "50WVW\n", {"Word[0]=50", "Short[0]?"}},
        RequestRow{"TwoCommandsOnOneLine", "300WV7W\n", {"Word[0]=300", "Short[0]=7"}},
        RequestRow{"BlankAfterKeyword", "WV \n", {"Word[0]?", E10}},
        RequestRow{"ErrorDropsOnlyItsLine", "9WV\n20WV\n", {E13, "Word[0]=20"}},
        RequestRow{"UpperCaseHexDigitStartsKeyword", "h1FWV\n", {E10}},
        RequestRow{"BoolWithinLimits", "1BO\n", {"Flag[0]=1"}}, RequestRow{"BoolAboveLimit", "2BO\n", {E13}},
        RequestRow{"StringValue", "\"a,b\"ST\n", {"Text[0]=a,b"}},
        RequestRow{"StringWithEscapedQuoteAndKeywordCharacter", "\"\\\"X\"ST\n", {"Text[0]=\"X"}},
        RequestRow{"StringOfItemSizeLessOne", "\"abcd\"ST\n", {"Text[0]=abcd"}},
        RequestRow{"StringOfItemSize", "\"abcde\"ST\n", {E13}},
        RequestRow{"StringLengthCountedAfterEscapes", "\"\\\\\\\\\\\\\\\\\"ST\n", {"Text[0]=\\\\\\\\"}},
        RequestRow{"StringWithoutQuotes", "abcST\n", {E13}}, RequestRow{"StringOpenedOnly", "\"abST\n", {E10}},
        RequestRow{"StringCharacterOutOfRange", "\"a\tb\"ST\n", {E13}},
        RequestRow{"NulInsideStringVanishes", QByteArray("\"a\0b\"ST\n", 8), {"Text[0]=ab"}},
        RequestRow{"FloatInteger", "42FL\n", {"Real[0]=42"}},
        RequestRow{"FloatFixedPointQuoted", "\"-2.500000\"FL\n", {"Real[0]=-2.5"}},
        RequestRow{"FloatAboveMaximum", "101FL\n", {E13}},
        RequestRow{"FloatBelowMinimumQuoted", "\"-10.5\"FL\n", {E13}},
        RequestRow{"FloatMalformedQuoted", "\"1.2.3\"FL\n", {E13}},
        RequestRow{"FloatNotANumberQuoted", "\"nan\"FL\n", {E13}},
        RequestRow{"FloatUnquotedPointIsNoKeyword", "1.5FL\n", {E10}}, RequestRow{"FloatRead", "FL\n", {"Real[0]?"}}),
    [](::testing::TestParamInfo<RequestRow> const& row) { return std::string(row.param.name); });

TEST(AsciiTranscoder, BytesWithoutLineEndWaitForIt)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  QString error;
  // Bytes with no line end stay pending (IsDataRemaining is true) and decode to nothing until "\n"
  // arrives.
  ASSERT_TRUE(codec->NewDataReceived("30", error));
  EXPECT_TRUE(DecodeAll(*codec).isEmpty());
  EXPECT_TRUE(codec->IsDataRemaining());
  ASSERT_TRUE(codec->NewDataReceived("0WV", error));
  EXPECT_TRUE(DecodeAll(*codec).isEmpty());
  ASSERT_TRUE(codec->NewDataReceived("\n", error));
  EXPECT_EQ(DecodeAll(*codec), QStringList{"Word[0]=300"});
  EXPECT_TRUE(error.isEmpty());
}

TEST(AsciiTranscoder, PendingBytesWithoutLineEndAreBounded)
{
  CodecDevice device;
  auto codec = device.MakeCodec(CLASS_VARS_ASCII_TRANSCODER::TERM_LF);
  QString error;
  // For bytes without a line end, 131000 pending bytes are accepted but 131100 are refused with
  // "E10\n", and the pending bytes are dropped.
  ASSERT_TRUE(codec->NewDataReceived(QByteArray(131000, 'x'), error));
  EXPECT_FALSE(codec->NewDataReceived(QByteArray(100, 'y'), error));
  EXPECT_EQ(error, "E10\n");
  EXPECT_FALSE(codec->IsDataRemaining());

  // The same chunk ending a line is taken: it completes the pending line.
  error.clear();
  ASSERT_TRUE(codec->NewDataReceived(QByteArray(131000, 'x'), error));
  // With a line end, the same 131100 bytes are taken and come out as one error line.
  EXPECT_TRUE(codec->NewDataReceived(QByteArray(99, 'y') + '\n', error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(DecodeAll(*codec), QStringList{"E10\n"});
  EXPECT_FALSE(codec->IsDataRemaining());

  // CR and NUL count as they came for the bound, so that they cannot smuggle bytes past it.
  ASSERT_TRUE(codec->NewDataReceived(QByteArray(131000, 'x'), error));
  // CR bytes are counted toward the bound even though decoding drops them.
  EXPECT_FALSE(codec->NewDataReceived(QByteArray(100, '\r'), error));
}

TEST(AsciiTranscoder, BytesHoldingLineEndsAreBoundedToo)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  QByteArray const lines = QByteArray("WV\n").repeated(10000); // 30000 bytes of complete lines
  QString error;
  int accepted = 0;
  while (codec->NewDataReceived(lines, error))
    ++accepted;
  // Each chunk is 30000 bytes, so the number of accepted chunks is MaxBufferedBytes divided by
  // 30000, rounded down; the bound applies to buffered bytes even when they are complete lines.
  EXPECT_EQ(accepted, CLASS_VARS_ASCII_TRANSCODER::MaxBufferedBytes / lines.size());
  EXPECT_EQ(error, "E10\r\n");
  // Only the chunk over the bound is refused: every line taken before it still decodes.
  EXPECT_EQ(DecodeAll(*codec).size(), accepted * 10000);
  EXPECT_FALSE(codec->IsDataRemaining());
  // Once decoded, lines flow again without limit.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(codec->NewDataReceived(lines, error));
    EXPECT_EQ(DecodeAll(*codec).size(), 10000);
  }
}

TEST(AsciiTranscoder, EncodesAnswerLinesByType)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  // Starting from "stale" shows that Encode replaces the output instead of appending to it.
  QByteArray out = "stale";
  // The answer is the response keyword, then the index fields and then the value: linear 17 gives
  // "2,1,", and OneDim's linear 2 gives field 3 because C starts at 1. A string is quoted, with
  // '"' and '\' escaped by a backslash. A float gets six decimals and a bool gives 1. With the
  // fourth argument true, the value is left out but the index fields stay.
  codec->Encode(*device.indexed, 300, 17, false, out);
  EXPECT_EQ(out, "XYZ2,1,300\r\n");
  codec->Encode(*device.oneDim, 300, 2, false, out);
  EXPECT_EQ(out, "ODR3,300\r\n");
  codec->Encode(*device.text, QString("\"\\"), 0, false, out);
  EXPECT_EQ(out, "STR\"\\\"\\\\\"\r\n");
  codec->Encode(*device.real, 1.5f, 0, false, out);
  EXPECT_EQ(out, "FLR1.500000\r\n");
  codec->Encode(*device.flag, true, 0, false, out);
  EXPECT_EQ(out, "BOR1\r\n");
  codec->Encode(*device.indexed, 300, 17, true, out);
  EXPECT_EQ(out, "XYZ2,1,\r\n");

  // The line ending follows the mode, LF or NUL, and GetErrorString uses the same ending.
  auto lf = device.MakeCodec(CLASS_VARS_ASCII_TRANSCODER::TERM_LF);
  lf->Encode(*device.word, 12, 0, false, out);
  EXPECT_EQ(out, "WVR12\n");
  auto nul = device.MakeCodec(CLASS_VARS_ASCII_TRANSCODER::TERM_NUL);
  nul->Encode(*device.word, 12, 0, false, out);
  EXPECT_EQ(out, QByteArray("WVR12\0", 6));
  QString error;
  nul->GetErrorString(CLASS_VARS_ASCII_TRANSCODER::ASCII_ERROR_INDEX, error);
  EXPECT_EQ(error, QString("E11") + QChar(0));
}

TEST(AsciiTranscoder, EncodedValuesDecodeBackToTheSameValue)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  struct Case {
    CLASS_VARS* variable;
    QVariant value;
    bool quote; // a sign or a point would start a keyword: a Float is sent back quoted
  };
  for (Case const& c :
       {Case{device.text, QString("a\"\\b"), false}, Case{device.real, -2.25f, true}, Case{device.word, 999, false}}) {
    QByteArray answer;
    codec->Encode(*c.variable, c.value, 0, false, answer);
    // The answer is keyword first; a request is the value followed by the command keyword.
    QByteArray const value =
        answer.mid(c.variable->GetRespStr().size(), answer.size() - 2 - c.variable->GetRespStr().size());
    QString error;
    ASSERT_TRUE(codec->NewDataReceived(
        (c.quote ? '"' + value + '"' : value) + c.variable->GetCmdStr().toLatin1() + "\n", error));
    QStringList const decoded = DecodeAll(*codec);
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded.front(), c.variable->GetVarName() + "[0]=" + c.value.toString()) << value.constData();
  }
}

TEST(AsciiTranscoder, UnknownItemTypeWritesTheLineWithoutValueAndTraces)
{
  // A variable built from an empty JSON object has an item type the codec does not handle, so
  // Encode writes only the line ending and traces an error.
  CLASS_VARS_WORD invalid(QJsonObject{});
  CodecDevice device;
  auto codec = device.MakeCodec();
  TraceCapture traces;
  QByteArray out;
  codec->Encode(invalid, 5, 0, false, out);
  EXPECT_EQ(out, "\r\n");
  EXPECT_TRUE(traces.hasError("Unknown var type "));
}

TEST(AsciiTranscoder, DuplicateCopiesOrEmptiesTheBufferAndSharesNothing)
{
  CodecDevice device;
  auto codec = device.MakeCodec();
  QString error;
  ASSERT_TRUE(codec->NewDataReceived("300WV\n", error));
  // Duplicate(false) copies the pending bytes and Duplicate(true) starts empty. Decoding the copy
  // leaves the original's bytes in place, so both give the same command.
  std::unique_ptr<CLASS_VARS_TRANSCODER> copy(codec->Duplicate(false));
  std::unique_ptr<CLASS_VARS_TRANSCODER> empty(codec->Duplicate(true));
  EXPECT_FALSE(empty->IsDataRemaining());
  EXPECT_EQ(DecodeAll(*copy), QStringList{"Word[0]=300"});
  EXPECT_EQ(DecodeAll(*codec), QStringList{"Word[0]=300"});
  ASSERT_TRUE(empty->NewDataReceived("XY\n", error));
  EXPECT_EQ(DecodeAll(*empty), QStringList{E12});
}

TEST(AsciiTranscoder, LaterVariableWithTheSameKeywordReplacesTheEarlierOne)
{
  CodecDevice device;
  // Twin reuses the command keyword "WV" in a later list, and "5WV" then decodes to Twin rather
  // than Word.
  CLASS_VARS_WORD twin(10, 10, "T", "G", "Twin", 0, "I", 0, 1000, static_cast<unsigned short>(0), true, nullptr,
                       nullptr, "WV", "TR", 0, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
  QList<CLASS_VARS*> const later{&twin};
  CLASS_VARS_ASCII_TRANSCODER_DEVICE codec({&device.first, &later}, CLASS_VARS_ASCII_TRANSCODER::TERM_LF);
  QString error;
  ASSERT_TRUE(codec.NewDataReceived("5WV\n", error));
  EXPECT_EQ(DecodeAll(codec), QStringList{"Twin[0]=5"});
}

} // namespace
