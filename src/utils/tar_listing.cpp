/*
 * Measures a tar archive without unpacking it, by running gzip and then tar as child processes
 * through ProcessRunner::Stream and judging their output as it arrives. Decompress writes gzip's
 * output to a plain file and stops at a byte bound. List pipes tar's verbose listing into a
 * ListingReader. The reader cuts lines, parses each with ParseLine and its helpers, and applies
 * the bounds and the caller's check. A false from Feed is handed back to Stream as the callback's
 * answer. Totals, problem and outcome are copied from the reader into the Result only after the
 * run ends.
 */
#include "utils/tar_listing.h"

#include <QFile>

#include <cstring>

namespace TarListing
{

namespace
{

// A listing line quotes the name and a link's target, each byte in at most four
// characters ("\303"), after fields of a few dozen characters.
constexpr int kMaximumLineLength = 2 * 4 * kMaximumNameLength + 256;

// The quoted text that starts at `at` (on its opening quote), unescaped into `text`;
// the position after its closing quote, or -1.
int Unquote(QByteArray const& line, int at, QByteArray& text)
{
  // The name starts right after the fields, so anything but a quote there means the line is not of
  // the expected form.
  if (at >= line.size() || line.at(at) != '"')
    return -1;
  for (int i = at + 1; i < line.size(); ++i) {
    char const c = line.at(i);
    if (c == '"')
      return i + 1;
    if (c != '\\') {
      text.append(c);
      continue;
    }
    if (++i >= line.size())
      return -1;
    char const escaped = line.at(i);
    // Up to three octal digits make one byte: "\303" gives 3*64 + 0*8 + 3 = 195. The inner loop
    // leaves `i` past the digits, so it steps back one for the outer loop's own increment.
    if (escaped >= '0' && escaped <= '7') {
      int value = 0;
      int digits = 0;
      for (; digits < 3 && i < line.size() && line.at(i) >= '0' && line.at(i) <= '7'; ++digits, ++i)
        value = value * 8 + (line.at(i) - '0');
      --i;
      text.append(static_cast<char>(value));
      continue;
    }
    static char const from[] = "abfnrtv";
    static char const to[] = "\a\b\f\n\r\t\v";
    // strchr would find the terminating NUL of `from` for a '\0', so that case is excluded before
    // the lookup. An unknown escape keeps its character as it stands.
    char const* const found = escaped != '\0' ? std::strchr(from, escaped) : nullptr;
    text.append(found != nullptr ? to[found - from] : escaped); // \\, \" and \?
  }
  return -1;
}

// Position after the next blank-separated field starting at or after `at`; -1 when none.
int SkipField(QByteArray const& line, int at)
{
  while (at < line.size() && line.at(at) == ' ')
    ++at;
  if (at >= line.size())
    return -1;
  while (at < line.size() && line.at(at) != ' ')
    ++at;
  return at;
}

} // namespace

qint64 StreamBytes(Bounds const& bounds)
{
  // Example: bounds of 10 members, 1000 bytes and 100 name bytes give 1000 + 10*2048 + 2*100 +
  // 65536 = 87216 bytes.
  return bounds.bytes + bounds.members * 2048 + 2 * bounds.nameBytes + 64 * 1024;
}

bool ParseLine(QByteArray const& line, Member& member)
{
  int at = 0;
  int sizeStart = 0;
  int sizeEnd = 0;
  // Fields 0 to 4 are mode, owner/group, size, date and time. The size is taken from field 2,
  // between the last blank before its end and that end.
  for (int field = 0; field < 5; ++field) {
    int const end = SkipField(line, at);
    if (end < 0)
      return false;
    if (field == 2) {
      sizeEnd = end;
      sizeStart = line.lastIndexOf(' ', end - 1) + 1;
    }
    at = end;
  }
  // After the time field there must be one blank and at least one more byte, which Unquote then
  // requires to be the opening quote.
  if (at + 1 >= line.size() || line.at(at) != ' ')
    return false;
  Member read;
  read.type = line.at(0);
  QByteArray const size = line.mid(sizeStart, sizeEnd - sizeStart);
  bool ok = false;
  read.size = size.toLongLong(&ok);
  // A device lists "major,minor" in the size field, which toLongLong rejects. Only for 'c' and 'b'
  // with a comma does that read as 0 rather than as an unreadable line.
  if (!ok && (read.type == 'c' || read.type == 'b') && size.contains(',')) {
    read.size = 0;
    ok = true;
  }
  // Only the quoted name is read. A link's " -> target" after the closing quote is ignored.
  if (!ok || read.size < 0 || Unquote(line, at + 1, read.name) < 0)
    return false;
  member = read;
  return true;
}

ListingReader::ListingReader(Bounds const& bounds, MemberCheck check) : m_bounds(bounds), m_check(std::move(check)) {}

bool ListingReader::Feed(char const* data, qint64 size)
{
  // Once stopped, every further piece is refused, so the streaming callback keeps answering false.
  if (m_outcome != Outcome::Listed)
    return false;
  char const* const end = data + size;
  while (data < end) {
    char const* const lineEnd = static_cast<char const*>(std::memchr(data, '\n', size_t(end - data)));
    char const* const pieceEnd = lineEnd != nullptr ? lineEnd : end;
    // The length is checked before appending, so m_partial never grows past kMaximumLineLength,
    // however long a line without a line end is.
    if (m_partial.size() + (pieceEnd - data) > kMaximumLineLength)
      return Stop(Outcome::TooLarge, "a member name longer than " + QString::number(kMaximumNameLength) + " bytes");
    m_partial.append(data, int(pieceEnd - data));
    if (lineEnd == nullptr)
      break;
    data = lineEnd + 1;
    QByteArray const line = m_partial;
    m_partial.clear();
    // Blank lines are skipped rather than refused.
    if (!line.isEmpty() && !TakeLine(line))
      return false;
  }
  return true;
}

bool ListingReader::Finish()
{
  if (m_outcome != Outcome::Listed)
    return false;
  QByteArray const line = m_partial;
  m_partial.clear();
  return line.isEmpty() || TakeLine(line);
}

bool ListingReader::TakeLine(QByteArray const& line)
{
  Member member;
  if (!ParseLine(line, member))
    return Stop(Outcome::Refused, "unreadable listing line " + QString::fromUtf8(line.left(200)));
  // Members and name bytes are counted before the checks, so the totals include the member that
  // caused the stop.
  m_totals.members += 1;
  m_totals.nameBytes += member.name.size();
  if (m_totals.members > m_bounds.members)
    return Stop(Outcome::TooLarge, "more than " + QString::number(m_bounds.members) + " members");
  if (member.name.size() > kMaximumNameLength)
    return Stop(Outcome::TooLarge, "a member name longer than " + QString::number(kMaximumNameLength) + " bytes");
  if (m_totals.nameBytes > m_bounds.nameBytes)
    return Stop(Outcome::TooLarge, "member names of more than " + QString::number(m_bounds.nameBytes) + " bytes");
  QString problem;
  // The caller's check runs before the size bound, so it also sees members whose size is later
  // refused.
  if (m_check && !m_check(member, problem))
    return Stop(Outcome::Refused, problem);
  // Sizes stay far below overflow: each one is below the bound before it is added.
  if (member.size > m_bounds.bytes || (m_totals.bytes += member.size) > m_bounds.bytes)
    return Stop(Outcome::TooLarge, "members of more than " + QString::number(m_bounds.bytes) + " bytes");
  return true;
}

bool ListingReader::Stop(Outcome outcome, QString const& problem)
{
  m_outcome = outcome;
  m_problem = problem;
  return false;
}

Result Decompress(QString const& gzipFile, QString const& tarFile, qint64 maximumBytes, int timeoutMs)
{
  Result result;
  QFile output(tarFile);
  // Truncate discards what an earlier run left in the file.
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    result.problem = "cannot write " + tarFile;
    return result;
  }
  bool tooLarge = false;
  bool writeFailed = false;
  result.process = ProcessRunner::Stream(QStringLiteral("gzip"), {"-d", "-c", "--", gzipFile}, QString(), timeoutMs,
                                         [&](char const* data, qint64 size) {
                                           // The bound is checked before writing, so a chunk that
                                           // would cross it is not written at all, and the file
                                           // never holds more than maximumBytes.
                                           if (result.totals.bytes + size > maximumBytes) {
                                             tooLarge = true;
                                             return false;
                                           }
                                           if (output.write(data, size) != size) {
                                             writeFailed = true;
                                             return false;
                                           }
                                           result.totals.bytes += size;
                                           return true;
                                         });
  output.close();
  // TooLarge is judged first, so it wins whatever the run itself reports. A write failure or a
  // failed run leaves the default outcome, Failed.
  if (tooLarge) {
    result.outcome = Outcome::TooLarge;
    result.problem = "more than " + QString::number(maximumBytes) + " bytes once decompressed";
  } else if (writeFailed || output.error() != QFileDevice::NoError) {
    result.problem = "cannot write " + tarFile + ": " + output.errorString();
  } else if (!result.process.ok()) {
    result.problem = "gzip failed: " + QString::fromLocal8Bit(result.process.standardError.left(500));
  } else {
    result.outcome = Outcome::Listed;
  }
  return result;
}

Result List(QString const& tarFile, Bounds const& bounds, MemberCheck const& check, int timeoutMs)
{
  Result result;
  ListingReader reader(bounds, check);
  // Numeric owners keep the size the third field whatever names the archive gives, and
  // the C quoting shows every name byte for byte whatever the locale.
  result.process = ProcessRunner::Stream(
      QStringLiteral("tar"), {"-t", "-v", "--numeric-owner", "--quoting-style=c", "--absolute-names", "-f", tarFile},
      QString(), timeoutMs, [&reader](char const* data, qint64 size) { return reader.Feed(data, size); });
  // The last partial line is parsed only after a successful run, so a cut-off line from a stopped
  // or failed tar is never read as a member.
  if (result.process.ok())
    reader.Finish();
  result.totals = reader.totals();
  result.problem = reader.problem();
  result.outcome = reader.outcome();
  // A stop by the reader keeps its own outcome and problem. Only a listing that the reader
  // accepted becomes Failed because tar's run failed.
  if (result.outcome == Outcome::Listed && !result.process.ok()) {
    result.outcome = Outcome::Failed;
    result.problem = "tar failed: " + QString::fromLocal8Bit(result.process.standardError.left(500));
  }
  return result;
}

} // namespace TarListing
