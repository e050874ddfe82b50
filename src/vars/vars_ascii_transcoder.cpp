/*
 * Turns received bytes into variable commands for the ASCII syntax and formats values and indexes
 * for replies. NewDataReceived drops CR and NUL and appends the rest to m_buffer under two size
 * bounds. The decoding helpers then work on ranges of that buffer: SearchForCommandStartAndStop
 * finds the keyword run outside quotes, DecodeAndGetVarDesc maps it to a variable through
 * m_variables, and DecodeAndGetIndexAndValue splits the text before it into index fields and a
 * value, checked against the variable's dimensions and limits. EncodeStringData and GetIndexString
 * write the same escaping and field syntax that decoding reads back.
 */
#include "vars/vars_ascii_transcoder.h"

#include "vars/vars.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"

#include <QLocale>
#include <QVarLengthArray>

#include <cmath>

namespace
{

// Indexed by _VARS_ASCII_TRANSCODER_TERM_MODE, so the entries must keep the enum's order:
// TERM_CR_LF 0, TERM_LF 1, TERM_NUL 2.
QString const TermModeToString[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QString(QChar(0))};

// Indexed by _VARS_ASCII_TRANSCODER_ERRORCODE, with ASCII_NO_ERROR at 0; a new code needs its text
// at the same position.
QString const ErrorMappingErrorToString[] = {QStringLiteral("NO_ERROR"), QStringLiteral("E10"), QStringLiteral("E11"),
                                             QStringLiteral("E12"), QStringLiteral("E13")};

} // namespace

CLASS_VARS_ASCII_TRANSCODER::CLASS_VARS_ASCII_TRANSCODER(_VARS_ASCII_TRANSCODER_TERM_MODE mode)
    : m_terminator(TermModeToString[mode])
{
  // Reserving the pending bound up front means a buffer that stays under MaxPendingBytes is not
  // reallocated as chunks arrive.
  m_buffer.reserve(MaxPendingBytes);
}

// Builds a transcoder from an existing keyword table, terminator and unfinished buffer, with no
// reserve.
CLASS_VARS_ASCII_TRANSCODER::CLASS_VARS_ASCII_TRANSCODER(QHash<QString, CLASS_VARS*> const& variables,
                                                         QString const& terminator, QByteArray const& buffer)
    : m_variables(variables), m_terminator(terminator), m_buffer(buffer)
{
}

QString const& CLASS_VARS_ASCII_TRANSCODER::ErrorCodeToString(_VARS_ASCII_TRANSCODER_ERRORCODE code) const
{
  // The code is used as an array position unchecked, so only the five enum values are valid.
  return ErrorMappingErrorToString[code];
}

int CLASS_VARS_ASCII_TRANSCODER::ParseReceiveData(QByteArray const& data, QByteArray& out) const
{
  // Stays -1 when no LF is appended; since the position is taken before the append, it is where
  // that LF sits in out.
  int lastLineEnd = -1;
  for (char const c : data) {
    if (CharHasToBeIgnore(c))
      continue;
    if (CharIsCmdDelimiter(c))
      lastLineEnd = out.size();
    out.append(c);
  }
  return lastLineEnd;
}

bool CLASS_VARS_ASCII_TRANSCODER::NewDataReceived(QByteArray const& data, QString& error)
{
  if (data.isEmpty())
    return true;
  QByteArray filtered;
  // Tested on the filtered bytes, so a chunk of only CR or NUL counts as having no line end.
  bool const hasLineEnd = ParseReceiveData(data, filtered) >= 0;
  // A line end lets a long pending line complete, but a sender that never stops sending
  // lines would still grow the buffer without end when nobody decodes: so bytes holding a
  // line end are bounded too, only later. Only such a chunk is refused: the lines taken
  // before it stay and decode.
  if (hasLineEnd && m_buffer.size() + filtered.size() > MaxBufferedBytes) {
    GetErrorString(ASCII_ERROR_COMMAND, error);
    return false;
  }
  // Measured with the raw chunk size, CR and NUL included; on overflow the whole pending buffer is
  // dropped, not just this chunk, so decoding restarts cleanly at the next line.
  if (!hasLineEnd && m_buffer.size() + data.size() > MaxPendingBytes) {
    m_buffer.clear();
    GetErrorString(ASCII_ERROR_COMMAND, error);
    return false;
  }
  m_buffer.append(filtered);
  return true;
}

bool CLASS_VARS_ASCII_TRANSCODER::IsDataRemaining()
{
  // True for an unfinished line too, not only for complete commands.
  return !m_buffer.isEmpty();
}

