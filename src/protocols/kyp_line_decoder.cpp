#include "protocols/kyp_line_decoder.h"

#include "utils/utils.h"

#include <cstring>

namespace
{

// What each byte may be in a keyword, looked up once per byte value (every line is scanned).
enum : unsigned char { kCommandByte = 1, kFirstCommandByte = 2 };
struct CommandBytes {
  unsigned char kinds[256];
  CommandBytes()
  {
    for (int i = 0; i < 256; ++i) {
      char const c = char(i);
      kinds[i] = (CLASS_UTILS::CharIsClassicCmdChar(c) ? kCommandByte : 0) |
                 (CLASS_UTILS::CharIsFirstCmdChar(c) ? kFirstCommandByte : 0);
    }
  }
  bool Is(char c, unsigned char kind) const { return (kinds[static_cast<unsigned char>(c)] & kind) != 0; }
};

// Finds the keyword in a line: double quotes toggle a quoted part, which is skipped;
// outside quotes the first first-command byte starts the keyword, which runs over every
// following command byte.
void FindCommand(char const* bytes, int size, KypLine* out)
{
  static CommandBytes const commandBytes;
  bool quoted = false;
  for (int i = 0; i < size; ++i) {
    if (CLASS_UTILS::CharIsStringSeparator(bytes[i])) {
      quoted = !quoted;
      continue;
    }
    // A keyword cannot start with a digit, a to f, h or a double quote, so that values such
    // as "ab" are never taken for one; it runs over every byte that is no digit or comma.
    if (quoted || !commandBytes.Is(bytes[i], kFirstCommandByte))
      continue;
    int end = i + 1;
    while (end < size && commandBytes.Is(bytes[end], kCommandByte))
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

void KypReceiveBuffer::Feed(QByteArray const& chunk, KypLines* out)
{
  out->lines.clear();
  out->bytes.clear();
  if (!chunk.isEmpty()) {
    bool const chunkHasLineEnd = std::memchr(chunk.constData(), '\n', chunk.size()) != nullptr;
    char const* run = chunk.constData();
    char const* const end = run + chunk.size();
    char const* p = run;
    while (p != end && !CLASS_UTILS::CharHasToBeIgnore(*p))
      ++p;
    if (p == end && m_pending.isEmpty()) {
      m_pending = chunk; // nothing to drop and nothing before it: shared, not copied
    } else {
      // Copy the runs between ignored bytes.
      m_pending.reserve(m_pending.size() + chunk.size());
      for (; p != end; ++p) {
        if (CLASS_UTILS::CharHasToBeIgnore(*p)) {
          m_pending.append(run, int(p - run));
          run = p + 1;
        }
      }
      m_pending.append(run, int(end - run));
    }
    if (!chunkHasLineEnd && m_pending.size() > kMaxPendingBytes) {
      m_pending.clear();
      KypLine overflow;
      overflow.kind = KypLine::Overflow;
      out->lines.append(overflow);
      return;
    }
  }

  char const* bytes = m_pending.constData();
  int const size = m_pending.size();
  int lineEnds = 0;
  for (char const* p = bytes; (p = static_cast<char const*>(std::memchr(p, '\n', size - (p - bytes)))) != nullptr; ++p)
    ++lineEnds;
  if (lineEnds == 0)
    return;
  out->lines.reserve(lineEnds);
  int offset = 0;
  while (offset < size) {
    void const* found = std::memchr(bytes + offset, '\n', size - offset);
    if (!found)
      break;
    int const lineEnd = static_cast<int>(static_cast<char const*>(found) - bytes);
    void const* brace = std::memchr(bytes + offset, '{', lineEnd - offset);
    int const textEnd = brace ? static_cast<int>(static_cast<char const*>(brace) - bytes) : lineEnd;
    KypLine line;
    line.start = offset;
    if (IsHttpLine(bytes + offset, lineEnd - offset)) {
      line.kind = KypLine::Http;
      line.size = textEnd - offset;
      out->lines.append(line);
    } else if (textEnd > offset) {
      line.size = textEnd - offset;
      FindCommand(bytes + offset, line.size, &line);
      out->lines.append(line);
    }
    offset = lineEnd + 1;
  }
  // The lines keep the bytes; what follows the last line end stays, alone.
  out->bytes = m_pending;
  m_pending = offset < size ? m_pending.mid(offset) : QByteArray();
}

namespace
{

// The text of the line with the keyword taken out, decoded as a whole.
QString TextWithoutKeyword(char const* line, int size, int commandStart, int commandLength)
{
  QByteArray restBytes;
  restBytes.reserve(size - commandLength);
  restBytes.append(line, commandStart);
  restBytes.append(line + commandStart + commandLength, size - commandStart - commandLength);
  return QString::fromUtf8(restBytes);
}

} // namespace

void KypRequestReader::SetValue(QString valueText)
{
  m_request.read = valueText.isEmpty();
  if (m_request.read)
    m_request.value = QStringLiteral("-1");
  else
    m_request.value = valueText.contains(QLatin1Char('"')) ? valueText.remove(QLatin1Char('"')) : valueText;
}

QString KypRequestReader::Text(char const* bytes, int size)
{
  // One to three digits without a leading zero: the same text as decoding them, shared.
  if (size >= 1 && size <= 3 && (size == 1 || bytes[0] != '0')) {
    int number = 0;
    int i = 0;
    for (; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
      number = number * 10 + (bytes[i] - '0');
    if (i == size) {
      if (m_numbers.isEmpty())
        m_numbers.resize(1000);
      QString& text = m_numbers[number];
      if (text.isNull())
        text = QString::fromLatin1(bytes, size);
      return text;
    }
  }
  return QString::fromUtf8(bytes, size);
}

KypRequest const& KypRequestReader::Read(char const* line, int size, int commandStart, int commandLength)
{
  // The list keeps its storage unless a receiver of the previous request still holds it.
  if (m_request.indexes.isDetached())
    m_request.indexes.erase(m_request.indexes.begin(), m_request.indexes.end());
  else
    m_request.indexes = QStringList();
  m_request.read = true;
  if (size == commandLength) { // the keyword alone: a plain read
    m_request.value = QStringLiteral("-1");
    return m_request;
  }
  if (commandStart != 0) {
    // Bytes before the keyword join those after it before decoding (a sequence the keyword
    // cuts in two decodes as one character): rare, so the plain way.
    QString rest = TextWithoutKeyword(line, size, commandStart, commandLength);
    int const lastComma = rest.lastIndexOf(QLatin1Char(','));
    if (lastComma < 0) {
      SetValue(std::move(rest));
    } else {
      m_request.indexes = rest.left(lastComma).split(QLatin1Char(','), Qt::KeepEmptyParts);
      SetValue(rest.mid(lastComma + 1));
    }
    return m_request;
  }
  // The usual line starts with its keyword: the parts are decoded straight from the line's
  // bytes. A comma is one byte that no UTF-8 sequence holds, and an unfinished sequence
  // decodes alike before a comma and at the end of a part, so this equals decoding the
  // whole text and splitting it.
  char const* const begin = line + commandLength;
  char const* const end = line + size;
  char const* lastComma = end;
  while (lastComma != begin && lastComma[-1] != ',')
    --lastComma;
  if (lastComma == begin) {
    SetValue(Text(begin, int(end - begin)));
    return m_request;
  }
  char const* const indexesEnd = lastComma - 1;
  int parts = 1;
  for (char const* p = begin; p != indexesEnd; ++p)
    parts += *p == ',';
  m_request.indexes.reserve(parts);
  char const* part = begin;
  for (char const* p = begin; p != indexesEnd; ++p) {
    if (*p == ',') {
      m_request.indexes.append(Text(part, int(p - part)));
      part = p + 1;
    }
  }
  m_request.indexes.append(Text(part, int(indexesEnd - part)));
  // A line ending with its last comma is a read: its empty value needs no decoding.
  SetValue(lastComma == end ? QString() : Text(lastComma, int(end - lastComma)));
  return m_request;
}

KypRequest ParseKypRequest(QByteArray const& line, int commandStart, int commandLength)
{
  KypRequestReader reader;
  return reader.Read(line.constData(), line.size(), commandStart, commandLength);
}
