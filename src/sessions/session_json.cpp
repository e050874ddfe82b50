#include "sessions/session_json.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/atomic_file.h"
#include "utils/file_bounds.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SessionJson
{

QStringList TextList(QJsonValue const& value)
{
  QStringList texts;
  for (QJsonValue const element : value.toArray())
    texts.append(element.toString());
  return texts;
}

QString TextMember(QJsonObject const& object, QString const& key)
{
  QJsonValue const value = object.value(key);
  return value.isString() ? value.toString() : QString();
}

bool ReadOwnFile(QString const& path, QString const& shown, QByteArray& content)
{
  RegularFile::Outcome const read = RegularFile::Read(
      path, RegularFile::Links::Refuse, content, FileBounds::kSessionOwnFile, QIODevice::ReadOnly | QIODevice::Text);
  if (!read.ok()) {
    KY_TRACE_ERROR("Error: Failed to open file " + shown);
    if (read.refused())
      KY_TRACE_ERROR("The file " + TraceFormat::EscapeControlCharacters(path) + " " + read.reason + ": it is not read");
    return false;
  }
  return true;
}

bool WriteDocument(QString const& path, QJsonObject const& object, QString const& cannotCreateTrace)
{
  switch (AtomicFile::WriteWithOutcome(path, QJsonDocument(object).toJson(QJsonDocument::Indented))) {
  case AtomicFile::Outcome::Written:
    return true;
  case AtomicFile::Outcome::CannotOpen:
    KY_TRACE_ERROR(cannotCreateTrace.isEmpty() ? "Error: Failed to create file " + path : cannotCreateTrace);
    return false;
  case AtomicFile::Outcome::CannotWrite:
    KY_TRACE_ERROR("Error: Failed to write file " + path);
    return false;
  }
  return false;
}

} // namespace SessionJson
