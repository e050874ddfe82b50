/*
 * Device side of the ASCII codec: it holds a table from command keyword to variable, decodes one
 * command at a time out of the pending bytes in m_buffer, and builds answer lines. Decode acts
 * only once a newline is buffered. On a bad line it drops the whole line and reports an error
 * text. On success it drops only the prefix and the keyword. Encode writes the response keyword,
 * the index text, the value in the form its item type asks for, and the terminator. Duplicate
 * carries the table and the terminator into a new codec, with or without the unread bytes.
 */
#include "vars/vars_ascii_transcoder_device.h"

#include "traces/traces.h"
#include "vars/vars.h"

CLASS_VARS_ASCII_TRANSCODER_DEVICE::CLASS_VARS_ASCII_TRANSCODER_DEVICE(
    QList<QList<CLASS_VARS*> const*> const& variableLists, _VARS_ASCII_TRANSCODER_TERM_MODE mode)
    : CLASS_VARS_ASCII_TRANSCODER(mode)
{
  for (QList<CLASS_VARS*> const* list : variableLists) {
    // Null lists and null entries are skipped silently, not traced.
    if (!list)
      continue;
    for (CLASS_VARS* variable : *list)
      if (variable)
        m_variables.insert(variable->GetCmdStr(), variable);
  }
}

// Copies the keyword table, the terminator and the pending bytes as given; Duplicate relies on
// this.
CLASS_VARS_ASCII_TRANSCODER_DEVICE::CLASS_VARS_ASCII_TRANSCODER_DEVICE(QHash<QString, CLASS_VARS*> const& variables,
                                                                       QString const& terminator,
                                                                       QByteArray const& buffer)
    : CLASS_VARS_ASCII_TRANSCODER(variables, terminator, buffer)
{
}

void CLASS_VARS_ASCII_TRANSCODER_DEVICE::GetErrorString(_VARS_ASCII_TRANSCODER_ERRORCODE code, QString& text) const
{
  // The terminator is appended so that the error text can be sent back as a complete line.
  text = ErrorCodeToString(code) + m_terminator;
}

CLASS_VARS_TRANSCODER* CLASS_VARS_ASCII_TRANSCODER_DEVICE::Duplicate(bool emptyBuffer)
{
  // The new codec is returned with new and the caller takes it over; with emptyBuffer true it
  // starts with no pending input.
  return new CLASS_VARS_ASCII_TRANSCODER_DEVICE(m_variables, m_terminator, emptyBuffer ? QByteArray() : m_buffer);
}

bool CLASS_VARS_ASCII_TRANSCODER_DEVICE::Decode(CLASS_VARS** variable, QVariant* value, unsigned int* linearIndex,
                                                bool* isRead, QString& error)
{
  *variable = nullptr;
  // Leading delimiters are removed from the buffer for good, even when no full line has arrived
  // yet.
  while (!m_buffer.isEmpty() && CharIsCmdDelimiter(m_buffer.at(0)))
    m_buffer.remove(0, 1);
  int const lineEnd = m_buffer.indexOf('\n');
  // An unfinished line leaves the buffer untouched and returns false, so bytes received later can
  // complete it.
  if (lineEnd < 0)
    return false;

  // Returns true with a null variable: a line was consumed but held no usable command, and error
  // tells why.
  auto const refuseLine = [&](_VARS_ASCII_TRANSCODER_ERRORCODE code) {
    // lineEnd + 1 also removes the '\n', so the next call starts on the following line.
    m_buffer.remove(0, lineEnd + 1);
    *variable = nullptr;
    GetErrorString(code, error);
    return true;
  };

  unsigned int start = 0;
  unsigned int stop = 0;
  // start and stop bound the keyword inclusively, hence the length stop - start + 1 below.
  if (!SearchForCommandStartAndStop(m_buffer, 0, static_cast<unsigned int>(lineEnd), &start, &stop))
    return refuseLine(ASCII_ERROR_COMMAND);
  if (!DecodeAndGetVarDesc(m_buffer.constData() + start, stop - start + 1, variable))
    return refuseLine(ASCII_ERROR_COMMAND);
  _VARS_ASCII_TRANSCODER_ERRORCODE code = ASCII_NO_ERROR;
  // On failure the callee sets code, which chooses the error text sent back.
  if (!DecodeAndGetIndexAndValue(*variable, m_buffer, 0, start, linearIndex, value, isRead, &code))
    return refuseLine(code);

  // Only the prefix and the keyword go: what follows on the line is the next command.
  m_buffer.remove(0, static_cast<int>(start) + (*variable)->GetCmdStr().toLatin1().size());
  return true;
}

// output is cleared first, so it holds exactly one answer line.
void CLASS_VARS_ASCII_TRANSCODER_DEVICE::Encode(CLASS_VARS const& variable, QVariant const& value,
                                                unsigned int linearIndex, bool noValue, QByteArray& output)
{
  output.clear();
  output.append(variable.GetRespStr().toUtf8());
  GetIndexString(variable.GetIndex(), linearIndex, output);
  if (!noValue) {
    // Bool, Byte, Word and DWord go out as unsigned decimals, String is quoted after
    // EncodeStringData, and Float has six decimals (2.5 gives "2.500000"). An unknown type is
    // traced, and the line still gets its terminator but no value.
    QString const& type = variable.GetItemType();
    if (type == QLatin1String("Bool") || type == QLatin1String("Byte") || type == QLatin1String("Word") ||
        type == QLatin1String("DWord"))
      output.append(QByteArray::number(value.toUInt()));
    else if (type == QLatin1String("String"))
      output.append('"' + EncodeStringData(value.toString()).toUtf8() + '"');
    else if (type == QLatin1String("Float"))
      output.append(QByteArray::number(static_cast<double>(value.toFloat()), 'f', 6));
    else
      KY_TRACE_ERROR(QStringLiteral("Unknown var type ") + type);
  }
  output.append(m_terminator.toUtf8());
}
