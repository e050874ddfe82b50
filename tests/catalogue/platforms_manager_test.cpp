/*
 * Tests the platform catalogue scan over a copy of a fixture Platforms folder. SetUp copies and
 * scans it, and the tests compare the records, as JSON, with an expected fixture and count the
 * traces of skipped folders. They also check that each lookup by id and version returns the first
 * exact match in scan order, with the path, label and updater version it carries. Further tests
 * show that a second scan appends, that a missing folder gives empty records, and how the
 * environment variable shapes the folder paths.
 */
#include "catalogue/platforms_manager.h"

#include "support/temp_install.h"
#include "support/trace_capture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

QJsonArray ReadExpected(QString const& name)
{
  QFile file(QStringLiteral(VDD_FIXTURES_DIR) + "/catalogue/" + name);
  file.open(QIODevice::ReadOnly);
  return QJsonDocument::fromJson(file.readAll()).array();
}

// Flattens the fields compared with the expected fixture, so a whole record is compared and
// printed at once.
QJsonObject ToJson(CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS const& record)
{
  return QJsonObject{{"folder_name", record.GetPlatformFolderName()}, {"platform_id", record.GetPlatformId()},
                     {"platform_label", record.GetPlatformLabel()},   {"tooltip", record.GetTooltip()},
                     {"updater", record.GetUpdaterVersion()},         {"version", record.GetVersion()}};
}

class PlatformsCatalogue : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.copyFixture("catalogue/Platforms", "Platforms"));
    catalogue.InitPlatformsInformations(install.install() + "/Platforms");
  }

  TempInstall install;
  TraceCapture traces;
  CLASS_SIMULATOR_PLATFORMS_MANAGER catalogue;
};

} // namespace

TEST_F(PlatformsCatalogue, ScanKeepsReadableDescriptorsInNameOrderIgnoringCase)
{
  QJsonArray actual;
  for (auto const& record : catalogue.GetPlatformsInfoList()) {
    actual.append(ToJson(record));
    EXPECT_EQ(record.GetPlatformFolderPath(), install.install() + "/Platforms/" + record.GetPlatformFolderName());
  }
  EXPECT_EQ(actual, ReadExpected("expected_platforms.json")) << QJsonDocument(actual).toJson().toStdString();
}

TEST_F(PlatformsCatalogue, ScanTracesEachSkippedFolder)
{
  QString const platforms = install.install() + "/Platforms/";
  // An empty descriptor leaves two traces, one saying it failed to parse and one saying it cannot
  // be parsed. A missing descriptor leaves only the second.
  EXPECT_TRUE(traces.hasError("Error: Failed to parse file " + platforms + "empty_descriptor/PlatformDescriptor.json"));
  EXPECT_TRUE(traces.hasError("Cannot parse " + platforms + "empty_descriptor/PlatformDescriptor.json"));
  EXPECT_TRUE(traces.hasError("Cannot parse " + platforms + "no_descriptor/PlatformDescriptor.json"));
  // Not JSON is accepted silently; the hidden folder and the plain file are never looked at.
  EXPECT_EQ(traces.errors().size(), 3) << traces.errors().join("\n").toStdString();
}

TEST_F(PlatformsCatalogue, LookupsReturnTheFirstExactMatch)
{
  struct Case {
    char const* label;
    QString platformId;
    QString version;
    QString folderName; // empty: no match
  };
  // A descriptor whose version is a JSON number reads its version as empty, so the text "3" misses
  // it and an empty version finds it.
  Case const cases[] = {
      {"duplicate id and version: first in scan order", "Tarnivox", "1.0", "alpha_1"},
      {"letter case differs", "tarnivox", "1.0", ""},
      {"numeric version read as empty, text 3 misses", "QEL_Switcher", "3", ""},
      {"numeric version read as empty, empty version finds", "QEL_Switcher", "", "beta_1"},
      {"not JSON: empty id and version", "", "", "broken_json"},
      {"unknown version", "Tarnivox", "2.0", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    auto const record = catalogue.GetInformationAboutPlatform(c.platformId, c.version);
    EXPECT_EQ(record.GetPlatformFolderName(), c.folderName);
    // When nothing matches, the path lookup returns an empty string rather than a path built from
    // an empty folder name.
    QString const path = c.folderName.isEmpty() ? QString() : install.install() + "/Platforms/" + c.folderName;
    EXPECT_EQ(catalogue.GetPlatformPathWithPlatformAndVersionFromDevice(c.platformId, c.version), path);
    EXPECT_EQ(catalogue.GetPlatformLabelWithPlatformAndVersionFromDevice(c.platformId, c.version),
              record.GetPlatformLabel());
    EXPECT_EQ(catalogue.GetPlatformUpdaterVersionWithPlatformAndVersionFromDevice(c.platformId, c.version),
              record.GetUpdaterVersion());
  }
  // Fixed values from the fixture's first Tarnivox 1.0 descriptor, so a lookup that only agrees
  // with itself cannot pass.
  EXPECT_EQ(catalogue.GetPlatformUpdaterVersionWithPlatformAndVersionFromDevice("Tarnivox", "1.0"), "3.2");
  EXPECT_EQ(catalogue.GetPlatformLabelWithPlatformAndVersionFromDevice("Tarnivox", "1.0"), "Tarnivox series");
}

TEST_F(PlatformsCatalogue, SecondScanAppends)
{
  int const first = catalogue.GetPlatformsInfoList().size();
  catalogue.InitPlatformsInformations(install.install() + "/Platforms");
  // A second scan does not clear the list: N records become 2N.
  EXPECT_EQ(catalogue.GetPlatformsInfoList().size(), 2 * first);
}

TEST(PlatformsCatalogueEmpty, MissingFolderTracesOnceAndLookupsGiveEmptyRecords)
{
  TempInstall install;
  TraceCapture traces;
  CLASS_SIMULATOR_PLATFORMS_MANAGER catalogue;
  catalogue.InitPlatformsInformations(install.install() + "/NoSuchFolder");
  EXPECT_TRUE(catalogue.GetPlatformsInfoList().isEmpty());
  ASSERT_EQ(traces.errors().size(), 1);
  EXPECT_TRUE(traces.hasError("Folder " + install.install() + "/NoSuchFolder doesn't exists."));

  auto const record = catalogue.GetInformationAboutPlatform("", "");
  // A lookup in an empty catalogue returns a default-constructed record with no folder name or
  // path.
  EXPECT_EQ(ToJson(record), ToJson(CLASS_SIMULATOR_PLATFORM_FOLDER_INFORMATIONS()));
  EXPECT_TRUE(record.GetPlatformFolderPath().isEmpty());
  EXPECT_TRUE(record.GetPlatformFolderName().isEmpty());
}

TEST(PlatformsCatalogueEmpty, PathsAreBuiltFromTheInstallationVariableAsGiven)
{
  TempInstall install;
  ASSERT_TRUE(install.copyFixture("catalogue/Platforms", "Platforms"));
  // The variable ends with a slash, and the path built from it keeps the doubled slash.
  qputenv("kyVARUDUDUDU", (install.install() + "/").toLocal8Bit());
  CLASS_SIMULATOR_PLATFORMS_MANAGER catalogue;
  catalogue.InitPlatformsInformations(install.install() + "/Platforms");
  ASSERT_FALSE(catalogue.GetPlatformsInfoList().isEmpty());
  EXPECT_EQ(catalogue.GetPlatformsInfoList().first().GetPlatformFolderPath(),
            install.install() + "//Platforms/alpha_1");
}
