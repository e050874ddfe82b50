/*
 * Loads a device's description files into the manager's catalogues and variable container, one
 * file at a time in the order given. Enumerations, dimensions and indexes are looked up by name
 * while later files load. A dimension file therefore finds only enumerations from files already
 * read, and an index file only dimensions already read. The caller's order is kept as is. Each
 * parser returns false only when ReadRoot fails; bad records are skipped or filled with empty text
 * and 0.
 */
#include "model/external_variables_loader.h"

#include "model/description_json.h"
#include "model/model_traces.h"
#include "model/model_variables_manager.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace DescriptionJson;

// The manager must not be null: it and its container pointer are kept for the loader's life, so
// the manager has to outlive the loader.
CLASS_EXTERNAL_VARIABLES_LOADER::CLASS_EXTERNAL_VARIABLES_LOADER(CLASS_MODEL_VARIABLES_MANAGER* manager)
    : QObject(nullptr), m_manager(manager), m_container(manager->GetVariablesContainer())
{
}

bool CLASS_EXTERNAL_VARIABLES_LOADER::InitXMLReader(QStringList const& files, QMap<QString, QString> const& scripts,
                                                    QString const& typedefFolder, RegularFile::Links links)
{
  for (QString const& file : files) {
    // The file's own name decides: folder names above it (a session called "DIMENSIONS")
    // must not change how it is read.
    QString const name = QFileInfo(file).fileName();
    bool ok = true;
    // The tests run in this order, so a name holding two of the words goes by the first:
    // "ENUM_DIM.json" is read as an enumeration file. A name with none of the four is traced and
    // skipped, and the loop goes on.
    if (name.contains(QLatin1String("ENUM")))
      ok = ParseEnumJsonFile(file, links);
    else if (name.contains(QLatin1String("DIM")))
      ok = ParseDimJsonFile(file, links);
    else if (name.contains(QLatin1String("INDEX")))
      ok = ParseIndexJsonFile(file, links);
    else if (name.contains(QLatin1String("VAR")))
      ok = ParseVariablesJsonFile(file, scripts, typedefFolder, links);
    else
      KY_TRACE_ERROR("External Variables XML file (" + ModelTraceText(file) + ") doesn't recognize !");
    if (!ok)
      return false;
  }
  return true;
}

bool CLASS_EXTERNAL_VARIABLES_LOADER::ParseEnumJsonFile(QString const& path, RegularFile::Links links)
{
  QJsonObject root;
  if (!ReadRoot(path, "ParseEnumJsonFile", &root, links))
    return false;
  CLASS_ENUMS_CONTAINER* enums = m_manager->GetEnumeratorsContainer();
  // A missing or non-array member reads as an empty array, so a file without "enumerators" inserts
  // nothing and still succeeds.
  for (QJsonValue const element : root.value(QLatin1String("enumerators")).toArray()) {
    QJsonObject const record = element.toObject();
    QStringList keys;
    for (QJsonValue const key : record.value(QLatin1String("Values_Name")).toArray())
      keys.append(TextOrNumber(key));
    QStringList values;
    for (QJsonValue const value : record.value(QLatin1String("Values")).toArray())
      values.append(TextOrNumber(value));
    enums->InsertIntoIndex(Text(record.value(QLatin1String("Name"))),
                           UnsignedFromTextOrNumber(record.value(QLatin1String("Min"))),
                           UnsignedFromTextOrNumber(record.value(QLatin1String("Max"))), keys, values);
  }
  return true;
}

bool CLASS_EXTERNAL_VARIABLES_LOADER::ParseDimJsonFile(QString const& path, RegularFile::Links links)
{
  QJsonObject root;
  if (!ReadRoot(path, "ParseDimJsonFile", &root, links))
    return false;
  CLASS_ENUMS_CONTAINER const* enums = m_manager->GetEnumeratorsContainer();
  for (QJsonValue const element : root.value(QLatin1String("dimensions")).toArray()) {
    QJsonObject const record = element.toObject();
    // Each limit on its own: a text when it is one, else a number.
    unsigned int min = UnsignedFromTextOrNumber(record.value(QLatin1String("Min")));
    unsigned int max = UnsignedFromTextOrNumber(record.value(QLatin1String("Max")));
    CLASS_VARS_ENUM* enumeration = nullptr;
    QJsonValue const enumRef = record.value(QLatin1String("EnumNameRef"));
    // If the named enumeration exists, the range becomes 0 up to the value of the key that Max
    // names. For example, Max "HIGH" with HIGH worth 3 gives 0..3, and a numeric Max gives 0..0.
    // An unknown name keeps the numeric limits and a null enumeration.
    if (!enumRef.isUndefined() && !enumRef.isNull()) {
      enumeration = enums->FindEnumByName(Text(enumRef));
      if (enumeration != nullptr) {
        min = 0;
        QJsonValue const maxKey = record.value(QLatin1String("Max"));
        max = maxKey.isString() ? enumeration->GetValueByKey(maxKey.toString()) : 0;
      }
    }
    m_manager->GetDimensionsContainer()->InsertIntoIndex(Text(record.value(QLatin1String("DimName"))), min, max,
                                                         enumeration);
  }
  return true;
}

bool CLASS_EXTERNAL_VARIABLES_LOADER::ParseIndexJsonFile(QString const& path, RegularFile::Links links)
{
  QJsonObject root;
  if (!ReadRoot(path, "ParseIndexJsonFile", &root, links))
    return false;
  CLASS_DIMENSIONS_CONTAINER const* dims = m_manager->GetDimensionsContainer();
  for (QJsonValue const element : root.value(QLatin1String("indexes")).toArray()) {
    QJsonObject const record = element.toObject();
    QString const name = Text(record.value(QLatin1String("Name")));
    QList<CLASS_VARS_DIM const*> dimensions;
    // An empty DimListRef leaves complete true, so the index is inserted with no dimensions.
    bool complete = true;
    for (QJsonValue const dimName : record.value(QLatin1String("DimListRef")).toArray()) {
      CLASS_VARS_DIM const* dim = dims->FindDimByName(Text(dimName));
      if (dim == nullptr) {
        // Left out whole: its variables become single-valued rather than wrongly shaped.
        KY_TRACE_ERROR(QStringLiteral("Index %1 refused: it names the unknown dimension %2")
                           .arg(ModelTraceText(name), ModelTraceText(Text(dimName))));
        complete = false;
        break;
      }
      dimensions.append(dim);
    }
    if (complete)
      m_manager->GetIndexesContainer()->InsertIntoIndex(name, dimensions);
  }
  // Returns true even when indexes were refused; only the file read can fail this parse.
  return true;
}

QString CLASS_EXTERNAL_VARIABLES_LOADER::ReturnValueFromEnumValue(QString const& enumName, QString const& key)
{
  CLASS_VARS_ENUM const* enumeration = m_manager->GetEnumeratorsContainer()->FindEnumByName(enumName);
  if (enumeration == nullptr)
    return key;
  // Only the low byte survives: a key worth 321 (0x141) gives the character with code 65.
  return QString(QChar(static_cast<ushort>(enumeration->GetValueByKey(key) & 0xFFu)));
}
