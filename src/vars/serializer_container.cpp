#include "vars/serializer_container.h"

#include <QJsonArray>
#include <QJsonDocument>

void CLASS_SERIALIZER_CONTAINER::Append(QString const& key, QJsonObject const& object)
{
  // A multi-map lists the objects of one key from the last inserted to the first.
  m_objects.insert(key, object);
}

bool CLASS_SERIALIZER_CONTAINER::Contains(QString const& key, QJsonObject const& object) const
{
  return m_objects.contains(key, object);
}

QList<QJsonObject> CLASS_SERIALIZER_CONTAINER::GetJSonObjectList(QString const& key) const
{
  return m_objects.values(key);
}

QJsonObject CLASS_SERIALIZER_CONTAINER::ToJson() const
{
  QJsonObject document;
  for (QString const& key : m_objects.uniqueKeys()) {
    QJsonArray array;
    for (QJsonObject const& object : m_objects.values(key))
      array.append(object);
    document.insert(key, array);
  }
  return document;
}

void CLASS_SERIALIZER_CONTAINER::FromJson(QJsonObject const& document)
{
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
