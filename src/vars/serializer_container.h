#pragma once

// JSON objects collected under text keys and written as one document, or read back from
// one. Among the objects of one key the one appended last comes first, so a document
// written from appends a, b, c holds c, b, a and reads back as a, b, c.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMultiMap>
#include <QString>

class CLASS_SERIALIZER_CONTAINER
{
public:
  CLASS_SERIALIZER_CONTAINER() = default;

  bool Empty() const { return m_objects.isEmpty(); }
  void Append(QString const& key, QJsonObject const& object);
  bool Contains(QString const& key, QJsonObject const& object) const;
  QList<QJsonObject> GetJSonObjectList(QString const& key) const;

  // {"<key>": [objects of the key, last appended first], ...} in ascending key order.
  QJsonObject ToJson() const;
  // Appends what it reads; non-array members add nothing, non-object elements add empty objects.
  void FromJson(QJsonObject const& document);
  QByteArray Serialize() const;
  // Text that is not a JSON object adds nothing.
  void Deserialize(QByteArray const& bytes);

private:
  QMultiMap<QString, QJsonObject> m_objects;
};
