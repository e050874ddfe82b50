/*
 * Shared reading steps for the platform and device catalogues: list the folders first, then read
 * one descriptor per folder into a QJsonObject, then pull single members out with TextMember and
 * WholeNumberMember. Each step answers bad input with an empty value, a zero or false, so the
 * caller decides what to drop.
 */
#include "catalogue/catalogue_files.h"

#include "traces/traces.h"
#include "utils/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace CatalogueFiles
{

bool ListDescriptorFolders(QString const& path, QStringList& names)
{
  QDir const folder(path);
  if (!folder.exists()) {
    KY_TRACE_ERROR("Folder " + folder.absolutePath() + " doesn't exists.");
    return false;
  }
  names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  return true;
}

DescriptorRead ReadDescriptor(QString const& filePath, QJsonObject& object)
{
  if (!QFileInfo::exists(filePath))
    return DescriptorRead::Missing;
  QFile file;
  QByteArray content;
  // The installation may link its descriptors into place; a FIFO would hold the start-up.
  RegularFile::Outcome const opened =
      RegularFile::Open(filePath, RegularFile::Links::Follow, file, QIODevice::ReadOnly | QIODevice::Text);
  if (opened.ok()) {
    content = file.readAll();
    file.close();
  }
  // A refused open and a zero-length file both leave content empty, so both end as Empty; only a
  // refusal adds its reason to the trace.
  if (content.isEmpty()) {
    KY_TRACE_ERROR("Error: Failed to parse file " + filePath);
    if (opened.refused())
      KY_TRACE_ERROR("The file " + filePath + " " + opened.reason + ": it is not read");
    return DescriptorRead::Empty;
  }
  // A syntax error is not reported here: the null document's object() simply has no members.
  object = QJsonDocument::fromJson(content).object();
  return DescriptorRead::Read;
}

QString TextMember(QJsonObject const& object, QString const& key)
{
  QJsonValue const value = object.value(key);
  return value.isString() ? value.toString() : QString();
}

quint32 WholeNumberMember(QJsonObject const& object, QString const& key)
{
  QJsonValue const value = object.value(key);
  if (!value.isDouble())
    return 0;
  double const number = value.toDouble();
  // floor(n) != n rejects fractions such as 2.5, and the bounds keep the qint32 cast defined. For
  // example, 3000000000 is above 2147483647 and gives 0.
  if (std::floor(number) != number || number < std::numeric_limits<qint32>::min() ||
      number > std::numeric_limits<qint32>::max())
    return 0;
  return static_cast<quint32>(static_cast<qint32>(number));
}

} // namespace CatalogueFiles
