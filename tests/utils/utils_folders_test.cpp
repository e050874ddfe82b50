/*
 * Tests CLASS_UTILS's folder helpers: checking and creating folders, removing and emptying them,
 * listing and deleting subfolders, copying files and trees, and formatting trace times. Each
 * FolderUtils test works in a temporary install whose partition holds the work folder. Beside it
 * stand an outside folder, standing for files the helpers must leave alone, and a web folder that
 * m_webRoot ties to InstallPaths::kWebRootEnv. Links into the outside folder appear throughout, so
 * the checks can show that removing and copying act on links as links and leave their targets
 * whole.
 */
#include "support/environment_value.h"
#include "support/file_size_cap.h"
#include "support/temp_install.h"
#include "support/test_files.h"
#include "utils/install_paths.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// exists() follows links, so a dangling link reports false; isSymLink also counts such a link as
// present.
bool isPresent(QString const& path)
{
  QFileInfo const info(path);
  return info.exists() || info.isSymLink();
}

class FolderUtils : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_install.isValid());
    ASSERT_TRUE(m_outside.isValid());
    ASSERT_TRUE(m_web.isValid());
  }

  // Work folder inside the partition folder.
  QString work() const { return m_install.partition() + "/work"; }
  QString outside() const { return m_outside.path(); }

  TempInstall m_install;
  QTemporaryDir m_outside;
  QTemporaryDir m_web;
  // Declared after m_web so that m_web is already constructed, and its path known, when this
  // member reads it.
  EnvironmentValue m_webRoot{InstallPaths::kWebRootEnv, m_web.path()};
};

} // namespace

TEST_F(FolderUtils, CheckIfDirExistsOtherwiseCreateIt)
{
  QString const missing = work() + "/a/b/c";
  EXPECT_FALSE(CLASS_UTILS::CheckIfDirExists(missing));
  // With clear false the folder is made together with its missing parents a and b.
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(missing, false));
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExists(missing));

  QString const full = work() + "/full";
  ASSERT_TRUE(WriteFile(full + "/keep.txt", "keep"));
  // An existing folder, with clear false, keeps what it holds.
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(full, false));
  EXPECT_EQ(ReadFile(full + "/keep.txt"), "keep");

  ASSERT_TRUE(WriteFile(full + "/.hidden/deep.txt", "x"));
  // With clear true the folder stays but loses everything in it, hidden entries and their
  // subfolders included.
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(full, true));
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExists(full));
  EXPECT_TRUE(QDir(full).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

  ASSERT_TRUE(WriteFile(work() + "/plain", "file"));
  EXPECT_FALSE(CLASS_UTILS::CheckIfDirExists(work() + "/plain"));
  // A path below a plain file cannot become a folder, so this call fails.
  EXPECT_FALSE(CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(work() + "/plain/sub", false));
}

TEST_F(FolderUtils, ClearingALinkedFolderReplacesTheLinkAndSparesItsTarget)
{
  ASSERT_TRUE(WriteFile(outside() + "/target/precious.txt", "precious"));
  ASSERT_TRUE(QDir().mkpath(work()));
  ASSERT_TRUE(QFile::link(outside() + "/target", work() + "/linked"));

  // Clearing a link swaps it for a real, empty folder instead of emptying the folder it leads to.
  EXPECT_TRUE(CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(work() + "/linked", true));
  QFileInfo const result(work() + "/linked");
  EXPECT_TRUE(result.isDir());
  EXPECT_FALSE(result.isSymLink());
  EXPECT_EQ(ReadFile(outside() + "/target/precious.txt"), "precious");
}

