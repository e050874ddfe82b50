#include "scripting/script_file_access.h"

#include "utils/install_paths.h"
#include "utils/safe_names.h"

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

// The most links followed from one path, as the kernel's own bound on a chain of links.
constexpr int kMaxLinkHops = 40;

bool IsInsideAny(QString const& path, QStringList const& folders)
{
  for (QString const& folder : folders) {
    if (SafeNames::IsPathInside(path, folder))
      return true;
  }
  return false;
}

// The path and, when it is a link, the targets of its chain of links in order; empty for a
// chain longer than the bound. Each one is tested: a dangling link resolves to its own folder,
// and saving through it would create its target.
QStringList LinkChain(QString const& path)
{
  QStringList chain{path};
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    QFileInfo const info(chain.last());
    if (!info.isSymLink())
      return chain;
    chain << info.symLinkTarget();
  }
  return {};
}

bool IsChainInside(QStringList const& chain, QStringList const& folders)
{
  return !chain.isEmpty() &&
         std::all_of(chain.begin(), chain.end(), [&](QString const& path) { return IsInsideAny(path, folders); });
}

bool TouchesAny(QStringList const& chain, QStringList const& folders)
{
  return std::any_of(chain.begin(), chain.end(), [&](QString const& path) { return IsInsideAny(path, folders); });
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

} // namespace

QString ReadRefusal(QString const& path)
{
  if (!path.isEmpty() && IsChainInside(LinkChain(path), Places()))
    return QString();
  return QStringLiteral("Cannot read \"%1\": outside the device folders.").arg(path);
}

QString WriteRefusal(QString const& path)
{
  QStringList const chain = LinkChain(path);
  if (path.isEmpty() || !IsChainInside(chain, Places()))
    return QStringLiteral("Cannot write \"%1\": outside the device folders.").arg(path);
  if (TouchesAny(chain, ProgramFolders()))
    return QStringLiteral("Cannot write \"%1\": inside the installation folder.").arg(path);
  return QString();
}

bool IsRegularFile(QString const& path)
{
  return !path.isEmpty() && QFileInfo(path).isFile();
}

bool CopyOver(QString const& source, QString const& destination)
{
  QFile input(source);
  if (!IsRegularFile(source) || !input.open(QIODevice::ReadOnly))
    return false;
  input.close();
  QFileInfo const target(destination);
  if (target.exists() || target.isSymLink())
    QFile::remove(destination);
  return QFile::copy(source, destination);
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
