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

namespace ScriptFileAccess
{

namespace
{

bool IsInsideAny(QString const& path, QStringList const& folders)
{
  return std::any_of(folders.begin(), folders.end(),
                     [&](QString const& folder) { return SafeNames::IsPathInside(path, folder); });
}

// The folders that hold the program itself: the installation and the executable's folder,
// where settings.ini names the shutdown script.
QStringList ProgramFolders()
{
  QStringList folders{InstallPaths::InstallFolder()};
  if (QCoreApplication::instance())
    folders << QCoreApplication::applicationDirPath();
  return folders;
}

// The device places: the one list that every file function and the still import test.
QStringList Places()
{
  return {InstallPaths::PartitionFolder(), InstallPaths::WebRoot(), QDir::tempPath()};
}

QString Refusal(char const* action, QString const& path, char const* reason)
{
  return QStringLiteral("Cannot %1 \"%2\": %3.").arg(QLatin1String(action), path, QLatin1String(reason));
}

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
  if (!judged.IsRefused() && !IsInsideAny(judged.target, Places()))
    judged.refusal = Refusal("read", path, "outside the device folders");
  return judged;
}

JudgedPath JudgeWrite(QString const& path)
{
  JudgedPath judged = Resolve("write", path);
  if (judged.IsRefused())
    return judged;
  auto touches = [&](QStringList const& folders) {
    return IsInsideAny(judged.name, folders) || IsInsideAny(judged.target, folders);
  };
  if (!IsInsideAny(judged.name, Places()) || !IsInsideAny(judged.target, Places()))
    judged.refusal = Refusal("write", path, "outside the device folders");
  else if (touches(ProgramFolders()))
    judged.refusal = Refusal("write", path, "inside the installation folder");
  else if (touches({InstallPaths::UpdaterWorkFolder()}))
    judged.refusal = Refusal("write", path, "inside the updater's work folder");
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
