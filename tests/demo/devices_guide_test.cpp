// The device writer's guide (docs/devices.md) stays complete: every member that the demo's
// and the test fixtures' description files use, every member that the device checker
// (scripts/check-device, from scripts/device-members.json) knows, and every script function
// and entry point, is named in it; and the checker knows exactly the members the loaders read.

#include "demo_install.h"

#include "scripting/lua_functions.h"

#include "lauxlib.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace
{
QByteArray ReadSource(QString const& relative)
{
  return ReadFile(QStringLiteral(VDD_SOURCE_DIR "/") + relative);
}

QString ReadGuide()
{
  return QString::fromUtf8(ReadSource("docs/devices.md"));
}

void CollectKeys(QJsonValue const& value, QSet<QString>* keys)
{
  if (value.isObject()) {
    QJsonObject const object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
      keys->insert(member.key());
      CollectKeys(member.value(), keys);
    }
  } else if (value.isArray()) {
    for (QJsonValue const element : value.toArray())
      CollectKeys(element, keys);
  }
}

// A description file by its name, or by the records it holds (the fixtures give some of
// them other names, as the loader's tests need).
bool IsDescriptionFile(QString const& name, QJsonObject const& root)
{
  static QStringList const descriptors{"DeviceDescriptor.json", "PlatformDescriptor.json"};
  static QStringList const records{"enumerators", "dimensions", "indexes", "variables", "files"};
  if (descriptors.contains(name))
    return true;
  for (QString const& member : records)
    if (root.contains(member))
      return true;
  return false;
}

// The members the device checker knows, by file: the one list the checker and the guide share.
QMap<QString, QSet<QString>> CheckerMembers()
{
  QMap<QString, QSet<QString>> members;
  QJsonObject const files =
      QJsonDocument::fromJson(ReadSource("scripts/device-members.json")).object().value("files").toObject();
  for (auto file = files.begin(); file != files.end(); ++file) {
    QJsonObject const places = file.value().toObject();
    for (auto place = places.begin(); place != places.end(); ++place)
      for (QString const& member : place.value().toObject().keys())
        members[file.key()].insert(member);
  }
  return members;
}

// Every member used by the description files under the folder, with a file that uses it.
QMap<QString, QString> DescriptionKeys(QString const& folder)
{
  QMap<QString, QString> keys;
  QDirIterator files(folder, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QString const path = files.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    QJsonObject const root = QJsonDocument::fromJson(file.readAll()).object();
    if (!IsDescriptionFile(QFileInfo(path).fileName(), root))
      continue;
    QSet<QString> found;
    CollectKeys(root, &found);
    for (QString const& key : found)
      keys.insert(key, path);
  }
  return keys;
}
} // namespace

TEST(DevicesGuide, NamesEveryMemberOfTheDescriptionFiles)
{
  QString const guide = ReadGuide();
  ASSERT_FALSE(guide.isEmpty()) << "docs/devices.md cannot be read";
  int scanned = 0;
  for (QString const& folder : {kDemoSource, QStringLiteral(VDD_FIXTURES_DIR)}) {
    QMap<QString, QString> const keys = DescriptionKeys(folder);
    scanned += keys.size();
    for (auto key = keys.begin(); key != keys.end(); ++key)
      EXPECT_TRUE(guide.contains('"' + key.key() + '"'))
          << "\"" << key.key().toStdString() << "\" (used in " << key.value().toStdString()
          << ") is missing from docs/devices.md";
  }
  // The scan itself must find the files: the demo alone uses these.
  EXPECT_GE(scanned, 40);
}

TEST(DevicesGuide, NamesEveryScriptFunctionAndEntryPoint)
{
  QString const guide = ReadGuide();
  ASSERT_FALSE(guide.isEmpty());
  for (luaL_Reg const& function : CLASS_LUA_FUNCTIONS::GlobalFunctions())
    EXPECT_TRUE(guide.contains(QStringLiteral("`%1").arg(QLatin1String(function.name)))) << function.name;
  for (CLASS_LUA_FUNCTIONS::T_METATABLE const& type : CLASS_LUA_FUNCTIONS::Metatables())
    EXPECT_TRUE(guide.contains(QStringLiteral("`%1`").arg(QLatin1String(type.globalName)))) << type.globalName;
  for (char const* entry : {"LuaInit", "LuaCreation", "LuaRequest", "LuaProcess", "LuaClose"})
    EXPECT_TRUE(guide.contains(QStringLiteral("`%1(").arg(QLatin1String(entry)))) << entry;
}

TEST(DevicesGuide, NamesEveryMemberTheCheckerKnows)
{
  QString const guide = ReadGuide();
  ASSERT_FALSE(guide.isEmpty());
  QMap<QString, QSet<QString>> const members = CheckerMembers();
  ASSERT_EQ(members.size(), 8) << "scripts/device-members.json cannot be read";
  for (auto file = members.begin(); file != members.end(); ++file)
    for (QString const& member : file.value())
      EXPECT_TRUE(guide.contains('"' + member + '"'))
          << "\"" << member.toStdString() << "\" of " << file.key().toStdString() << " is missing from docs/devices.md";
}

// The members named where the loaders read a description file's object, compared with the
// checker's list: a member added to a loader, or dropped from it, must reach the checker
// (and through the test above, the guide). Conf.json holds saved variables, not a description.
TEST(DevicesGuide, TheCheckerKnowsExactlyTheMembersTheLoadersRead)
{
  QRegularExpression const memberRead(
      R"re((?:value|Member)\(\s*(?:\w+,\s*)?(?:QLatin1String|QStringLiteral)?\(?"([^"]+)")re");
  QSet<QString> read;
  for (char const* source : {"src/catalogue/platforms_manager.cpp", "src/catalogue/devices_manager.cpp",
                             "src/model/external_variables_loader.cpp", "src/model/variables_file.cpp",
                             "src/scripting/triggers_loader.cpp"}) {
    QString const text = QString::fromUtf8(ReadSource(source));
    ASSERT_FALSE(text.isEmpty()) << source;
    for (auto match = memberRead.globalMatch(text); match.hasNext();)
      read.insert(match.next().captured(1));
  }
  QSet<QString> known;
  QMap<QString, QSet<QString>> const members = CheckerMembers();
  for (auto file = members.begin(); file != members.end(); ++file)
    if (file.key() != "Conf.json")
      known.unite(file.value());
  QStringList unknownToChecker = (read - known).values();
  QStringList notRead = (known - read).values();
  unknownToChecker.sort();
  notRead.sort();
  EXPECT_EQ(unknownToChecker, QStringList()) << "read by a loader, missing from scripts/device-members.json";
  EXPECT_EQ(notRead, QStringList()) << "in scripts/device-members.json, read by no loader";
  EXPECT_GE(read.size(), 40);
}
