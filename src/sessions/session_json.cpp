/*
 * Implements the shared session-file helpers: lenient readers that turn any non-text JSON value
 * into empty text, a bounded read of a session's own file that refuses links and traces why, and a
 * write that checks the serialized size against the reader's bound before handing the text to
 * AtomicFile.
 */
#include "sessions/session_json.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/atomic_file.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SessionJson
{

QStringList TextList(QJsonValue const& value)
{
  QStringList texts;
  // A value that is not an array gives an empty array and so an empty list; a non-string element
  // still takes a slot, as empty text, so positions are kept.
  for (QJsonValue const element : value.toArray())
    texts.append(element.toString());
  return texts;
}

QString TextMember(QJsonObject const& object, QString const& key)
{
  QJsonValue const value = object.value(key);
  // Numbers, booleans, null and a missing key all fail isString and read as empty text.
  return value.isString() ? value.toString() : QString();
}

bool ReadOwnFile(QString const& path, QString const& shown, QByteArray& content, qint64 bound)
{
  RegularFile::Outcome const read =
      RegularFile::Read(path, RegularFile::Links::Refuse, content, bound, QIODevice::ReadOnly | QIODevice::Text);
  if (!read.ok()) {
    KY_TRACE_ERROR("Error: Failed to open file " + shown);
    // The second trace is added only when Read refused what stands at the path; the path is
    // escaped because it may carry control characters.
    if (read.refused())
      KY_TRACE_ERROR("The file " + TraceFormat::EscapeControlCharacters(path) + " " + read.reason + ": it is not read");
    return false;
  }
  return true;
}

bool WriteDocument(QString const& path, QJsonObject const& object, qint64 bound, QString const& cannotCreateTrace,
                   QString const& what)
{
  QByteArray const text = QJsonDocument(object).toJson(QJsonDocument::Indented);
  // Measured before writing, so an oversized document leaves the old file whole: with a bound of
  // 4096 and 5000 bytes of text, the trace is written and false returned.
  if (text.size() > bound) {
    KY_TRACE_ERROR(
        QStringLiteral("Error: Failed to create file %1: %2 would hold %3 bytes, more than the %4 that are "
                       "read of it")
            .arg(TraceFormat::EscapeControlCharacters(path), what.isEmpty() ? QStringLiteral("the document") : what)
            .arg(text.size())
            .arg(bound));
    return false;
  }
  switch (AtomicFile::WriteWithOutcome(path, text)) {
  case AtomicFile::Outcome::Written:
    return true;
  case AtomicFile::Outcome::CannotOpen:
    KY_TRACE_ERROR(cannotCreateTrace.isEmpty() ? "Error: Failed to create file " + path : cannotCreateTrace);
    return false;
  case AtomicFile::Outcome::CannotWrite:
    KY_TRACE_ERROR("Error: Failed to write file " + path);
    return false;
  }
  // Reached only for an outcome outside the three enumerators.
  return false;
}

} // namespace SessionJson
