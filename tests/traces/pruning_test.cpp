/*
 * Checks ControlMaxFile, which keeps each application folder under the installation's Logs root to
 * at most 100 entries of each kind, ERROR and INFO, by removing the oldest one. Each table row
 * builds two folders with numbered files of chosen ages, an optional CURRENT_ERROR.log link and an
 * optional hidden old file, calls ControlMaxFile once and counts what is left.
 */
#include "support/temp_install.h"
#include "traces/traces.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

// Inputs and expected entry counts of one pruning case, applied to both folders alike.
struct PruneCase {
  char const* name;
  int errorFiles;
  int infoFiles;
  bool lowerCaseNames;
  bool withCurrentLink;  // CURRENT_ERROR.log pointing at the newest error file
  bool withHiddenOldest; // a hidden error file older than all others
  int expectedErrorEntries;
  int expectedInfoEntries;
};

// Fixed reference time; file i gets a modification time 60·i seconds before it.
QDateTime const kBase = QDateTime::fromSecsSinceEpoch(1700000000);

// Files named by ascending number, with ascending age: the oldest is the last by name, so
// picking by name instead of by time shows.
QString makeFiles(QString const& folder, QString kind, int count, bool lowerCase)
{
  // Lower-case kinds check that the name match ignores case.
  if (lowerCase)
    kind = kind.toLower();
  QString oldest;
  for (int i = 0; i < count; ++i) {
    QString const path = QString("%1/%2_%3_x.log").arg(folder).arg(i, 8, 10, QChar('0')).arg(kind);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.setFileTime(kBase.addSecs(-60 * i), QFileDevice::FileModificationTime));
    oldest = path;
  }
  return oldest;
}

int countKind(QString const& folder, QString const& pattern)
{
  // QDir name filters ignore case unless QDir::CaseSensitive is given, so lower-case names are
  // counted too.
  return QDir(folder).entryList({pattern}, QDir::Files).size();
}

} // namespace

TEST(TracePruning, EachFolderLosesItsOldestFileOfAKindOverOneHundred)
{
  // Worked rows: 101 files lose one and 100 stay; 150 lose only one per call, leaving 149; 100
  // files and the link make 101 entries and an ordinary file goes, not the link; 99 files and the
  // link make 100 and nothing goes; a hidden file is neither counted nor removed.
  PruneCase const rows[] = {
      {"exactly 100 error files stay", 100, 0, false, false, false, 100, 0},
      {"101 error files lose the oldest", 101, 0, false, false, false, 100, 0},
      {"150 info files lose exactly one per call", 0, 150, false, false, false, 0, 149},
      {"the CURRENT link is one of the 101", 100, 0, false, true, false, 100, 0},
      {"100 files beside the link stay", 99, 0, false, true, false, 100, 0},
      {"hidden files do not count", 100, 0, false, false, true, 100, 0},
      {"names match without regard to case", 101, 101, true, false, false, 100, 100},
      {"both kinds in one folder", 101, 101, false, false, false, 100, 100},
  };
  for (PruneCase const& row : rows) {
    SCOPED_TRACE(row.name);
    TempInstall install;
    QString const logRoot = install.install() + "/Logs";
    // Our own folder and another application's folder are kept in bounds alike.
    for (QString const app : {"Varudududu", "OtherApp"}) {
      SCOPED_TRACE(app.toStdString());
      QString const folder = logRoot + "/" + app;
      ASSERT_TRUE(QDir().mkpath(folder));
      QString const oldestError = makeFiles(folder, "ERROR", row.errorFiles, row.lowerCaseNames);
      QString const oldestInfo = makeFiles(folder, "INFO", row.infoFiles, row.lowerCaseNames);
      QString const link = folder + "/CURRENT_ERROR.log";
      if (row.withCurrentLink) {
        // The link targets file 00000000, the newest error file.
        ASSERT_TRUE(QFile::link(folder + "/00000000_ERROR_x.log", link));
      }
      QString const hidden = folder + "/.00000999_ERROR_x.log";
      if (row.withHiddenOldest) {
        QFile file(hidden);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(kBase.addDays(-30), QFileDevice::FileModificationTime));
      }

      // A single call prunes every folder under the log root.
      ControlMaxFile();

      // Counts are of matching entries, the link included; the link is never the one removed.
      int const errorEntries = row.errorFiles + (row.withCurrentLink ? 1 : 0);
      EXPECT_EQ(countKind(folder, "*ERROR*"), row.expectedErrorEntries);
      EXPECT_EQ(countKind(folder, "*INFO*"), row.expectedInfoEntries);
      if (row.errorFiles > 0) {
        // The oldest file is gone exactly when the count dropped; 100 files plus the link give 101
        // entries, 100 are expected, so the oldest must be missing.
        EXPECT_EQ(QFile::exists(oldestError), row.expectedErrorEntries == errorEntries);
      }
      if (row.infoFiles > 0) {
        EXPECT_EQ(QFile::exists(oldestInfo), row.expectedInfoEntries == row.infoFiles);
      }
      if (row.withCurrentLink) {
        EXPECT_TRUE(QFileInfo(link).isSymLink());
      }
      if (row.withHiddenOldest) {
        EXPECT_TRUE(QFile::exists(hidden));
      }
    }
  }
}

TEST(TracePruning, MissingLogRootIsHarmless)
{
  TempInstall install;
  // With no Logs folder there is nothing to prune, and the folder must not be created.
  ASSERT_TRUE(QDir(install.install() + "/Logs").removeRecursively());
  ControlMaxFile();
  EXPECT_FALSE(QDir(install.install() + "/Logs").exists());
}