TEST_F(FolderUtils, RemoveDir)
{
  // A missing folder counts as removed.
  EXPECT_TRUE(CLASS_UTILS::RemoveDir(work() + "/missing"));

  ASSERT_TRUE(WriteFile(work() + "/plain.txt", "plain"));
  // A plain file is not a folder: true is returned, but the file stays.
  EXPECT_TRUE(CLASS_UTILS::RemoveDir(work() + "/plain.txt"));
  EXPECT_EQ(ReadFile(work() + "/plain.txt"), "plain");

  QString const tree = work() + "/tree";
  ASSERT_TRUE(WriteFile(tree + "/.hidden/file", "x"));
  ASSERT_TRUE(WriteFile(tree + "/sub/sub/file", "x"));
  ASSERT_TRUE(WriteFile(outside() + "/target/precious.txt", "precious"));
  ASSERT_TRUE(QFile::link(outside() + "/target", tree + "/sub/outside"));
  // A link whose target does not exist; exists() alone would miss it, isPresent does not.
  ASSERT_TRUE(QFile::link(outside() + "/gone", tree + "/broken"));
  // Hidden entries, nested folders, a link to a folder outside and a dangling link all go, while
  // the outside folder keeps its file.
  EXPECT_TRUE(CLASS_UTILS::RemoveDir(tree));
  EXPECT_FALSE(isPresent(tree));
  EXPECT_EQ(ReadFile(outside() + "/target/precious.txt"), "precious");
}

TEST_F(FolderUtils, RemoveDirOnALinkRemovesOnlyTheLink)
{
  ASSERT_TRUE(WriteFile(outside() + "/target/precious.txt", "precious"));
  ASSERT_TRUE(WriteFile(outside() + "/file.txt", "file"));
  ASSERT_TRUE(QDir().mkpath(work()));
  ASSERT_TRUE(QFile::link(outside() + "/target", work() + "/folder-link"));
  ASSERT_TRUE(QFile::link(outside() + "/file.txt", work() + "/file-link"));

  EXPECT_TRUE(CLASS_UTILS::RemoveDir(work() + "/folder-link"));
  EXPECT_FALSE(isPresent(work() + "/folder-link"));
  EXPECT_EQ(ReadFile(outside() + "/target/precious.txt"), "precious");

  // A link to a file is not a folder: nothing to remove.
  EXPECT_TRUE(CLASS_UTILS::RemoveDir(work() + "/file-link"));
  EXPECT_TRUE(isPresent(work() + "/file-link"));
}

// Emptying a folder takes hidden entries and nested folders, removes links as links and
// keeps the folder itself.
TEST_F(FolderUtils, EmptyDirRemovesEveryEntryAndNoLinkTarget)
{
  ASSERT_TRUE(WriteFile(outside() + "/target/precious.txt", "precious"));
  ASSERT_TRUE(WriteFile(outside() + "/file.txt", "file"));
  ASSERT_TRUE(WriteFile(work() + "/.hidden", "h"));
  ASSERT_TRUE(WriteFile(work() + "/a/b/c.txt", "c"));
  ASSERT_TRUE(QFile::link(outside() + "/target", work() + "/a/folder-link"));
  ASSERT_TRUE(QFile::link(outside() + "/target", work() + "/folder-link"));
  ASSERT_TRUE(QFile::link(outside() + "/file.txt", work() + "/file-link"));

  CLASS_UTILS::EmptyDir(work());
  EXPECT_TRUE(QFileInfo(work()).isDir());
  // Hidden and System widen the listing so that no leftover entry escapes the check.
  EXPECT_TRUE(QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(ReadFile(outside() + "/target/precious.txt"), "precious");
  EXPECT_EQ(ReadFile(outside() + "/file.txt"), "file");
}

TEST_F(FolderUtils, FindAllSubdirectories)
{
  // A missing folder yields an empty list rather than an error.
  EXPECT_TRUE(CLASS_UTILS::FindAllSubdirectories(work() + "/missing").isEmpty());

  for (char const* name : {"b", "A", "c", ".hidden"})
    ASSERT_TRUE(QDir().mkpath(work() + "/" + name));
  ASSERT_TRUE(WriteFile(work() + "/file.txt", "x"));
  ASSERT_TRUE(QFile::link(outside(), work() + "/d-link"));
  ASSERT_TRUE(QFile::link(work() + "/file.txt", work() + "/e-file-link"));
  // Only names come back; the hidden folder, the file and the link to a file are left out, while a
  // link to a folder counts as a subfolder.
  EXPECT_EQ(CLASS_UTILS::FindAllSubdirectories(work()), QStringList({"A", "b", "c", "d-link"}));
}

TEST_F(FolderUtils, DeleteAllSubDirectories)
{
  // Unlike RemoveDir, this call treats a missing folder as a failure.
  EXPECT_FALSE(CLASS_UTILS::DeleteAllSubDirectories(work() + "/missing"));

  ASSERT_TRUE(WriteFile(work() + "/only-files/file.txt", "x"));
  // A folder that holds only files has nothing to delete and succeeds untouched.
  EXPECT_TRUE(CLASS_UTILS::DeleteAllSubDirectories(work() + "/only-files"));
  EXPECT_EQ(ReadFile(work() + "/only-files/file.txt"), "x");

  QString const folder = work() + "/mixed";
  ASSERT_TRUE(WriteFile(folder + "/.hidden/file", "x"));
  ASSERT_TRUE(WriteFile(folder + "/sub/file", "x"));
  ASSERT_TRUE(WriteFile(folder + "/.dotfile", "dot"));
  ASSERT_TRUE(WriteFile(folder + "/file.txt", "file"));
  ASSERT_TRUE(WriteFile(outside() + "/target/precious.txt", "precious"));
  ASSERT_TRUE(QFile::link(outside() + "/target", folder + "/outside"));

  // Hidden and linked subfolders go, the link only as a link; plain and dot files stay.
  EXPECT_TRUE(CLASS_UTILS::DeleteAllSubDirectories(folder));
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList({".dotfile", "file.txt"}));
  EXPECT_EQ(ReadFile(outside() + "/target/precious.txt"), "precious");
}

