/*
 * Builds the pieces of a log line: the thread name as shown, a zero-padded millisecond time stamp,
 * file names and padded numbers. Control characters are escaped so that one trace stays one line,
 * and client text is shortened to a fixed length. BuildLine joins these into
 * "[time][thread][marker]text\n".
 */
#include "traces/trace_format.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace TraceFormat
{

namespace
{
// Index 0 is the marker for every message type except V, which uses index 1.
char const* const TRACES_MESSAGE_SYMBOLE[] = {"M", "V"};

bool IsControl(QChar c)
{
  // Only C0 controls and DEL count; every other character passes unchanged.
  return c.unicode() < 0x20 || c.unicode() == 0x7F;
}
} // namespace

QString ThreadNameForLog(QString const& objectName)
{
  if (objectName.isEmpty())
    return QStringLiteral("UNKNOWN");
  return QString(objectName).remove(QStringLiteral("THREAD_"), Qt::CaseSensitive);
}

QString GetThreadName()
{
  QThread* const thread = QThread::currentThread();
  return ThreadNameForLog(thread ? thread->objectName() : QString());
}

QString ConvertToTraceFormatTime(qint64 msecsSinceEpoch)
{
  // Example: 5000 ms gives "0000000005000".
  return QStringLiteral("%1").arg(msecsSinceEpoch, 13, 10, QLatin1Char('0'));
}

QString GetTraceFileName(QString const& prefix)
{
  return prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log");
}

QString PaddedNumber(quint32 number, int width)
{
  return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString EscapeControlCharacters(QString const& text)
{
  // Text without control characters is returned as it is, with no new string built.
  if (std::none_of(text.cbegin(), text.cend(), IsControl))
    return text;
  QString escaped;
  escaped.reserve(text.size() + 8);
  for (QChar const c : text) {
    if (!IsControl(c)) {
      escaped += c;
      continue;
    }
    switch (c.unicode()) {
    case '\n':
      escaped += QLatin1String("\\n");
      break;
    case '\r':
      escaped += QLatin1String("\\r");
      break;
    case '\t':
      escaped += QLatin1String("\\t");
      break;
    default:
      // Any other control character becomes two upper-case hex digits, for example 0x1B gives
      // "\x1B".
      escaped += QLatin1String("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
  }
  return escaped;
}

QString ClientText(QString const& text)
{
  if (text.size() <= kClientTextLength)
    return EscapeControlCharacters(text);
  int length = kClientTextLength;
  // If the cut would fall inside a surrogate pair, the high half is dropped too, so 199 units are
  // kept. The byte count after the cut is still taken from the whole text.
  if (text.at(length - 1).isHighSurrogate())
    --length; // never half a character
  return EscapeControlCharacters(text.left(length)) + "... (" + QString::number(text.toUtf8().size()) + " bytes)";
}

QString BuildLine(QString const& text, _TRACES_MESSAGE_TYPE type)
{
  int const index = type == TRACES_MESSAGE_V ? 1 : 0;
  return QLatin1Char('[') + ConvertToTraceFormatTime(QDateTime::currentMSecsSinceEpoch()) + QLatin1String("][") +
         GetThreadName() + QLatin1String("][") + QLatin1String(TRACES_MESSAGE_SYMBOLE[index]) + QLatin1Char(']') +
         EscapeControlCharacters(text) + QLatin1Char('\n');
}

} // namespace TraceFormat
