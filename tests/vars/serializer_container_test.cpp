/*
 * Tests CLASS_SERIALIZER_CONTAINER, which keeps lists of JSON objects under string keys. Append
 * adds to a key's list, and GetJSonObjectList and Contains read the lists back. ToJson and
 * Serialize write each key as an array in one top-level object, while Deserialize adds the objects
 * read from a document. The cases fix the order of objects and keys, the keeping of duplicates,
 * the handling of malformed documents, and appending on read.
 */
#include "vars/serializer_container.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace
{
// Objects with a single member, so that two of them are equal exactly when their names are.
QJsonObject Obj(char const* name)
{
  return QJsonObject{{"Name", name}};
}

TEST(SerializerContainer, ObjectsKeepTheirAppendOrderWrittenAndReadBack)
{
  CLASS_SERIALIZER_CONTAINER container;
  EXPECT_TRUE(container.Empty());
  container.Append("variables", Obj("a"));
  EXPECT_FALSE(container.Empty());
  container.Append("variables", Obj("b"));
  container.Append("variables", Obj("c"));
  EXPECT_EQ(container.GetJSonObjectList("variables"), QList<QJsonObject>({Obj("a"), Obj("b"), Obj("c")}));
  // Each key becomes one array member of the top-level object, with its objects in the order they
  // were appended.
  EXPECT_EQ(container.ToJson().value("variables").toArray(), QJsonArray({Obj("a"), Obj("b"), Obj("c")}));

  CLASS_SERIALIZER_CONTAINER reader;
  // A serialize and deserialize round trip into a fresh container gives back the same list.
  reader.Deserialize(container.Serialize());
  EXPECT_EQ(reader.GetJSonObjectList("variables"), QList<QJsonObject>({Obj("a"), Obj("b"), Obj("c")}));
}

TEST(SerializerContainer, KeysAreWrittenInAscendingOrderTheEmptyKeyIncluded)
{
  CLASS_SERIALIZER_CONTAINER container;
  container.Append("zeta", Obj("z"));
  container.Append("", Obj("e"));
  container.Append("Alpha", Obj("a"));
  QByteArray const text = container.Serialize();
  // Compares positions in the written text: "\"\":" can match only the empty key, and code-point
  // order puts "Alpha" ('A' is 65) before "zeta" ('z' is 122).
  int const empty = text.indexOf("\"\":");
  int const alpha = text.indexOf("\"Alpha\"");
  int const zeta = text.indexOf("\"zeta\"");
  EXPECT_TRUE(empty >= 0 && empty < alpha && alpha < zeta) << text.toStdString();
  // An empty container writes exactly what an empty QJsonObject document writes.
  EXPECT_EQ(CLASS_SERIALIZER_CONTAINER().Serialize(), QJsonDocument(QJsonObject()).toJson());
}

TEST(SerializerContainer, EqualObjectsAreKeptAndFoundUnderTheirKeyOnly)
{
  CLASS_SERIALIZER_CONTAINER container;
  container.Append("k", Obj("a"));
  container.Append("k", Obj("a"));
  // Appending an equal object twice keeps both copies; Contains looks only in the named key's
  // list.
  EXPECT_EQ(container.GetJSonObjectList("k").size(), 2);
  EXPECT_TRUE(container.Contains("k", Obj("a")));
  EXPECT_FALSE(container.Contains("other", Obj("a")));
  EXPECT_FALSE(container.Contains("k", Obj("b")));
}

TEST(SerializerContainer, MalformedDocumentsAddNothingOrEmptyObjects)
{
  struct Row {
    char const* name;
    QByteArray text;
    int objects;
  };
  // A document that is not an object, and members that are not arrays, add nothing. An array
  // element that is not an object still adds one entry: an empty object, which is what Qt's
  // toObject gives for a number.
  Row const rows[] = {
      {"not JSON", "{oops", 0},
      {"a top-level array", "[{\"a\":1}]", 0},
      {"members that are not arrays", "{\"k\": 3, \"m\": {\"a\": 1}}", 0},
      {"an element that is a number", "{\"k\": [5]}", 1},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    CLASS_SERIALIZER_CONTAINER container;
    container.Deserialize(row.text);
    EXPECT_EQ(container.GetJSonObjectList("k").size(), row.objects);
    if (row.objects > 0)
      EXPECT_EQ(container.GetJSonObjectList("k").at(0), QJsonObject());
    else
      EXPECT_TRUE(container.Empty());
  }
}

TEST(SerializerContainer, ReadingKeepsWhatIsAlreadyThereBeforeTheNewObjects)
{
  CLASS_SERIALIZER_CONTAINER container;
  container.Append("k", Obj("old"));
  // Deserialize appends after what is already stored instead of replacing it.
  container.Deserialize("{\"k\": [{\"Name\": \"x\"}, {\"Name\": \"y\"}]}");
  EXPECT_EQ(container.GetJSonObjectList("k"), QList<QJsonObject>({Obj("old"), Obj("x"), Obj("y")}));
}
} // namespace