TEST_F(FolderUtils, CopyRecursivelyOfOneFile)
{
  ASSERT_TRUE(WriteFile(work() + "/source.txt", "new"));
  ASSERT_TRUE(WriteFile(work() + "/existing.txt", "old"));
  // A single file overwrites an existing target file.
  EXPECT_TRUE(CLASS_UTILS::CopyRecursively(work() + "/source.txt", work() + "/existing.txt"));
  EXPECT_EQ(ReadFile(work() + "/existing.txt"), "new");

  // Missing parent folders x and y are made for the target file.
  EXPECT_TRUE(CLASS_UTILS::CopyRecursively(work() + "/source.txt", work() + "/x/y/z.txt"));
  EXPECT_EQ(ReadFile(work() + "/x/y/z.txt"), "new");
}

// A copy that the disk cannot hold fails and leaves the old target whole, with no
// temporary file beside it, in both copies of trees.
TEST_F(FolderUtils, CopyThatTheDiskCannotHoldKeepsTheOldTarget)
{
  ASSERT_TRUE(WriteFile(work() + "/source/big.bin", QByteArray(256 * 1024, 'n')));
  ASSERT_TRUE(WriteFile(work() + "/target/big.bin", "old"));
  {
    // Set to 64 KiB against a 256 KiB file, so both copies are expected to run out of room; it
    // holds only inside the braces, which is why the last CopyDir succeeds.
    FileSizeCap const cap(64 * 1024);
    ASSERT_TRUE(cap.active());
    EXPECT_FALSE(CLASS_UTILS::CopyRecursively(work() + "/source", work() + "/target"));
    EXPECT_FALSE(CLASS_UTILS::CopyDir(work() + "/source", work() + "/target"));
  }
  EXPECT_EQ(ReadFile(work() + "/target/big.bin"), "old");
  // Only big.bin remains, so no half-written temporary file was left beside it.
  EXPECT_EQ(QDir(work() + "/target").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"big.bin"});
  EXPECT_TRUE(CLASS_UTILS::CopyDir(work() + "/source", work() + "/target"));
  EXPECT_EQ(ReadFile(work() + "/target/big.bin").size(), 256 * 1024);
}

TEST_F(FolderUtils, CopyRecursivelyOfAMissingSourceKeepsTheTarget)
{
  ASSERT_TRUE(WriteFile(work() + "/target.txt", "keep me"));
  // A missing source fails without touching the target.
  EXPECT_FALSE(CLASS_UTILS::CopyRecursively(work() + "/missing.txt", work() + "/target.txt"));
  EXPECT_EQ(ReadFile(work() + "/target.txt"), "keep me");
}

