#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// What the platform and device catalogues share: listing the descriptor folders and
// reading one descriptor file. Both catalogues are read once at start-up and judge each
// folder by itself, so nothing here stops on a bad folder.
namespace CatalogueFiles
{

// Names of the sub-folders of `path` (no hidden ones), sorted by name ignoring case.
// A missing folder writes the error trace "Folder <absolute path> doesn't exists." and
// gives false.
bool ListDescriptorFolders(QString const& path, QStringList& names);

enum class DescriptorRead {
  Missing, // no file at the path: the caller traces which folder it was
  Empty,   // empty or unreadable: "Error: Failed to parse file <path>" already traced
  Read,    // parsed; text that is not a JSON object reads as an object without members
};
DescriptorRead ReadDescriptor(QString const& filePath, QJsonObject& object);

// A string member as text; a missing member or one of another type gives the empty text.
QString TextMember(QJsonObject const& object, QString const& key);

// A whole number within the signed 32-bit range, stored as unsigned 32-bit (so -1 reads as
// 4294967295); anything else, a fraction or a text included, gives 0.
quint32 WholeNumberMember(QJsonObject const& object, QString const& key);

} // namespace CatalogueFiles
