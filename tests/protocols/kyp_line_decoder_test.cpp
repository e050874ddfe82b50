#include "protocols/kyp_line_decoder.h"

#include <random>

#include <gtest/gtest.h>

namespace
{

TEST(KypReceiveBuffer, LimitCountsKeptBytesOfChunksWithoutLineEnd)
{
  KypReceiveBuffer buffer;
  // CR and NUL are dropped before counting.
  EXPECT_TRUE(buffer.Feed(QByteArray(1025, 'x') + QByteArray("\r\r\0", 3)).isEmpty());
  EXPECT_EQ(buffer.Pending().size(), 1025);
  KypLines const overflow = buffer.Feed("y");
  ASSERT_EQ(overflow.size(), 1);
  EXPECT_EQ(overflow.lines.front().kind, KypLine::Overflow);
  EXPECT_TRUE(buffer.Pending().isEmpty());

  // A chunk that holds a line end is decoded whatever its length.
  KypLines const lines = buffer.Feed(QByteArray(3000, 'x') + "\nVOL");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.lines.front().kind, KypLine::Request);
  EXPECT_EQ(lines.Line(0).size(), 3000);
  EXPECT_EQ(buffer.Pending(), "VOL");
}

// Lines that only a browser sends, and controller lines that merely look alike.
TEST(KypReceiveBuffer, HttpRequestLinesAndHostOrOriginHeadersAreBrowserTraffic)
{
  struct Row {
    char const* input;
    bool http;
  };
  Row const rows[] = {
      {"POST / HTTP/1.1\r\n", true},
      {"GET /index.html?a=b HTTP/1.0\n", true},
      {"OPTIONS * HTTP/1.1\n", true},
      {"M-SEARCH * HTTP/1.1\n", true},
      {"POST /{x} HTTP/1.1\n", true}, // a "{" does not hide the line
      {"Host: 127.0.0.1:10500\r\n", true},
      {"host:x\n", true},
      {"ORIGIN: null\n", true},
      {"Origin: http://localhost\n", true},
      {"VOL5\n", false},
      {"VOL \"GET / HTTP/1.1\"\n", false},
      {"SRC,\"Host: x\"\n", false},
      {"Hostname: x\n", false},
      {"POST / HTTP/2\n", false},
      {"POST / HTTP/1.1 x\n", false},
      {"POST  HTTP/1.1\n", false},
      {"HTTP/1.1 200 OK\n", false},
      {"Referer: http://localhost\n", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.input);
    KypReceiveBuffer buffer;
    KypLines const lines = buffer.Feed(row.input);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.lines.front().kind == KypLine::Http, row.http);
  }
}

TEST(KypReceiveBuffer, KeywordPositionAndComments)
{
  struct Row {
    char const* input;
    KypLine::Kind kind;
    char const* line;
    int start;
    char const* command;
  };
  Row const rows[] = {
      {"VOL3,25\n", KypLine::Request, "VOL3,25", 0, "VOL"},
      {"12,VOL5\n", KypLine::Request, "12,VOL5", 3, "VOL"},
      {"\"VOL\"BAL1\n", KypLine::Request, "\"VOL\"BAL1", 5, "BAL"}, // quoted text is no keyword
      {"VOL\\\\5\n", KypLine::Request, "VOL\\\\5", 0, "VOL\\"},     // only the last backslash goes
      {"ab,cd\n", KypLine::NoCommand, "ab,cd", 0, ""},
      {"VOL{c}\n", KypLine::Request, "VOL", 0, "VOL"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.input);
    KypReceiveBuffer buffer;
    KypLines const lines = buffer.Feed(row.input);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.lines.front().kind, row.kind);
    EXPECT_EQ(lines.Line(0), row.line);
    if (row.kind == KypLine::Request) {
      EXPECT_EQ(lines.lines.front().commandStart, row.start);
      EXPECT_EQ(lines.Command(0), row.command);
    }
  }
  // A "{" after the first line end does not touch that line.
  KypReceiveBuffer buffer;
  KypLines const lines = buffer.Feed("VOL1\n{x");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.Line(0), "VOL1");
  EXPECT_EQ(buffer.Pending(), "{x");
}

