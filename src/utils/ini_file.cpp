#include "utils/ini_file.h"

#include "utils/file_bounds.h"
#include "utils/regular_file.h"

#include <QMap>
#include <QStringList>

namespace IniFile
{

namespace
{

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

bool IsLineBreak(char c)
{
  return c == '\n' || c == '\r';
}

// One logical line of the text: where it starts, how long it is, and where its first
// unquoted "=" stands (-1 when it has none).
struct Line {
  int start = 0;
  int length = 0;
  int equals = -1;
};

// Reads the next logical line from `position`, skipping blank lines and comment lines (";"
// first, up to the next line break of any kind, and the blanks and line breaks after it). A
// line break inside quotes or after "\" continues the line; an unquoted ";" later in the
// line ends it, and the next line then starts with that comment. False at the end of the
// text.
bool NextLine(QByteArray const& text, int& position, Line& line)
{
  int const size = text.size();
  bool quoted = false;
  line.equals = -1;
  line.start = position;
  while (line.start < size && (IsBlank(text.at(line.start)) || IsLineBreak(text.at(line.start))))
    ++line.start;
  int i = line.start;
  while (i < size) {
    char const c = text.at(i++);
    if (c == '=') {
      if (!quoted && line.equals == -1)
        line.equals = i - 1;
    } else if (IsLineBreak(c)) {
      if (i == line.start + 1) {
        ++line.start;
      } else if (!quoted) {
        --i;
        break;
      }
    } else if (c == '\\') {
      if (i < size) {
        char const escaped = text.at(i++);
        if (i < size && IsLineBreak(escaped) && IsLineBreak(text.at(i)) && text.at(i) != escaped)
          ++i;
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';') {
      if (i == line.start + 1) {
        while (i < size && !IsLineBreak(text.at(i)))
          ++i;
        while (i < size && (IsBlank(text.at(i)) || IsLineBreak(text.at(i))))
          ++i;
        line.start = i;
      } else if (!quoted) {
        --i;
        break;
      }
    }
  }
  position = i;
  line.length = i - line.start;
  return line.length > 0;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for one character. The
// digits are read as QByteArray::toInt reads a number of base 16, as QSettings reads them:
// blanks around, a sign and a "0x" are taken too ("%+1" is the character 1).
QString UnescapedKey(QByteArray const& text, int from, int to)
{
  QString key;
  int i = from;
  while (i < to) {
    char const c = text.at(i);
    if (c == '\\') {
      key += QLatin1Char('/');
      ++i;
      continue;
    }
    if (c == '%' && i < to - 1) {
      int const first = text.at(i + 1) == 'U' ? i + 2 : i + 1;
      int const digits = text.at(i + 1) == 'U' ? 4 : 2;
      bool ok = false;
      int const code = first + digits <= to ? text.mid(first, digits).toInt(&ok, 16) : 0;
      if (ok) {
        key += QChar(static_cast<ushort>(code));
        i = first + digits;
        continue;
      }
    }
    key += QLatin1Char(c);
    ++i;
  }
  return key;
}

void ChopBlanks(QString& text, int limit)
{
  int end = text.size();
  while (end > limit && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
    --end;
  text.truncate(end);
}

// A value's texts: quotes keep blanks and commas, "\" escapes a character ("\n", "\x41",
// "\101", a line break to continue), unquoted commas separate the items of a list. The
// blanks that end an unquoted item are dropped, but not those before an escape, even one
// that stands for nothing ("\q"), nor any when the value ends in "\" or "\x". Bytes are
// Latin-1 unless the file starts with a UTF-8 byte-order mark.
QStringList UnescapedTexts(QByteArray const& text, int from, int to, bool utf8, bool& isList)
{
  static char const simpleEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                          {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  QStringList items;
  QString current;
  bool quoted = false;        // inside quotes now
  bool currentQuoted = false; // the current item had quotes
  int chopLimit = 0;          // blanks before this point were quoted or escaped
  isList = false;
  int i = from;
  auto skipBlanks = [&] {
    while (i < to && IsBlank(text.at(i)))
      ++i;
    chopLimit = current.size();
  };
  auto lastItem = [&](bool chop) {
    if (chop && !currentQuoted)
      ChopBlanks(current, chopLimit);
    items.append(current);
    return items;
  };
  skipBlanks();
  while (i < to) {
    char const c = text.at(i);
    if (c == '\\') {
      ++i;
      if (i >= to)
        return lastItem(false);
      char const escaped = text.at(i++);
      bool simple = false;
      for (auto const& pair : simpleEscapes) {
        if (escaped == pair[0]) {
          current += QLatin1Char(pair[1]);
          simple = true;
          break;
        }
      }
      if (simple) {
        chopLimit = current.size();
        continue;
      }
      if (escaped == 'x' && i >= to)
        return lastItem(false);
      if ((escaped == 'x' && HexDigit(text.at(i)) >= 0) || (escaped >= '0' && escaped <= '7')) {
        int const base = escaped == 'x' ? 16 : 8;
        uint code = escaped == 'x' ? 0 : static_cast<uint>(escaped - '0');
        while (i < to) {
          int const digit = HexDigit(text.at(i));
          if (digit < 0 || digit >= base)
            break;
          code = code * base + static_cast<uint>(digit);
          ++i;
        }
        current += QChar(static_cast<ushort>(code));
        chopLimit = current.size();
        continue;
      }
      // A line break continues the value; "\x" without a digit and any other escaped
      // character stand for nothing.
      if (IsLineBreak(escaped) && i < to && IsLineBreak(text.at(i)) && text.at(i) != escaped)
        ++i;
      chopLimit = current.size();
      continue;
    }
    if (c == '"') {
      ++i;
      currentQuoted = true;
      quoted = !quoted;
      if (!quoted)
        skipBlanks();
      continue;
    }
    if (c == ',' && !quoted) {
      if (!currentQuoted)
        ChopBlanks(current, chopLimit);
      isList = true;
      items.append(current);
      current.clear();
      currentQuoted = false;
      ++i;
      skipBlanks();
      continue;
    }
    int end = i + 1;
    while (end < to && text.at(end) != '\\' && text.at(end) != '"' && text.at(end) != ',')
      ++end;
    QByteArray const run = text.mid(i, end - i);
    current += utf8 ? QString::fromUtf8(run) : QString::fromLatin1(run);
    i = end;
  }
  return lastItem(true);
}

QVariant TextToValue(QString const& text)
{
  if (text.startsWith(QLatin1Char('@'))) {
    if (text.endsWith(QLatin1Char(')'))) {
      if (text.startsWith(QLatin1String("@ByteArray(")))
        return QVariant(text.toLatin1().mid(11, text.size() - 12));
      if (text.startsWith(QLatin1String("@String(")))
        return QVariant(text.mid(8, text.size() - 9));
      if (text == QLatin1String("@Invalid()"))
        return QVariant();
    }
    if (text.startsWith(QLatin1String("@@")))
      return QVariant(text.mid(1));
  }
  return QVariant(text);
}

QVariant TextsToValue(QStringList const& items)
{
  QStringList texts = items;
  for (QString& text : texts) {
    if (!text.startsWith(QLatin1Char('@')))
      continue;
    if (!text.startsWith(QLatin1String("@@"))) {
      QVariantList values;
      for (QString const& item : items)
        values.append(TextToValue(item));
      return values;
    }
    text.remove(0, 1);
  }
  return texts;
}

} // namespace

QVariantMap Parse(QByteArray const& content)
{
  QByteArray text = content;
  bool const utf8 = text.startsWith("\xEF\xBB\xBF");
  if (utf8)
    text.remove(0, 3);

  // QSettings gathers the lines of each section (a section named twice is one section) and
  // reads the sections in the order of their names: where two sections give the same key
  // ("a\\b" in the general section, "b" under "[a]"), the section later in that order wins,
  // wherever it stands in the file.
  QMap<QString, QVariantMap> sections;
  QString section; // "" or "name/"
  int position = 0;
  Line line;
  while (NextLine(text, position, line)) {
    int const end = line.start + line.length;
    if (text.at(line.start) == '[') {
      int close = text.indexOf(']', line.start);
      if (close < 0 || close >= end)
        close = end;
      QByteArray const name = text.mid(line.start + 1, close - line.start - 1).trimmed();
      if (name.compare("general", Qt::CaseInsensitive) == 0)
        section.clear();
      else if (name.compare("%general", Qt::CaseInsensitive) == 0)
        section = QString::fromLatin1(name.mid(1)) + "/";
      else
        section = UnescapedKey(name, 0, name.size()) + "/";
      continue;
    }
    if (line.equals < 0)
      continue;
    int keyEnd = line.equals;
    while (keyEnd > line.start && IsBlank(text.at(keyEnd - 1)))
      --keyEnd;
    QString const key = section + UnescapedKey(text, line.start, keyEnd);
    bool isList = false;
    QStringList const texts = UnescapedTexts(text, line.equals + 1, end, utf8, isList);
    sections[section].insert(key, isList ? TextsToValue(texts) : TextToValue(texts.first()));
  }
  QVariantMap values;
  for (QVariantMap const& sectionValues : sections)
    values.insert(sectionValues);
  return values;
}

bool Read(QString const& path, QVariantMap& values, QString* reason)
{
  QByteArray content;
  // The installation may link its settings into place.
  RegularFile::Outcome const read = RegularFile::Read(path, RegularFile::Links::Follow, content, FileBounds::kIniFile);
  if (!read.ok()) {
    if (reason != nullptr)
      *reason = read.reason;
    return false;
  }
  values = Parse(content);
  return true;
}

} // namespace IniFile
