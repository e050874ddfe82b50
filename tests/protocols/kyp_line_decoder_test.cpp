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
  QVector<KypLine> const overflow = buffer.Feed("y");
  ASSERT_EQ(overflow.size(), 1);
  EXPECT_EQ(overflow.front().kind, KypLine::Overflow);
  EXPECT_TRUE(buffer.Pending().isEmpty());

  // A chunk that holds a line end is decoded whatever its length.
  QVector<KypLine> const lines = buffer.Feed(QByteArray(3000, 'x') + "\nVOL");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.front().kind, KypLine::Request);
  EXPECT_EQ(lines.front().line.size(), 3000);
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
    QVector<KypLine> const lines = buffer.Feed(row.input);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front().kind == KypLine::Http, row.http);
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
    QVector<KypLine> const lines = buffer.Feed(row.input);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front().kind, row.kind);
    EXPECT_EQ(lines.front().line, row.line);
    if (row.kind == KypLine::Request) {
      EXPECT_EQ(lines.front().commandStart, row.start);
      EXPECT_EQ(lines.front().Command(), row.command);
    }
  }
  // A "{" after the first line end does not touch that line.
  KypReceiveBuffer buffer;
  QVector<KypLine> const lines = buffer.Feed("VOL1\n{x");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.front().line, "VOL1");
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

} // namespace
