#include "utils/install_paths.h"
#include "utils/regular_file.h"
#include "utils/safe_names.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QDir::SortFlags const kListingOrder = QDir::Name | QDir::IgnoreCase;

// A link met inside a copied tree is copied (as the content of its target) only when it
// leads to a regular file of our own trees: still-image thumbnails are such links. Links to
// folders are never followed, so a link to "/" cannot copy the host.
bool isLinkWorthCopying(QFileInfo const& link)
{
  if (!link.isFile())
    return false;
  QString const target = link.canonicalFilePath();
  if (target.isEmpty())
    return false;
  return SafeNames::IsPathInside(target, InstallPaths::PartitionFolder()) ||
         SafeNames::IsPathInside(target, InstallPaths::WebRoot());
}

// Keeps the first failure of a copy that goes on after failures.
void noteFailure(QString* failure, QString const& text)
{
  if (failure != nullptr && failure->isEmpty())
    *failure = text;
}

// The system's text for the current errno, taken before anything else can change it.
QString systemError()
{
  return qt_error_string(errno);
}

// Replaces the target by a copy of an existing source file in one step: the copy is made
// beside it under a hidden temporary name and renamed over it, so a full disk or a kill
// during the copy leaves the old target whole. A link at the target is replaced itself,
// never written through. On failure `failure` (when given and still empty) names the file
// and the reason.
bool replaceWithCopy(QString const& source, QString const& target, QString* failure = nullptr)
{
  QFileInfo const info(source);
  QFile input;
  // Whether a link may lead here was the caller's to judge; what is opened is a regular
  // file, never a FIFO that would hold the copy for ever.
  RegularFile::Outcome const opened = RegularFile::Open(source, RegularFile::Links::Follow, input);
  if (!opened.ok()) {
    noteFailure(failure, "cannot read " + source + ": " + opened.reason);
    return false;
  }
  QTemporaryFile copy(QFileInfo(target).path() + "/.copy-XXXXXX");
  if (!copy.open()) {
    noteFailure(failure, "cannot create a new file beside " + target + ": " + copy.errorString());
    return false;
  }
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (;;) {
    qint64 const read = input.read(chunk.data(), chunk.size());
    if (read < 0) {
      noteFailure(failure, "cannot read " + source + ": " + input.errorString());
      return false;
    }
    if (read == 0)
      break;
    // Straight to the descriptor: Qt reports a write cut short (a full disk) without the
    // system's reason.
    for (qint64 written = 0; written < read;) {
      ssize_t const done = ::write(copy.handle(), chunk.constData() + written, static_cast<size_t>(read - written));
      if (done < 0 && errno == EINTR)
        continue;
      if (done <= 0) {
        noteFailure(failure, "cannot write " + target + ": " +
                                 (done < 0 ? systemError() : QStringLiteral("nothing was written")));
        return false;
      }
      written += done;
    }
  }
  if (!copy.setPermissions(info.permissions())) {
    noteFailure(failure, "cannot set the permissions of " + target + ": " + copy.errorString());
    return false;
  }
  if (::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
    noteFailure(failure, "cannot put the new file in place of " + target + ": " + systemError());
    return false;
  }
  copy.setAutoRemove(false); // its name is the target's now
  return true;
}

// Creates one level of folder; on failure `failure` names it and the reason. Something
// other than a folder at its name is no folder to copy into.
bool makeFolder(QString const& folder, QString* failure)
{
  QByteArray const name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0777) == 0)
    return true;
  if (errno == EEXIST) {
    if (QFileInfo(folder).isDir())
      return true; // made by someone else meanwhile
    errno = ENOTDIR;
  }
  noteFailure(failure, "cannot create the folder " + folder + ": " + systemError());
  return false;
}