TEST_F(FolderUtils, CopyRecursivelyCreatesFoldersOnlyForFiles)
{
  QString const source = work() + "/source";
  ASSERT_TRUE(QDir().mkpath(source + "/empty"));
  ASSERT_TRUE(WriteFile(source + "/file.txt", "file"));
  ASSERT_TRUE(WriteFile(source + "/.hidden/deep.txt", "deep"));
  ASSERT_TRUE(WriteFile(work() + "/target/only-in-target.txt", "stays"));

  // The hidden subtree is copied, and the target's own extra file stays.
  EXPECT_TRUE(CLASS_UTILS::CopyRecursively(source, work() + "/target"));
  EXPECT_EQ(ReadFile(work() + "/target/file.txt"), "file");
  EXPECT_EQ(ReadFile(work() + "/target/.hidden/deep.txt"), "deep");
  EXPECT_EQ(ReadFile(work() + "/target/only-in-target.txt"), "stays");
  // An empty source folder is not recreated: folders are only made to hold copied files.
  EXPECT_FALSE(isPresent(work() + "/target/empty"));

  ASSERT_TRUE(QDir().mkpath(work() + "/empty-source/sub"));
  EXPECT_TRUE(CLASS_UTILS::CopyRecursively(work() + "/empty-source", work() + "/empty-target"));
  // A source that holds only empty folders leaves no target folder at all.
  EXPECT_FALSE(isPresent(work() + "/empty-target"));
}

// An entry that cannot be copied: a non-empty folder stands where a file should go.
TEST_F(FolderUtils, CopyRecursivelyStopsAtTheFirstFailureWhileCopyDirGoesOn)
{
  for (char const* blocked : {"a.txt", "sub/a.txt"}) {
    SCOPED_TRACE(blocked);
    // Slashes become underscores so that each blocked path gets its own base folder.
    QString const base = work() + "/" + QString(blocked).replace('/', '_');
    QString const source = base + "/source";
    ASSERT_TRUE(WriteFile(source + "/" + blocked, "a"));
    ASSERT_TRUE(WriteFile(source + "/z.txt", "z"));
    for (char const* target : {"/recursive/", "/dir/"})
      ASSERT_TRUE(WriteFile(base + target + blocked + "/blocker", "x"));

    EXPECT_FALSE(CLASS_UTILS::CopyRecursively(source, base + "/recursive"));
    // z.txt is not copied: CopyRecursively gives up instead of going on to the remaining files.
    EXPECT_FALSE(isPresent(base + "/recursive/z.txt"));

    // The caller learns which file and why.
    QString failure;
    EXPECT_FALSE(CLASS_UTILS::CopyDir(source, base + "/dir", RegularFile::Links::Follow,
                                      CLASS_UTILS::TargetLinks::Follow, nullptr, &failure));
    // CopyDir still copies z.txt past the blocked file, yet it returns false.
    EXPECT_EQ(ReadFile(base + "/dir/z.txt"), "z");
    // The message names the blocked path and ends with the system's error text after a colon.
    EXPECT_EQ(failure.toStdString(),
              ("cannot put the new file in place of " + base + "/dir/" + blocked + ": Is a directory").toStdString());
  }
}

