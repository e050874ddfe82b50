#include "scripting/script_file_access.h"

#include "utils/install_paths.h"
#include "utils/safe_names.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace ScriptFileAccess
{

namespace
{

// True when the resolved `path` is `folder` or lies below it, `folder` resolved too. A
// resolved path holds no link before its last component, so its text alone tells where it
// stands: a link kept at the name is judged where it stands, not where it leads.
bool IsBelow(QString const& path, QString const& folder)
{
  if (folder.isEmpty())
    return false;
  return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

bool IsInsideAny(QString const& path, QStringList const& folders)
{
  return std::any_of(folders.begin(), folders.end(), [&](QString const& folder) { return IsBelow(path, folder); });
}

// The folders as the system reaches them (links followed); one that cannot be told (not
// set, a loop of links) is left out.
QStringList Resolved(QStringList const& folders)
{
  QStringList resolved;
  for (QString const& folder : folders) {
    QString const path = folder.isEmpty() ? QString() : SafeNames::ResolvedPath(folder);
    if (!path.isEmpty())
      resolved << path;
  }
  return resolved;
}

// The device places, resolved: every file function and the still import keep to them.
struct Places {
  QString partition = Resolved({InstallPaths::PartitionFolder()}).value(0);
  QString webRoot = Resolved({InstallPaths::WebRoot()}).value(0);
  QString temp = Resolved({QDir::tempPath()}).value(0);

  // A place that cannot be told stays empty, and nothing lies below an empty folder.
  QStringList All() const { return {partition, webRoot, temp}; }
};

// The folders that hold the program itself: the installation and the executable's folder,
// where settings.ini names the shutdown script.
QStringList ProgramFolders()
{
  QStringList folders{InstallPaths::InstallFolder()};
  if (QCoreApplication::instance())
    folders << QCoreApplication::applicationDirPath();
  return Resolved(folders);
}

// The folders the program fills and empties itself: a file a script put there would be
// taken for the program's own (a stored session, an upload being imported, a download, an
// update package, whose program an update runs as root), or swept away with them.
QStringList ManagedFolders()
{
  return Resolved(QStringList{InstallPaths::SessionsFolder(), InstallPaths::UploadWorkFolder(),
                              InstallPaths::UploadsFolder(), InstallPaths::DownloadsFolder(),
                              InstallPaths::UpdaterFolder(), InstallPaths::UpdaterUnpackingFolder()}
                  << InstallPaths::PrivateTempFolders());
}

// Every user may make files, folders and links in the temporary folder: there the scripts
// reach only what the program's own user made. Each existing component below the temporary
// folder down to the resolved `path` (taken as it stands, a link kept at the name included)
// must belong to the program's effective user; the temporary folder itself is not judged.
// The partition folder and the web root may lie in the temporary folder: what lies inside
// them keeps their rule.
bool IsAnotherUsersInTemp(QString const& path, Places const& places)
{
  if (!IsBelow(path, places.temp) || path == places.temp || IsInsideAny(path, {places.partition, places.webRoot}))
    return false;
  uid_t const self = ::geteuid();
  QString reached = places.temp == QLatin1String("/") ? QString() : places.temp;
  for (QString const& part : path.mid(reached.size() + 1).split('/', Qt::SkipEmptyParts)) {
    reached += '/' + part;
    struct stat status;
    if (::lstat(QFile::encodeName(reached).constData(), &status) != 0)
      return false; // nothing exists below a missing component
    if (status.st_uid != self)
      return true;
  }
  return false;
}

QString Refusal(char const* action, QString const& path, char const* reason)
{
  return QStringLiteral("Cannot %1 \"%2\": %3.").arg(QLatin1String(action), path, QLatin1String(reason));
}

char const* const kAnotherUsers = "another user's file in the temporary folder";

// The path resolved both ways, or the refusal of a path that does not resolve.
JudgedPath Resolve(char const* action, QString const& path)
{
  JudgedPath judged;
  judged.refusal = NulRefusal(path);
  if (judged.IsRefused())
    return judged;
  judged.target = SafeNames::ResolvedPath(path, SafeNames::LastLink::Followed);
  judged.name = SafeNames::ResolvedPath(path, SafeNames::LastLink::Kept);
  if (judged.target.isEmpty() || judged.name.isEmpty())
    judged.refusal = Refusal(action, path, "it leads through a loop of links, or \".\" or \"..\" after a missing name");
  return judged;
}

} // namespace

JudgedPath JudgeRead(QString const& path)
{
  JudgedPath judged = Resolve("read", path);
  if (judged.IsRefused())
    return judged;
  Places const places;
  if (!IsInsideAny(judged.target, places.All()))
    judged.refusal = Refusal("read", path, "outside the device folders");
  else if (IsAnotherUsersInTemp(judged.target, places))
    judged.refusal = Refusal("read", path, kAnotherUsers);
  return judged;
}

JudgedPath JudgeWrite(QString const& path)
{
  JudgedPath judged = Resolve("write", path);
  if (judged.IsRefused())
    return judged;
  // A link at the name is judged both where it stands (a write replaces it, a deletion
  // removes it) and where it leads.
  QStringList const written{judged.name, judged.target};
  auto touches = [&](QStringList const& folders) {
    return std::any_of(written.begin(), written.end(), [&](QString const& file) { return IsInsideAny(file, folders); });
  };
  Places const places;
  QStringList const all = places.All();
  if (!IsInsideAny(judged.name, all) || !IsInsideAny(judged.target, all))
    judged.refusal = Refusal("write", path, "outside the device folders");
  else if (touches(ProgramFolders()))
    judged.refusal = Refusal("write", path, "inside the installation folder");
  else if (touches(Resolved({InstallPaths::UpdaterWorkFolder()})))
    judged.refusal = Refusal("write", path, "inside the updater's work folder");
  else if (touches(ManagedFolders()))
    judged.refusal = Refusal("write", path, "inside a folder the program manages");
  else if (touches(Resolved({InstallPaths::WorkingFoldersLockFile()})))
    judged.refusal = Refusal("write", path, "it is the program's lock file");
  else if (IsAnotherUsersInTemp(judged.name, places) || IsAnotherUsersInTemp(judged.target, places))
    judged.refusal = Refusal("write", path, kAnotherUsers);
  return judged;
}

QString NulRefusal(QString const& path)
{
  if (!path.contains(QChar(0)))
    return QString();
  QString shown = path;
  shown.replace(QChar(0), QStringLiteral("\\0"));
  return QStringLiteral("Cannot use \"%1\": the path holds a NUL character.").arg(shown);
}

bool IsRegularFile(QString const& path)
{
  return !path.isEmpty() && QFileInfo(path).isFile();
}

bool CopyOver(QString const& source, QString const& destination)
{
  return IsRegularFile(source) && CLASS_UTILS::ReplaceFileWithCopy(source, destination);
}

bool IsWithinImageBound(QSize const& size)
{
  return size.width() <= kMaxImageSide && size.height() <= kMaxImageSide &&
         qint64(size.width()) * size.height() <= kMaxImagePixels;
}

QString ImageTooLarge(QString const& name, QSize const& size)
{
  return QStringLiteral("Image \"%1\" is too large: %2 x %3 pixels (at most %4 a side and %4 x %5 in all).")
      .arg(name)
      .arg(size.width())
      .arg(size.height())
      .arg(kMaxImageSide)
      .arg(kMaxImagePixels / kMaxImageSide);
}

QImage ReadBoundedImage(QImageReader& reader, QString const& name, QString& refusal)
{
  QSize const size = reader.size();
  if (!size.isValid())
    return QImage();
  if (!IsWithinImageBound(size)) {
    refusal = ImageTooLarge(name, size);
    return QImage();
  }
  return reader.read();
}

} // namespace ScriptFileAccess