// A folder of the target side that the copy must not write into: a link standing at its
// name (dangling or not), when the caller refuses them. Such a folder is named in the
// caller's list and skipped.
bool isRefusedTargetLink(QString const& folder, CLASS_UTILS::TargetLinks targetLinks, QStringList* refusedLinks,
                         QString* failure = nullptr)
{
  if (targetLinks != CLASS_UTILS::TargetLinks::Refuse || !QFileInfo(folder).isSymLink())
    return false;
  if (refusedLinks != nullptr)
    refusedLinks->append(folder);
  noteFailure(failure, "the folder " + folder + " is a link");
  return true;
}

// What a copy of a tree keeps from one entry to the next.
struct TreeCopy {
  CLASS_UTILS::TargetLinks targetLinks;
  QStringList* refusedLinks;
  bool refusedAny = false; // a target folder was a link: the copy went on, but is not whole
};

// Copy of one entry met inside a tree (not the paths the caller gave).
bool copyTreeEntry(QString const& source, QString const& target, TreeCopy& copy)
{
  QFileInfo const info(source);
  if (info.isSymLink()) {
    if (!isLinkWorthCopying(info))
      return true; // skipped on purpose
  } else if (info.isDir()) {
    if (isRefusedTargetLink(target, copy.targetLinks, copy.refusedLinks)) {
      copy.refusedAny = true;
      return true; // the other folders go on
    }
    QStringList const names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, kListingOrder);
    for (QString const& name : names) {
      if (!copyTreeEntry(source + "/" + name, target + "/" + name, copy))
        return false;
    }
    return true;
  } else if (!info.isFile()) {
    // Pipes, sockets and devices: reading a pipe could block for ever, and their content
    // is not data of ours.
    return info.exists();
  }
  QDir().mkpath(QFileInfo(target).path());
  return replaceWithCopy(source, target);
}

} // namespace

bool CLASS_UTILS::ReplaceFileWithCopy(QString const& source, QString const& target)
{
  return replaceWithCopy(source, target);
}

bool CLASS_UTILS::CheckIfDirExists(QString const& path)
{
  return QDir(path).exists();
}

bool CLASS_UTILS::CheckIfDirExistsOtherwiseCreateIt(QString const& path, bool const& clearFirst)
{
  bool result = true;
  if (clearFirst && CheckIfDirExists(path))
    result = RemoveDir(path);
  if (result && !CheckIfDirExists(path))
    result = QDir().mkpath(path);
  return result;
}

bool CLASS_UTILS::RemoveDir(QString const& path)
{
  QFileInfo const info(path);
  // removeRecursively on a link to a folder would empty the link's target.
  if (info.isSymLink())
    return info.isDir() ? QFile::remove(path) : true;
  QDir dir(path);
  if (!dir.exists())
    return true;
  return dir.removeRecursively();
}

void CLASS_UTILS::EmptyDir(QString const& path)
{
  QDir const dir(path);
  for (QFileInfo const& entry :
       dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
    // removeRecursively removes the links it meets inside, never their targets.
    if (entry.isDir() && !entry.isSymLink())
      QDir(entry.filePath()).removeRecursively();
    else
      QFile::remove(entry.filePath());
  }
}

QStringList CLASS_UTILS::FindAllSubdirectories(QString const& path)
{
  QDir const dir(path);
  if (!dir.exists())
    return QStringList();
  return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, kListingOrder);
}

bool CLASS_UTILS::DeleteAllSubDirectories(QString const& path)
{
  QDir const dir(path);
  if (!dir.exists())
    return false;
  QStringList const names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kListingOrder);
  for (QString const& name : names) {
    if (!RemoveDir(path + "/" + name))
      return false;
  }
  return true;
}