TEST_F(FolderUtils, CopyDir)
{
  QString const source = work() + "/source";
  ASSERT_TRUE(QDir().mkpath(source + "/empty"));
  ASSERT_TRUE(WriteFile(source + "/.hidden.txt", "hidden"));
  ASSERT_TRUE(WriteFile(source + "/same.txt", "new"));
  ASSERT_TRUE(WriteFile(source + "/sub/deeper/file.txt", "deep"));

  // Unlike CopyRecursively, CopyDir recreates the empty folder.
  EXPECT_TRUE(CLASS_UTILS::CopyDir(source, work() + "/fresh"));
  EXPECT_TRUE(QFileInfo(work() + "/fresh/empty").isDir());
  EXPECT_EQ(ReadFile(work() + "/fresh/.hidden.txt"), "hidden");
  EXPECT_EQ(ReadFile(work() + "/fresh/sub/deeper/file.txt"), "deep");

  ASSERT_TRUE(WriteFile(work() + "/existing/same.txt", "old"));
  ASSERT_TRUE(WriteFile(work() + "/existing/only-in-target.txt", "stays"));
  // Copying into an existing folder merges: files of the same name are overwritten, the others
  // stay.
  EXPECT_TRUE(CLASS_UTILS::CopyDir(source, work() + "/existing"));
  EXPECT_EQ(ReadFile(work() + "/existing/same.txt"), "new");
  EXPECT_EQ(ReadFile(work() + "/existing/only-in-target.txt"), "stays");

  // CopyDir makes no missing parents, and when it fails it leaves nothing behind.
  EXPECT_FALSE(CLASS_UTILS::CopyDir(source, work() + "/no-parent/target"));
  EXPECT_FALSE(isPresent(work() + "/no-parent"));

  EXPECT_FALSE(CLASS_UTILS::CopyDir(work() + "/missing", work() + "/from-missing"));
  EXPECT_FALSE(isPresent(work() + "/from-missing"));

  // Why a copy failed, for the caller to tell; nothing when it did not.
  struct Row {
    char const* label;
    QString from;
    QString to;
    QString failure;
  };
  ASSERT_TRUE(WriteFile(work() + "/plain", "not a folder"));
  // Each row pairs a copy with the exact message expected, empty when the copy succeeds.
  Row const rows[] = {
      {"copied", source, work() + "/again", QString()},
      {"no parent", source, work() + "/no-parent/target",
       "cannot create the folder " + work() + "/no-parent/target: No such file or directory"},
      {"a file at the target", source, work() + "/plain",
       "cannot create the folder " + work() + "/plain: Not a directory"},
      {"missing source", work() + "/missing", work() + "/from-missing",
       "the folder " + work() + "/missing does not exist"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QString failure;
    // The full form is needed to reach the failure text; nullptr gives no list of refused links.
    EXPECT_EQ(CLASS_UTILS::CopyDir(row.from, row.to, RegularFile::Links::Follow, CLASS_UTILS::TargetLinks::Follow,
                                   nullptr, &failure),
              row.failure.isEmpty());
    EXPECT_EQ(failure.toStdString(), row.failure.toStdString());
  }
}

// Still-image thumbnails are links into our own trees and must be copied as images; any
// other link (to the host's root, to folders, to files elsewhere, broken) is left out
// without failing the copy, and a pipe never blocks it. A session's own folder, copied with
// links refused, gives no link's content at all.
TEST_F(FolderUtils, CopiesFollowOnlyLinksToOurOwnFiles)
{
  QString const source = work() + "/source";
  ASSERT_TRUE(WriteFile(source + "/plain.txt", "plain"));
  // A file in the install's own tree and one in the web folder stand for the images a copy must
  // follow links to.
  ASSERT_TRUE(WriteFile(m_install.install() + "/Platforms/still.png", "still"));
  ASSERT_TRUE(WriteFile(m_web.path() + "/thumb.png", "thumb"));
  ASSERT_TRUE(WriteFile(outside() + "/secret.txt", "secret"));
  ASSERT_TRUE(QDir().mkpath(source + "/sub"));
  ASSERT_TRUE(QDir().mkpath(m_install.install() + "/Devices/inside-folder"));

  struct Link {
    char const* name;
    QString target;
    bool copied;
  };
  // Only links to files in the install or web trees, and a relative link inside the source, are
  // expected to arrive as copies; links to folders, even inside the install, to outside files, to
  // the root or to nothing are left out.
  Link const links[] = {
      {"root", "/", false},
      {"outside-folder", outside(), false},
      {"inside-folder", m_install.install() + "/Devices/inside-folder", false},
      {"outside-file", outside() + "/secret.txt", false},
      {"broken", outside() + "/missing.png", false},
      {"sub/partition-file.png", m_install.install() + "/Platforms/still.png", true},
      {"web-file.png", m_web.path() + "/thumb.png", true},
      {"relative.txt", "plain.txt", true},
  };
  for (Link const& link : links)
    ASSERT_TRUE(QFile::link(link.target, source + "/" + link.name)) << link.name;
  // A named pipe: opening it for reading would wait for a writer, so a copy must pass it by.
  ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);

  using Copy = bool (*)(QString const&, QString const&);
  struct Operation {
    char const* label;
    Copy copy;
    bool linksCopied; // links to our own files, as their content
  };
  Operation const operations[] = {
      {"CopyRecursively", [](QString const& from, QString const& to) { return CLASS_UTILS::CopyRecursively(from, to); },
       true},
      {"CopyDir", [](QString const& from, QString const& to) { return CLASS_UTILS::CopyDir(from, to); }, true},
      // A session's own folder: its links lead to no file of the session's.
      {"CopyDir, links refused",
       [](QString const& from, QString const& to) {
         return CLASS_UTILS::CopyDir(from, to, RegularFile::Links::Refuse);
       },
       false},
  };
  for (Operation const& operation : operations) {
    SCOPED_TRACE(operation.label);
    QString const target = work() + "/" + operation.label;
    EXPECT_TRUE(operation.copy(source, target));
    EXPECT_EQ(ReadFile(target + "/plain.txt"), "plain");
    for (Link const& link : links) {
      SCOPED_TRACE(link.name);
      QFileInfo const copied(target + "/" + link.name);
      // A link that is left out leaves neither a file nor a link in the target.
      EXPECT_EQ(copied.exists() || copied.isSymLink(), link.copied && operation.linksCopied);
      if (link.copied && operation.linksCopied) {
        // A followed link arrives as a real file holding the content read through the source link.
        EXPECT_FALSE(copied.isSymLink());
        EXPECT_EQ(ReadFile(copied.filePath()), ReadFile(source + "/" + link.name));
      }
    }
    // No operation copies the pipe.
    EXPECT_FALSE(isPresent(target + "/pipe"));
  }
  // A session's folder that is itself a link is not read at all.
  ASSERT_TRUE(QFile::link(source, work() + "/linked-source"));
  // With links refused, a source folder that is itself a link fails the copy, and nothing is
  // created.
  EXPECT_FALSE(CLASS_UTILS::CopyDir(work() + "/linked-source", work() + "/from-link", RegularFile::Links::Refuse));
  EXPECT_FALSE(isPresent(work() + "/from-link"));
}