bool CLASS_VARS_ASCII_TRANSCODER::SearchForCommandStartAndStop(QByteArray const& buffer, unsigned int first,
                                                               unsigned int last, unsigned int* start,
                                                               unsigned int* stop)
{
  // The range is inclusive, so first equal to last still examines one byte.
  if (first > last)
    return false;
  bool inString = false;
  for (unsigned int position = first; position <= last; ++position) {
    char const c = buffer.at(static_cast<int>(position));
    if (CharIsStringSeparator(c)) {
      if (!inString) {
        inString = true;
      } else {
        // A quote closes the string only when the backslashes just before it are even in number:
        // in "a\\" the two escape each other and the quote closes, in "a\" it is escaped. The
        // count stops at first so it never reads before the range.
        unsigned int backslashes = 0;
        while (position - backslashes > first && buffer.at(static_cast<int>(position - backslashes - 1)) == '\\')
          ++backslashes;
        if (backslashes % 2 == 0)
          inString = false;
      }
      continue;
    }
    // A keyword cannot start with a digit, 'h', a-f or a quote, so index fields and hexadecimal
    // values are never taken for one.
    if (inString || !CharIsFirstCmdChar(c))
      continue;
    *start = *stop = position;
    // The run goes on over any printable character except comma and digits, so the stop is the end
    // of the keyword word, not of the keyword found later.
    for (unsigned int next = position + 1; next <= last && CharIsClassicCmdChar(buffer.at(static_cast<int>(next)));
         ++next)
      *stop = next;
    return true;
  }
  return false;
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodeAndGetVarDesc(char const* run, unsigned int length, CLASS_VARS** variable)
{
  *variable = nullptr;
  if (length == 0 || !CharIsFirstCmdChar(run[0]))
    return false;
  // Tries prefixes from five characters down to one, so the longest keyword wins: with "AB" and
  // "ABC" in the table, the run "ABCX" gives "ABC".
  for (unsigned int n = qMin(length, 5u); n >= 1; --n) {
    CLASS_VARS* const found = m_variables.value(QString::fromLatin1(run, static_cast<int>(n)), nullptr);
    if (found) {
      *variable = found;
      return true;
    }
  }
  return false;
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodeAndGetIndexAndValue(CLASS_VARS const* variable, QByteArray const& buffer,
                                                            unsigned int start, unsigned int length,
                                                            unsigned int* linearIndex, QVariant* value, bool* isRead,
                                                            _VARS_ASCII_TRANSCODER_ERRORCODE* error)
{
  *linearIndex = 0;
  *value = QVariant();
  *isRead = true;
  *error = ASCII_NO_ERROR;
  CLASS_VARS_INDEX const* const index = variable->GetIndex();
  unsigned int const end = start + length;
  // No text before the keyword is a plain read, allowed only for a variable without index.
  if (length == 0) {
    if (!index)
      return true;
    *error = ASCII_ERROR_INDEX_COUNT;
    return false;
  }
  // A leading comma would be an empty first field.
  if (CharIsIndexDelimiter(buffer.at(static_cast<int>(start)))) {
    *error = ASCII_ERROR_COMMAND;
    return false;
  }

  // Commas inside a quoted value do not separate index fields.
  int lastComma = -1;
  // The search stops at the first quote, so a comma inside a string value never ends the index
  // part.
  for (unsigned int position = start; position < end; ++position) {
    char const c = buffer.at(static_cast<int>(position));
    if (CharIsStringSeparator(c))
      break;
    if (CharIsIndexDelimiter(c))
      lastComma = static_cast<int>(position);
  }

  unsigned int valueStart = start;
  // Indexed variables must give their fields, each closed by a comma, and scalars must give none:
  // "5" suits a scalar, "2,5" an index.
  if (lastComma < 0) {
    if (index) {
      *error = ASCII_ERROR_INDEX_COUNT;
      return false;
    }
  } else {
    if (!index) {
      *error = ASCII_ERROR_INDEX_COUNT;
      return false;
    }
    unsigned int const fieldsEnd = static_cast<unsigned int>(lastComma);
    unsigned int fields = 0;
    unsigned int position = start;
    // Parses each field up to the last comma. For "2,3,15" the fields are 2 and 3 and the value is
    // "15"; for "2,3," the value is empty, which makes a read.
    while (position < fieldsEnd) {
      unsigned int number = 0;
      // A field beginning with 'h' is hexadecimal: "h1f" gives 31.
      bool const read = CharIsHexaPrefix(buffer.at(static_cast<int>(position)))
                            ? (++position, DecodHexaValue(buffer, &position, fieldsEnd, &number))
                            : DecodDecimalValue(buffer, &position, fieldsEnd, &number);
      if (!read) {
        *error = ASCII_ERROR_INDEX;
        return false;
      }
      // Refuses an extra field before it indexes past the dimensions.
      if (fields == index->GetNumberOfDimensions()) {
        *error = ASCII_ERROR_INDEX_COUNT;
        return false;
      }
      if (!index->GetDim(fields)->IsInRange(number)) {
        *error = ASCII_ERROR_INDEX;
        return false;
      }
      *linearIndex += (number - index->GetDim(fields)->GetMinValue()) * index->GetDimWeight(fields);
      ++fields;
      ++position; // the comma that ended the field
    }
    if (fields != index->GetNumberOfDimensions()) {
      *error = ASCII_ERROR_INDEX_COUNT;
      return false;
    }
    valueStart = fieldsEnd + 1;
  }

  if (valueStart >= end)
    return true; // a read
  *isRead = false;
  unsigned int position = valueStart;
  // The item type picks the value syntax: quoted text, float, or unsigned integer for every other
  // type.
  QString const& type = variable->GetItemType();
  if (type == QLatin1String("String"))
    return DecodeStringData(variable, buffer, valueStart, end - valueStart, &position, value, error);
  if (type == QLatin1String("Float"))
    return DecodeFloatData(variable, buffer, valueStart, end - valueStart, value, error);
  return DecodeDecimalData(variable, buffer, valueStart, end - valueStart, &position, value, error);
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodeNumber(QByteArray const& buffer, unsigned int* position, unsigned int end,
                                               unsigned int* number, bool hexadecimal)
{
  *number = 0;
  auto const isDigit = [hexadecimal](char c) { return CharIsNumeric(c) || (hexadecimal && CharIsHexadecimal(c)); };
  unsigned int const first = *position;
  // The first character is always examined, so that an empty field fails.
  do {
    if (*position >= static_cast<unsigned int>(buffer.size()) || !isDigit(buffer.at(static_cast<int>(*position))))
      return false;
    ++*position;
  } while (*position < end && !CharIsIndexDelimiter(buffer.at(static_cast<int>(*position))));
  bool ok = false;
  *number = buffer.mid(static_cast<int>(first), static_cast<int>(*position - first)).toUInt(&ok, hexadecimal ? 16 : 10);
  return ok;
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodDecimalValue(QByteArray const& buffer, unsigned int* position, unsigned int end,
                                                    unsigned int* number)
{
  return DecodeNumber(buffer, position, end, number, false);
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodHexaValue(QByteArray const& buffer, unsigned int* position, unsigned int end,
                                                 unsigned int* number)
{
  return DecodeNumber(buffer, position, end, number, true);
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodeDecimalData(CLASS_VARS const* variable, QByteArray const& buffer,
                                                    unsigned int start, unsigned int length, unsigned int* position,
                                                    QVariant* value, _VARS_ASCII_TRANSCODER_ERRORCODE* error)
{
  unsigned int const end = start + length;
  *position = start;
  unsigned int number = 0;
  bool const read = CharIsHexaPrefix(buffer.at(static_cast<int>(start)))
                        ? (++*position, DecodHexaValue(buffer, position, end, &number))
                        : DecodDecimalValue(buffer, position, end, &number);
  // The limits are read as unsigned integers, and a value equal to either limit passes.
  if (!read || variable->GetMinValue().toUInt() > number || variable->GetMaxValue().toUInt() < number) {
    *error = ASCII_ERROR_VALUE;
    return false;
  }
  *value = QVariant(number);
  return true;
}

bool CLASS_VARS_ASCII_TRANSCODER::DecodeStringData(CLASS_VARS const* variable, QByteArray const& buffer,
                                                   unsigned int start, unsigned int length, unsigned int* position,
                                                   QVariant* value, _VARS_ASCII_TRANSCODER_ERRORCODE* error)
{
  *position = start;
  // Both quotes are part of the range; "" (length 2) gives the empty text.
  if (length < 2 || !CharIsStringSeparator(buffer.at(static_cast<int>(start))) ||
      !CharIsStringSeparator(buffer.at(static_cast<int>(start + length - 1)))) {
    *error = ASCII_ERROR_VALUE;
    return false;
  }
  QByteArray inner = buffer.mid(static_cast<int>(start + 1), static_cast<int>(length - 2));
  // Text after an embedded NUL is dropped before the length and character tests.
  int const nul = inner.indexOf('\0');
  if (nul >= 0)
    inner.truncate(nul);
  QString text = QString::fromUtf8(inner);
  RemoveEscapeChar(text);
  ushort const lowest = variable->GetMinValue().toChar().unicode();
  ushort const highest = variable->GetMaxValue().toChar().unicode();
  // Strictly shorter than the item size: an item of 16 accepts at most 15 characters, after
  // escapes are removed.
  bool valid = text.size() < static_cast<int>(variable->GetItemSize());
  for (int i = 0; valid && i < text.size(); ++i)
    valid = text.at(i).unicode() >= lowest && text.at(i).unicode() <= highest;
  if (!valid) {
    *error = ASCII_ERROR_VALUE;
    return false;
  }
  *position = start + length;
  *value = QVariant(text);
  return true;
}

// A Float value is either a number as the other kinds write it (decimal or h and
// hexadecimal digits) or, since a point or a sign would be taken for a keyword, the
// fixed-point text that Encode writes, in double quotes. Either way it must be finite and
// lie within the variable's limits.
bool CLASS_VARS_ASCII_TRANSCODER::DecodeFloatData(CLASS_VARS const* variable, QByteArray const& buffer,
                                                  unsigned int start, unsigned int length, QVariant* value,
                                                  _VARS_ASCII_TRANSCODER_ERRORCODE* error)
{
  *error = ASCII_ERROR_VALUE;
  double number = 0;
  if (CharIsStringSeparator(buffer.at(static_cast<int>(start)))) {
    // Needs at least one character between the quotes.
    if (length < 3 || !CharIsStringSeparator(buffer.at(static_cast<int>(start + length - 1))))
      return false;
    QByteArray const text = buffer.mid(static_cast<int>(start + 1), static_cast<int>(length - 2));
    for (char const c : text)
      if (!CharIsNumeric(c) && c != '.' && c != '-' && c != '+')
        return false;
    bool ok = false;
    number = QLocale::c().toDouble(QString::fromLatin1(text), &ok);
    if (!ok)
      return false;
  } else {
    unsigned int position = start;
    unsigned int integer = 0;
    bool const read = CharIsHexaPrefix(buffer.at(static_cast<int>(start)))
                          ? (++position, DecodHexaValue(buffer, &position, start + length, &integer))
                          : DecodDecimalValue(buffer, &position, start + length, &integer);
    if (!read)
      return false;
    number = integer;
  }
  // Limits are tested after narrowing to float, so a text too large for a float becomes infinite
  // and is refused: a quoted string of 40 digits fails here.
  float const narrowed = static_cast<float>(number);
  if (!std::isfinite(narrowed) || narrowed < variable->GetMinValue().toFloat() ||
      narrowed > variable->GetMaxValue().toFloat())
    return false;
  *error = ASCII_NO_ERROR;
  *value = QVariant(narrowed);
  return true;
}

void CLASS_VARS_ASCII_TRANSCODER::RemoveEscapeChar(QString& text)
{
  QString result;
  result.reserve(text.size());
  int i = 0;
  while (i < text.size()) {
    if (text.at(i) != QLatin1Char('\\')) {
      result.append(text.at(i++));
      continue;
    }
    int run = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('\\')) {
      ++run;
      ++i;
    }
    // Each pair of backslashes gives one; an odd one escapes the next character, which the next
    // pass copies as is, so \" becomes " and three backslashes then a quote give \".
    result.append(QString(run / 2, QLatin1Char('\\')));
  }
  text = result;
}

QString CLASS_VARS_ASCII_TRANSCODER::EncodeStringData(QString const& text) const
{
  QString result;
  result.reserve(text.size());
  for (QChar const c : text) {
    // The inverse of RemoveEscapeChar: a\b is sent as a\\b and reads back as a\b.
    if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
      result.append(QLatin1Char('\\'));
    result.append(c);
  }
  return result;
}

void CLASS_VARS_ASCII_TRANSCODER::GetIndexString(CLASS_VARS_INDEX const* index, unsigned int linearIndex,
                                                 QByteArray& output)
{
  // A variable without index writes no fields, matching the decoder's rule that scalars carry
  // none.
  if (!index)
    return;
  QVarLengthArray<unsigned int, 8> positions(static_cast<int>(index->GetNumberOfDimensions()));
  index->GetIndexInArray(linearIndex, positions.data());
  for (unsigned int const position : positions) {
    output.append(QByteArray::number(position));
    // Every field, the last included, is followed by a comma, as DecodeAndGetIndexAndValue expects
    // before the value.
    output.append(',');
  }
}