bool CLASS_UTILS::CopyRecursively(QString const& sourcePath, QString const& targetPath, TargetLinks targetLinks,
                                  QStringList* refusedLinks)
{
  QFileInfo const info(sourcePath);
  if (!info.exists())
    return false; // and the target stays as it is
  if (info.isDir()) {
    if (isRefusedTargetLink(targetPath, targetLinks, refusedLinks))
      return false;
    TreeCopy copy{targetLinks, refusedLinks};
    QStringList const names =
        QDir(sourcePath)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, kListingOrder);
    for (QString const& name : names) {
      if (!copyTreeEntry(sourcePath + "/" + name, targetPath + "/" + name, copy))
        return false;
    }
    return !copy.refusedAny;
  }
  if (!info.isFile())
    return true; // a pipe, socket or device given directly: nothing of ours to copy
  QDir().mkpath(QFileInfo(targetPath).path());
  return replaceWithCopy(sourcePath, targetPath);
}

bool CLASS_UTILS::CopyDir(QString const& sourceFolder, QString const& targetFolder, RegularFile::Links links,
                          TargetLinks targetLinks, QStringList* refusedLinks, QString* failure)
{
  if (links == RegularFile::Links::Refuse && QFileInfo(sourceFolder).isSymLink()) {
    noteFailure(failure, "the folder " + sourceFolder + " is a link");
    return false;
  }
  QDir const source(sourceFolder);
  if (!source.exists()) {
    noteFailure(failure, "the folder " + sourceFolder + " does not exist");
    return false;
  }
  if (isRefusedTargetLink(targetFolder, targetLinks, refusedLinks, failure))
    return false;
  if (!QDir(targetFolder).exists() && !makeFolder(targetFolder, failure))
    return false;

  bool allCopied = true;
  QStringList const folders = source.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kListingOrder);
  for (QString const& name : folders) {
    QString const from = sourceFolder + "/" + name;
    if (QFileInfo(from).isSymLink())
      continue; // never followed
    QString const to = targetFolder + "/" + name;
    if (isRefusedTargetLink(to, targetLinks, refusedLinks, failure)) {
      allCopied = false;
      continue;
    }
    QDir().mkpath(to);
    allCopied = CopyDir(from, to, links, targetLinks, refusedLinks, failure) && allCopied;
  }

  // Without QDir::System, broken links and special files are not listed.
  QStringList const files = source.entryList(QDir::Files | QDir::Hidden, kListingOrder);
  for (QString const& name : files) {
    QString const from = sourceFolder + "/" + name;
    QFileInfo const info(from);
    if (info.isSymLink() && (links == RegularFile::Links::Refuse || !isLinkWorthCopying(info)))
      continue;
    allCopied = replaceWithCopy(from, targetFolder + "/" + name, failure) && allCopied;
  }
  return allCopied;
}

bool CLASS_UTILS::CopyDirWithoutReplacing(QString const& sourceFolder, QString const& targetFolder)
{
  QDir().mkpath(targetFolder);
  bool allCopied = true;
  // Without QDir::Hidden and QDir::System: no hidden entries, broken links or special files.
  QFileInfoList const entries =
      QDir(sourceFolder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, kListingOrder);
  for (QFileInfo const& entry : entries) {
    if (entry.isSymLink() && (entry.isDir() || !isLinkWorthCopying(entry)))
      continue; // never followed, or not a file of ours
    QString const to = targetFolder + "/" + entry.fileName();
    if (entry.isDir())
      allCopied = CopyDirWithoutReplacing(entry.filePath(), to) && allCopied;
    else
      allCopied = QFile::copy(entry.filePath(), to) && allCopied; // fails on an existing file
  }
  return allCopied;
}

QString CLASS_UTILS::ConvertToTraceFormatTime(QDateTime dateTime)
{
  return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool CLASS_UTILS::ReplaceSymbolicLink(QString const& target, QString const& link)
{
  QFileInfo const linkInfo(link);
  QByteArray const temporary =
      QFile::encodeName(linkInfo.absolutePath() + QStringLiteral("/.") + linkInfo.fileName() + QStringLiteral(".new"));
  ::unlink(temporary.constData());
  if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0)
    return false;
  if (::rename(temporary.constData(), QFile::encodeName(link).constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  return true;
}