TEST(KypRequest, KeywordIsRemovedWhereItStands)
{
  struct Row {
    char const* line;
    int start;
    char const* indexes; // joined by '|', "-" for none
    bool read;
    char const* value;
  };
  Row const rows[] = {
      {"VOL", 0, "-", true, "-1"},
      {"VOL1,AVOLB", 0, "1", false, "AVOLB"},
      {"12,VOL5", 3, "12", false, "5"},
      {"VOL,,3", 0, "|", false, "3"},
      {"VOL1,\"a\"\"b\"", 0, "1", false, "ab"},
      {"VOL,", 0, "", true, "-1"},
      {"VOL1,2,", 0, "1|2", true, "-1"},
      {"VOL\"\"", 0, "-", false, ""},
      {"VOL1,,", 0, "1|", true, "-1"},
      {"VOL\xc3\xa9,\xe2\x82", 0, "\xc3\xa9", false, "\xef\xbf\xbd\xef\xbf\xbd"},
      {"VOL1,\xc3,\xc3", 0, "1|\xef\xbf\xbd", false, "\xef\xbf\xbd"},
      {"\xc3VOL\xa9,1", 1, "\xc3\xa9", false, "1"}, // decoded with the keyword taken out
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.line);
    KypRequest const request = ParseKypRequest(row.line, row.start, 3);
    EXPECT_EQ(request.indexes.isEmpty() ? QString("-") : request.indexes.join('|'), row.indexes);
    EXPECT_EQ(request.read, row.read);
    EXPECT_EQ(request.value, row.value);
  }
}

// The way a request was read before it was decoded straight from the line's bytes: the
// text without its keyword, decoded whole, then split. Every line must read the same.
KypRequest ReadAsWholeText(QByteArray const& line, int commandStart, int commandLength)
{
  KypRequest request;
  if (line.size() == commandLength) {
    request.value = "-1";
    return request;
  }
  QString const rest = QString::fromUtf8(line.left(commandStart) + line.mid(commandStart + commandLength));
  QString valueText = rest;
  int const lastComma = rest.lastIndexOf(',');
  if (lastComma >= 0) {
    request.indexes = rest.left(lastComma).split(',', Qt::KeepEmptyParts);
    valueText = rest.mid(lastComma + 1);
  }
  request.read = valueText.isEmpty();
  request.value = request.read ? QString("-1") : valueText.remove('"');
  return request;
}

TEST(KypRequest, ReadsEveryLineAsTheWholeDecodedText)
{
  // Commas, quotes and broken or whole UTF-8 sequences in every order.
  char const alphabet[] = {',', '"', '1', 'a', '\xc3', '\xa9', '\xe2', '\x82', '\xac', '\xf0', '\x9f', '\xff'};
  std::mt19937 random(25);
  for (int round = 0; round < 20000; ++round) {
    QByteArray line = "VOL";
    int const size = int(random() % 12);
    for (int i = 0; i < size; ++i)
      line += alphabet[random() % sizeof alphabet];
    KypRequest const expected = ReadAsWholeText(line, 0, 3);
    KypRequest const request = ParseKypRequest(line, 0, 3);
    ASSERT_EQ(request.indexes, expected.indexes) << line.toHex().constData();
    for (int i = 0; i < request.indexes.size(); ++i)
      ASSERT_EQ(request.indexes[i].isNull(), expected.indexes[i].isNull()) << line.toHex().constData();
    ASSERT_EQ(request.read, expected.read) << line.toHex().constData();
    ASSERT_EQ(request.value, expected.value) << line.toHex().constData();
  }
}

