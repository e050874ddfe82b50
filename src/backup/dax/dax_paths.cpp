/*
 * Builds the folder paths of DAX export and import: staging folders under the private temp
 * folders, and fixed places under the web root.
 */
#include "backup/dax/dax_paths.h"

#include "utils/install_paths.h"
#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DaxPaths
{

namespace
{
// An empty root gives an empty path, never a relative one. Otherwise the result ends with a slash,
// e.g. root /tmp/x and DATA give /tmp/x/DATA/.
QString Stage(QString const& top, QString const& name)
{
  QString const root = InstallPaths::PrivateTempFolder(top);
  return root.isEmpty() ? QString() : root + "/" + name + "/";
}
} // namespace

QString ExportData()
{
  return Stage(InstallPaths::kDaxExportTempFolder, QStringLiteral("DATA"));
}
QString ExportFlip()
{
  return Stage(InstallPaths::kDaxExportTempFolder, QStringLiteral("FLIP"));
}
QString ExportFlop()
{
  return Stage(InstallPaths::kDaxExportTempFolder, QStringLiteral("FLOP"));
}
QString ImportExtract()
{
  return Stage(InstallPaths::kDaxImportTempFolder, QStringLiteral("EXTRACT"));
}
QString ImportDecrypt()
{
  return Stage(InstallPaths::kDaxImportTempFolder, QStringLiteral("DECRYPT"));
}
QString ImportData()
{
  return Stage(InstallPaths::kDaxImportTempFolder, QStringLiteral("DATA"));
}

QString WebRoot()
{
  QString root = InstallPaths::WebRoot();
  // Strips trailing slashes but keeps a lone "/", so "/var/www//" becomes "/var/www" and the joins
  // below never double a slash.
  while (root.size() > 1 && root.endsWith('/'))
    root.chop(1);
  return root;
}

QString InsideWebRoot(QString const& relativePath)
{
  // A NUL character refuses the path at once.
  if (relativePath.contains(QChar(0)))
    return QString();
  // cleanPath folds ".." before the inside test, e.g. "a/../b" becomes root/b. A result outside
  // the web root gives empty.
  QString const path = QDir::cleanPath(WebRoot() + "/" + relativePath);
  return SafeNames::IsPathInside(path, WebRoot()) ? path : QString();
}

void DeleteUpload(QString const& archive)
{
  // Removes the archive only when it lies inside the uploads folder and is a file. Anything else
  // is left in place without a report.
  if (SafeNames::IsPathInside(archive, Uploads()) && QFileInfo(archive).isFile())
    QFile::remove(archive);
}

QString FrameLibrary()
{
  return WebRoot() + QStringLiteral("/KY_FRAME_LIB/FrameLibrary");
}
QString IconFrameLibrary()
{
  return WebRoot() + QStringLiteral("/KY_FRAME_LIB/IconFrameLibrary");
}
QString NoFrameImage()
{
  return WebRoot() + QStringLiteral("/KY_FRAME_LIB/NO_FRAME.png");
}
QString Thumbnail(unsigned int slot)
{
  // Slot 3 gives root/FRAMELIB_THUMBNAIL/STILL_LIBRARY_3.png.
  return WebRoot() + QStringLiteral("/FRAMELIB_THUMBNAIL/STILL_LIBRARY_") + QString::number(slot) +
         QStringLiteral(".png");
}
QString PlumoxSettings()
{
  return WebRoot() + QStringLiteral("/assets/Misc");
}
QString Uploads()
{
  return WebRoot() + QStringLiteral("/uploads");
}
QString LiveSnapshot()
{
  // Unlike the other web-root paths, this one ends with a slash.
  return WebRoot() + QStringLiteral("/LIVE_SNAPSHOT/");
}

} // namespace DaxPaths
