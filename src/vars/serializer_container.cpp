/*
 * Keeps lists of JSON objects under text keys and converts them to and from one JSON document in
 * which each key maps to an array.
 */
#include "vars/serializer_container.h"

#include <QJsonArray>
#include <QJsonDocument>

void CLASS_SERIALIZER_CONTAINER::Append(QString const& key, QJsonObject const& object)
{
  // operator[] creates the key's list on its first object.
  m_objects[key].append(object);
}

bool CLASS_SERIALIZER_CONTAINER::Contains(QString const& key, QJsonObject const& object) const
{
  // A missing key gives an empty list, so false; objects compare by value.
  return m_objects.value(key).contains(object);
}

QList<QJsonObject> CLASS_SERIALIZER_CONTAINER::GetJSonObjectList(QString const& key) const
{
  return m_objects.value(key);
}

QJsonObject CLASS_SERIALIZER_CONTAINER::ToJson() const
{
  QJsonObject document;
  for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
    QJsonArray array;
    for (QJsonObject const& object : it.value())
      array.append(object);
    document.insert(it.key(), array);
  }
  return document;
}

void CLASS_SERIALIZER_CONTAINER::FromJson(QJsonObject const& document)
{
  // Reading adds to what is held, so reading the same document twice doubles each list.
  for (auto it = document.constBegin(); it != document.constEnd(); ++it)
    for (QJsonValue const& element : it.value().toArray())
      Append(it.key(), element.toObject());
}

QByteArray CLASS_SERIALIZER_CONTAINER::Serialize() const
{
  return QJsonDocument(ToJson()).toJson();
}

void CLASS_SERIALIZER_CONTAINER::Deserialize(QByteArray const& bytes)
{
  FromJson(QJsonDocument::fromJson(bytes).object());
}
