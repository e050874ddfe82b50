/*
 * Writes a synthetic device description as four JSON files: enumerators, dimensions, indexes and
 * variables. GenerateDevice spreads the requested share of indexed variables evenly and builds
 * each record with Variable. It fills GeneratedDevice with the file paths, the number of indexed
 * variables and the total number of items.
 */
#include "device_generator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
bool WriteJson(QString const& path, QJsonObject const& root)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  QByteArray const bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
  // Succeeds only when every byte is written to the truncated file.
  return file.write(bytes) == bytes.size();
}

QJsonObject Variable(int i, bool indexed)
{
  QString const name = GeneratedVariableName(i);
  // Attributes cycle with i: i = 3 gives Type_Size "32" and DefaultValue 3, and i = 4 gives "16"
  // and 4.
  QJsonObject data{{"Type_Size", i % 3 == 0 ? "32" : "16"}, {"Min", 0}, {"Max", 60000}, {"DefaultValue", i % 100}};
  QJsonObject record{{"VarID", i},
                     {"VarName", name},
                     {"VarGroup", QStringLiteral("GROUP_%1").arg(i % 50)},
                     {"VarCmd", name},
                     {"VarRes", name},
                     {"SameFilter", i % 2 == 0 ? "YES" : "NO"},
                     {"KPL", i % 7 == 0 ? "YES" : "NO"},
                     {"REV", 1},
                     {"VerVar", 1},
                     {"Memorised", "YES"},
                     {"IntAcc", "RW"},
                     {"ExtAcc", "RW"},
                     {"HasCache", "YES"},
                     {"ExportCategory", "PRESET"},
                     {"Data", data}};
  if (indexed)
    record.insert("IndexNameRef", "BY_ITEM");
  return record;
}
} // namespace

QString GeneratedVariableName(int i)
{
  // Zero-padded to six digits, so 42 gives "VAR_000042". Wider numbers are not cut.
  return QStringLiteral("VAR_%1").arg(i, 6, 10, QLatin1Char('0'));
}

bool GenerateDevice(QString const& folder, int variables, double indexedShare, unsigned int itemsPerIndex,
                    GeneratedDevice* device)
{
  // Zero items per index is refused before anything is written.
  if (!QDir().mkpath(folder) || itemsPerIndex == 0)
    return false;
  QDir const dir(folder);
  *device = GeneratedDevice();
  device->files = QStringList{dir.filePath("GENERIC_ENUM.json"), dir.filePath("GENERIC_DIM.json"),
                              dir.filePath("GENERIC_INDEXES.json"), dir.filePath("GENERIC_VAR.json")};

  QJsonObject const modes{{"Name", "MODES"},
                          {"Min", "0"},
                          {"Max", "2"},
                          {"Values_Name", QJsonArray{"OFF", "ON", "AUTO"}},
                          {"Values", QJsonArray{"0", "1", "2"}}};
  QJsonObject const items{{"DimName", "ITEMS"}, {"Min", "1"}, {"Max", QString::number(itemsPerIndex)}};
  QJsonObject const index{{"Name", "BY_ITEM"}, {"DimListRef", QJsonArray{"ITEMS"}}};

  QJsonArray records;
  // Rounded to the nearest whole number: 10 variables with a share of 0.25 want 3.
  int const indexedWanted = static_cast<int>(variables * indexedShare + 0.5);
  for (int i = 0; i < variables; ++i) {
    // Bresenham-like spreading: variable i is indexed when the running share steps up.
    bool const indexed = static_cast<long long>(i + 1) * indexedWanted / variables >
                         static_cast<long long>(i) * indexedWanted / variables;
    records.append(Variable(i, indexed));
    // Each indexed variable counts itemsPerIndex items and each other variable counts one: 3
    // indexed out of 10 with 4 items give 3*4 + 7 = 19.
    device->items += indexed ? itemsPerIndex : 1u;
    device->indexedVariables += indexed ? 1 : 0;
  }
  // The files are written in order, and a failure stops the remaining writes.
  return WriteJson(device->files[0], QJsonObject{{"enumerators", QJsonArray{modes}}}) &&
         WriteJson(device->files[1], QJsonObject{{"dimensions", QJsonArray{items}}}) &&
         WriteJson(device->files[2], QJsonObject{{"indexes", QJsonArray{index}}}) &&
         WriteJson(device->files[3], QJsonObject{{"variables", records}});
}