// A session's folders can hold links that others laid: with target links refused, a copy
// never writes through a folder of its target side that is a link (to a folder elsewhere,
// to one of the target's own folders, or to nothing), names each one it met, and copies
// the other folders. Each row lays one link in a fresh target.
TEST_F(FolderUtils, CopiesRefusingTargetLinksWriteNothingThroughThem)
{
  QString const source = work() + "/source";
  ASSERT_TRUE(WriteFile(source + "/top.txt", "top"));
  ASSERT_TRUE(WriteFile(source + "/KY_FRAME_LIB/frame.raw", "frame"));
  ASSERT_TRUE(WriteFile(source + "/Sub/inner/deep.txt", "deep"));
  // Each of these files is checked after every row unless it lies below the link.
  QStringList const copiedFiles = {"top.txt", "KY_FRAME_LIB/frame.raw", "Sub/inner/deep.txt"};

  struct Row {
    char const* label;
    char const* at;      // where the link stands, below the target ("" for the target itself)
    char const* leadsTo; // below the outside folder, or "target:" and a folder of the target
  };
  Row const rows[] = {
      {"the target folder itself", "", "elsewhere"},
      {"a folder the copy enters", "KY_FRAME_LIB", "elsewhere"},
      {"a folder two levels down", "Sub/inner", "elsewhere"},
      {"a dangling link", "KY_FRAME_LIB", "missing/folder"},
      {"a link to another folder of the target", "KY_FRAME_LIB", "target:Other"},
  };
  using Copy = bool (*)(QString const&, QString const&, QStringList*);
  struct Operation {
    char const* label;
    Copy copy;
  };
  Operation const operations[] = {
      {"CopyDir",
       [](QString const& from, QString const& to, QStringList* refused) {
         return CLASS_UTILS::CopyDir(from, to, RegularFile::Links::Follow, CLASS_UTILS::TargetLinks::Refuse, refused);
       }},
      {"CopyRecursively",
       [](QString const& from, QString const& to, QStringList* refused) {
         return CLASS_UTILS::CopyRecursively(from, to, CLASS_UTILS::TargetLinks::Refuse, refused);
       }},
  };
  int round = 0;
  for (Operation const& operation : operations) {
    for (Row const& row : rows) {
      SCOPED_TRACE(std::string(operation.label) + ", " + row.label);
      // A fresh base for each operation and row keeps the links laid in one round out of the next.
      QString const base = work() + "/round" + QString::number(round++);
      QString const target = base + "/target";
      QString const outside = base + "/outside";
      ASSERT_TRUE(QDir().mkpath(outside + "/elsewhere"));
      ASSERT_TRUE(QDir().mkpath(target + "/Other"));
      QString const link = QString(row.at).isEmpty() ? target : target + "/" + row.at;
      if (QString(row.at).isEmpty()) {
        // For the target-itself row, the target folder is removed so the link can take its place.
        ASSERT_TRUE(QDir(target).removeRecursively());
      }
      // Makes the link's parent, e.g. target/Sub for the link at Sub/inner.
      ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
      // "target:Other" becomes target/Other; every other value leads below this round's outside
      // folder.
      QString const leadsTo = QString(row.leadsTo).startsWith("target:") ? target + "/" + QString(row.leadsTo).mid(7)
                                                                         : outside + "/" + row.leadsTo;
      ASSERT_TRUE(QFile::link(leadsTo, link));

      QStringList refused;
      // Both operations fail once they meet a refused link.
      EXPECT_FALSE(operation.copy(source, target, &refused));
      // The refused list holds exactly one entry: this link's path.
      EXPECT_EQ(refused.join(", ").toStdString(), link.toStdString());
      EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays as it was";
      EXPECT_TRUE(QDir(outside + "/elsewhere").isEmpty()) << "nothing written where the link leads";
      // The dangling link's folder is never created through it.
      EXPECT_FALSE(isPresent(outside + "/missing"));
      // With the target itself a link, nothing else is there to check.
      if (QString(row.at).isEmpty())
        continue;
      // Other stays empty, even in the row whose link leads to it.
      EXPECT_TRUE(QDir(target + "/Other").isEmpty());
      // The other folders are copied.
      for (QString const& file : copiedFiles) {
        // Files below the link are skipped; every other file is expected to have been copied.
        if (!(target + "/" + file).startsWith(link + "/")) {
          EXPECT_EQ(ReadFile(target + "/" + file), ReadFile(source + "/" + file)) << file.toStdString();
        }
      }
    }
  }

  // Followed, the same link is written through: what the installation's own folders rely on.
  QString const followed = work() + "/followed";
  ASSERT_TRUE(QDir().mkpath(followed + "/target"));
  ASSERT_TRUE(QDir().mkpath(followed + "/elsewhere"));
  ASSERT_TRUE(QFile::link(followed + "/elsewhere", followed + "/target/KY_FRAME_LIB"));
  // CopyDir, called with its two arguments, follows the target link and writes into elsewhere.
  EXPECT_TRUE(CLASS_UTILS::CopyDir(source, followed + "/target"));
  EXPECT_EQ(ReadFile(followed + "/elsewhere/frame.raw"), "frame");
}

TEST(UtilsTime, ConvertToTraceFormatTime)
{
  // Milliseconds are dropped, not rounded: 07:08:09.999 prints as 07:08:09.
  EXPECT_EQ(CLASS_UTILS::ConvertToTraceFormatTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 999), Qt::UTC)),
            "2024-03-05 07:08:09");
  // A local time prints as it was given.
  EXPECT_EQ(CLASS_UTILS::ConvertToTraceFormatTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)),
            "1999-12-31 23:59:59");
  // An invalid date-time gives an empty string.
  EXPECT_EQ(CLASS_UTILS::ConvertToTraceFormatTime(QDateTime()), "");
}
