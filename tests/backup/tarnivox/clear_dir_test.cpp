/*
 * Checks two things on a CLASS_IMPORT_EXPORT_TARNIVOX built over a bare variables manager and a
 * root folder. ClearDir must empty a folder without touching hidden entries or what links point
 * to, and the category and filter tables must come in a fixed order.
 */
#include "../backup_rig.h"

#include "backup/tarnivox/import_export_tarnivox.h"

#include <QDir>
#include <QFileInfo>

TEST(ClearDir, EmptiesTheFolderKeepsHiddenEntriesAndNeverFollowsLinks)
{
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QString const folder = root.path() + "/folder";
  // Visible and hidden files and folders, plus an "elsewhere" folder reached from the cleared
  // folder only through links.
  for (char const* path : {"/folder/a.txt", "/folder/.hidden", "/folder/sub/b.txt", "/folder/sub/.c",
                           "/folder/.hiddensub/d.txt", "/elsewhere/e.txt", "/elsewhere/f.txt"})
    ASSERT_TRUE(WriteFile(root.path() + path, "x"));
  // A link to a folder and a link to a file. Both links go, but their targets must survive, as the
  // checks below show.
  ASSERT_TRUE(QFile::link(root.path() + "/elsewhere", folder + "/folder-link"));
  ASSERT_TRUE(QFile::link(root.path() + "/elsewhere/f.txt", folder + "/file-link"));

  CLASS_MODEL_VARIABLES_MANAGER manager;
  CLASS_IMPORT_EXPORT_TARNIVOX backup(&manager, root.path());
  EXPECT_TRUE(backup.ClearDir(folder));
  QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  left.sort();
  // Only top-level hidden entries remain. The visible folder sub is removed together with its
  // hidden file .c.
  EXPECT_EQ(left, QStringList({".hidden", ".hiddensub"}));
  EXPECT_TRUE(QFileInfo::exists(root.path() + "/elsewhere/e.txt"));
  EXPECT_TRUE(QFileInfo::exists(root.path() + "/elsewhere/f.txt"));

  // A missing folder counts as cleared and is not created.
  EXPECT_TRUE(backup.ClearDir(root.path() + "/missing"));
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/missing"));
}

TEST(TarnivoxTables, CategoriesAndFiltersInTheirOrder)
{
  CLASS_MODEL_VARIABLES_MANAGER manager;
  CLASS_IMPORT_EXPORT_TARNIVOX backup(&manager, "/R");
  QStringList categories;
  // Each row is file type, zip name, files path and upload flag. The two-string arg fills %2 and
  // %3, and categories without a folder print an empty path.
  for (CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item : backup.GetCategories())
    categories << QString("%1 %2 %3 %4")
                      .arg(item.GetFileType())
                      .arg(item.GetZipName(), item.GetFilesPath())
                      .arg(item.GetCanBeUploaded());
  EXPECT_EQ(categories,
            QStringList({"1 Tarnivox_VarMemory  1", "2 Tarnivox_Stills /R/html/assets/Stills 1", "4 Tarnivox_Logs  0",
                         "8 Tarnivox_Snapshots /R/html/assets/Snapshots 0", "22 Tarnivox_Statistics  0",
                         "50 Tarnivox_Edids /R/html/assets/Edids 1", "100 Tarnivox_Plumox /R/html/assets/Misc 1"}));
  QStringList filters;
  for (CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS const& filter : backup.GetFilters())
    filters << QString("%1 %2").arg(filter.GetMask()).arg(filter.GetGroups().size());
  // Each row is a filter's mask and its group count.
  EXPECT_EQ(filters, QStringList({"3 0", "2 0", "6 5", "16 1", "24 3", "52 1"}));
}