// One reader for every line, as a server uses it: each request equals the whole-text reading,
// and a list that a receiver kept from an earlier request is never changed by later reads.
TEST(KypRequest, AReusedReaderReadsEveryLineAsTheWholeDecodedText)
{
  // Digits that make small numbers (shared texts), leading zeros and longer numbers (not).
  char const alphabet[] = {',', ',', '"', '0', '1', '7', '9', 'a', '\xc3', '\xa9', '\xe2'};
  std::mt19937 random(2512);
  KypRequestReader reader;
  QStringList kept;
  QStringList keptCopy;
  for (int round = 0; round < 20000; ++round) {
    QByteArray line = "VOL";
    int const size = int(random() % 10);
    for (int i = 0; i < size; ++i)
      line += alphabet[random() % sizeof alphabet];
    KypRequest const expected = ReadAsWholeText(line, 0, 3);
    KypRequest const& request = reader.Read(line.constData(), line.size(), 0, 3);
    ASSERT_EQ(request.indexes, expected.indexes) << line.toHex().constData();
    for (int i = 0; i < request.indexes.size(); ++i)
      ASSERT_EQ(request.indexes[i].isNull(), expected.indexes[i].isNull()) << line.toHex().constData();
    ASSERT_EQ(request.read, expected.read) << line.toHex().constData();
    ASSERT_EQ(request.value, expected.value) << line.toHex().constData();
    ASSERT_EQ(kept, keptCopy) << line.toHex().constData();
    if (round % 7 == 0) {
      kept = request.indexes; // shares the reader's list, as a queued receiver would
      keptCopy = QStringList(request.indexes.mid(0));
    }
  }
}

// The lines of a stream do not depend on how it is cut into chunks (controllers' lines arrive
// in pieces, with CR before LF, NUL bytes and comments).
TEST(KypReceiveBuffer, LinesAreTheSameWhateverTheChunks)
{
  char const alphabet[] = {'V', 'O', 'L', '1', ',', '"', '{', '\r', '\0', '\n', '\n', 'x'};
  std::mt19937 random(1025);
  for (int round = 0; round < 2000; ++round) {
    QByteArray stream;
    int const size = int(random() % 200);
    for (int i = 0; i < size; ++i)
      stream += alphabet[random() % sizeof alphabet];
    KypReceiveBuffer whole;
    KypLines const expected = whole.Feed(stream);

    KypReceiveBuffer pieces;
    QList<QByteArray> lines;
    QList<int> starts;
    QList<int> lengths;
    for (int at = 0; at < stream.size();) {
      int const length = 1 + int(random() % 40);
      KypLines const got = pieces.Feed(stream.mid(at, length));
      for (int i = 0; i < got.size(); ++i) {
        lines << got.Line(i);
        starts << got.lines.at(i).commandStart;
        lengths << got.lines.at(i).commandLength;
      }
      at += length;
    }
    ASSERT_EQ(lines.size(), expected.size()) << stream.toHex().constData();
    for (int i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(lines[i], expected.Line(i)) << stream.toHex().constData();
      if (expected.lines.at(i).kind == KypLine::Request) {
        ASSERT_EQ(starts[i], expected.lines.at(i).commandStart) << stream.toHex().constData();
        ASSERT_EQ(lengths[i], expected.lines.at(i).commandLength) << stream.toHex().constData();
      }
    }
    ASSERT_EQ(pieces.Pending(), whole.Pending()) << stream.toHex().constData();
  }
}

// The lines keep their bytes: the chunk they came from and the buffer may change after.
TEST(KypReceiveBuffer, LinesKeepTheirBytes)
{
  KypReceiveBuffer buffer;
  QByteArray chunk = "VOL1\nBAL2\nGR";
  KypLines const lines = buffer.Feed(chunk);
  chunk.fill('x');
  EXPECT_EQ(buffer.Pending(), "GR");
  KypLines const next = buffer.Feed("D3\n");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines.Line(0), "VOL1");
  EXPECT_EQ(lines.Line(1), "BAL2");
  ASSERT_EQ(next.size(), 1);
  EXPECT_EQ(next.Line(0), "GRD3");
  EXPECT_EQ(next.Command(0), "GRD");
}

} // namespace
