/*
 * Reads a description file into one JSON object and converts single members leniently. Every
 * converter gives empty text or 0 instead of failing, so a malformed member never stops a load.
 */
#include "model/description_json.h"

#include "model/model_traces.h"
#include "vars/vars_traits.h"

#include <QFile>
#include <QJsonDocument>

namespace DescriptionJson
{

bool ReadRoot(QString const& path, char const* function, QJsonObject* root, RegularFile::Links links)
{
  QFile file;
  RegularFile::Outcome const opened = RegularFile::Open(path, links, file, QIODevice::ReadOnly | QIODevice::Text);
  if (!opened.ok()) {
    KY_TRACE_ERROR_IN(function, "Error: Failed to open file '" + ModelTraceText(path) + "'");
    if (opened.refused())
      KY_TRACE_ERROR_IN(function, "The file '" + ModelTraceText(path) + "' " + opened.reason + ": it is not read");
    return false;
  }
  // The size of the opened file is checked before readAll, so an oversized file is never brought
  // into memory.
  if (file.size() > MaxFileSize) {
    KY_TRACE_ERROR_IN(function, QStringLiteral("Error: File '%1' is too large (%2 bytes, at most %3)")
                                    .arg(ModelTraceText(path))
                                    .arg(file.size())
                                    .arg(MaxFileSize));
    return false;
  }
  QByteArray content = file.readAll();
  file.close();
  if (content.isEmpty()) {
    KY_TRACE_ERROR_IN(function, "Error: File content '" + ModelTraceText(path) + "' is empty.");
    return false;
  }
  *root = QJsonDocument::fromJson(content).object();
  return true;
}

QString Text(QJsonValue const& value)
{
  return value.isString() ? value.toString() : QString();
}

QString TextOrNumber(QJsonValue const& value)
{
  if (value.isString())
    return value.toString();
  // A double goes through QVariant, so 3.0 reads as "3" and UnsignedFromTextOrNumber can parse it.
  // 2.5 gives "2.5", which toUInt refuses, hence 0 there.
  if (value.isDouble())
    return value.toVariant().toString();
  return QString();
}

unsigned int UnsignedFromTextOrNumber(QJsonValue const& value)
{
  return TextOrNumber(value).toUInt(nullptr, 10);
}

unsigned int LowBits(QJsonValue const& value)
{
  // The number passes through 64 bits first: -1.0 truncates to -1, which becomes
  // 0xFFFFFFFFFFFFFFFF and keeps 4294967295 as its low 32 bits.
  if (value.isDouble())
    return static_cast<unsigned int>(static_cast<quint64>(VarsConvert::TruncateToInt64(value.toDouble())));
  if (value.isString())
    return value.toString().toUInt(nullptr, 10);
  return 0;
}

} // namespace DescriptionJson
