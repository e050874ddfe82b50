#include "protocols/kyp_line_decoder.h"

#include "utils/utils.h"

#include <cstring>

namespace
{

// Finds the keyword in a line: double quotes toggle a quoted part, which is skipped;
// outside quotes the first first-command byte starts the keyword, which runs over every
// following command byte.
void FindCommand(QByteArray const& line, KypLine* out)
{
  char const* bytes = line.constData();
  int const size = line.size();
  bool quoted = false;
  for (int i = 0; i < size; ++i) {
    if (CLASS_UTILS::CharIsStringSeparator(bytes[i])) {
      quoted = !quoted;
      continue;
    }
    // A keyword cannot start with a digit, a to f, h or a double quote, so that values such
    // as "ab" are never taken for one; it runs over every byte that is no digit or comma.
    if (quoted || !CLASS_UTILS::CharIsFirstCmdChar(bytes[i]))
      continue;
    int end = i + 1;
    while (end < size && CLASS_UTILS::CharIsClassicCmdChar(bytes[end]))
      ++end;
    // A keyword written just before a backslash ("VOL\5") is the keyword without it.
    int length = end - i;
    if (CLASS_UTILS::CharIsAntiSlashDelimiter(bytes[end - 1]))
      --length;
    out->kind = KypLine::Request;
    out->commandStart = i;
    out->commandLength = length;
    return;
  }
  out->kind = KypLine::NoCommand;
}

// A character of an HTTP token (a method name).
bool IsTokenChar(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool StartsWithNoCase(char const* bytes, int size, char const* prefix)
{
  int const length = int(std::strlen(prefix));
  return size >= length && qstrnicmp(bytes, prefix, uint(length)) == 0;
}

} // namespace

bool IsHttpLine(char const* bytes, int size)
{
  if (StartsWithNoCase(bytes, size, "host:") || StartsWithNoCase(bytes, size, "origin:"))
    return true;
  int method = 0;
  while (method < size && IsTokenChar(bytes[method]))
    ++method;
  if (method == 0 || method >= size || bytes[method] != ' ')
    return false;
  int target = method + 1;
  while (target < size && bytes[target] != ' ')
    ++target;
  if (target == method + 1 || target >= size)
    return false;
  char const* const version = bytes + target + 1;
  int const versionSize = size - target - 1;
  return versionSize == 8 && std::memcmp(version, "HTTP/1.", 7) == 0 && version[7] >= '0' && version[7] <= '9';
}

QVector<KypLine> KypReceiveBuffer::Feed(QByteArray const& chunk)
{
  QVector<KypLine> lines;
  if (!chunk.isEmpty()) {
    bool const chunkHasLineEnd = std::memchr(chunk.constData(), '\n', chunk.size()) != nullptr;
    // Copy the runs between ignored bytes.
    m_pending.reserve(m_pending.size() + chunk.size());
    char const* run = chunk.constData();
    char const* const end = run + chunk.size();
    for (char const* p = run; p != end; ++p) {
      if (CLASS_UTILS::CharHasToBeIgnore(*p)) {
        m_pending.append(run, int(p - run));
        run = p + 1;
      }
    }
    m_pending.append(run, int(end - run));
    if (!chunkHasLineEnd && m_pending.size() > kMaxPendingBytes) {
      m_pending.clear();
      KypLine overflow;
      overflow.kind = KypLine::Overflow;
      lines.append(overflow);
      return lines;
    }
  }

  char const* bytes = m_pending.constData();
  int const size = m_pending.size();
  int offset = 0;
  while (offset < size) {
    void const* found = std::memchr(bytes + offset, '\n', size - offset);
    if (!found)
      break;
    int const lineEnd = static_cast<int>(static_cast<char const*>(found) - bytes);
    void const* brace = std::memchr(bytes + offset, '{', lineEnd - offset);
    int const textEnd = brace ? static_cast<int>(static_cast<char const*>(brace) - bytes) : lineEnd;
    if (IsHttpLine(bytes + offset, lineEnd - offset)) {
      KypLine line;
      line.kind = KypLine::Http;
      line.line = QByteArray(bytes + offset, textEnd - offset);
      lines.append(line);
    } else if (textEnd > offset) {
      KypLine line;
      line.line = QByteArray(bytes + offset, textEnd - offset);
      FindCommand(line.line, &line);
      lines.append(line);
    }
    offset = lineEnd + 1;
  }
  if (offset > 0)
    m_pending.remove(0, offset);
  return lines;
}

namespace
{

// The text of the line with the keyword taken out, decoded as a whole.
QString TextWithoutKeyword(QByteArray const& line, int commandStart, int commandLength)
{
  QByteArray restBytes;
  restBytes.reserve(line.size() - commandLength);
  restBytes.append(line.constData(), commandStart);
  restBytes.append(line.constData() + commandStart + commandLength, line.size() - commandStart - commandLength);
  return QString::fromUtf8(restBytes);
}

void SetValue(QString valueText, KypRequest* request)
{
  request->read = valueText.isEmpty();
  if (request->read)
    request->value = QStringLiteral("-1");
  else
    request->value = valueText.contains(QLatin1Char('"')) ? valueText.remove(QLatin1Char('"')) : valueText;
}

} // namespace

KypRequest ParseKypRequest(QByteArray const& line, int commandStart, int commandLength)
{
  KypRequest request;
  if (line.size() == commandLength) { // the keyword alone: a plain read
    request.value = QStringLiteral("-1");
    return request;
  }
  if (commandStart != 0) {
    // Bytes before the keyword join those after it before decoding (a sequence the keyword
    // cuts in two decodes as one character): rare, so the plain way.
    QString rest = TextWithoutKeyword(line, commandStart, commandLength);
    int const lastComma = rest.lastIndexOf(QLatin1Char(','));
    if (lastComma < 0) {
      SetValue(std::move(rest), &request);
    } else {
      request.indexes = rest.left(lastComma).split(QLatin1Char(','), Qt::KeepEmptyParts);
      SetValue(rest.mid(lastComma + 1), &request);
    }
    return request;
  }
  // The usual line starts with its keyword: the parts are decoded straight from the line's
  // bytes. A comma is one byte that no UTF-8 sequence holds, and an unfinished sequence
  // decodes alike before a comma and at the end of a part, so this equals decoding the
  // whole text and splitting it.
  char const* const begin = line.constData() + commandLength;
  char const* const end = line.constData() + line.size();
  char const* lastComma = end;
  while (lastComma != begin && lastComma[-1] != ',')
    --lastComma;
  if (lastComma == begin) {
    SetValue(QString::fromUtf8(begin, int(end - begin)), &request);
    return request;
  }
  char const* const indexesEnd = lastComma - 1;
  int parts = 1;
  for (char const* p = begin; p != indexesEnd; ++p)
    parts += *p == ',';
  request.indexes.reserve(parts);
  char const* part = begin;
  for (char const* p = begin; p != indexesEnd; ++p) {
    if (*p == ',') {
      request.indexes.append(QString::fromUtf8(part, int(p - part)));
      part = p + 1;
    }
  }
  request.indexes.append(QString::fromUtf8(part, int(indexesEnd - part)));
  SetValue(QString::fromUtf8(lastComma, int(end - lastComma)), &request);
  return request;
}
