#pragma once

// JSON objects collected under text keys and written as one document, or read back from
// one. The objects of one key keep the order in which they were appended, in the document
// as in the lists read back.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

class CLASS_SERIALIZER_CONTAINER
{
public:
  CLASS_SERIALIZER_CONTAINER() = default;

  bool Empty() const { return m_objects.isEmpty(); }
  void Append(QString const& key, QJsonObject const& object);
  bool Contains(QString const& key, QJsonObject const& object) const;
  // The key's objects in the order they were appended.
  QList<QJsonObject> GetJSonObjectList(QString const& key) const;

  // {"<key>": [objects of the key, in append order], ...} in ascending key order.
  QJsonObject ToJson() const;
  // Appends what it reads; non-array members add nothing, non-object elements add empty objects.
  void FromJson(QJsonObject const& document);
  QByteArray Serialize() const;
  // Text that is not a JSON object adds nothing.
  void Deserialize(QByteArray const& bytes);

private:
  // A key is present only while it holds an object.
  QMap<QString, QList<QJsonObject>> m_objects;
};
