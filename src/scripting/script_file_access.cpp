#include "scripting/script_file_access.h"

#include "utils/install_paths.h"
#include "utils/safe_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ScriptFileAccess
{

namespace
{

bool IsInsideDeviceFolders(QString const& path)
{
  return SafeNames::IsPathInside(path, InstallPaths::PartitionFolder()) ||
         SafeNames::IsPathInside(path, InstallPaths::WebRoot());
}

} // namespace

bool IsImportableSource(QString const& path)
{
  QFileInfo const info(path);
  return !path.isEmpty() && !info.isSymLink() && info.isFile() && IsInsideDeviceFolders(path);
}

bool IsWritableDestination(QString const& path)
{
  return !path.isEmpty() && (IsInsideDeviceFolders(path) || SafeNames::IsPathInside(path, QDir::tempPath()));
}

bool CopyOver(QString const& source, QString const& destination)
{
  QFile input(source);
  if (!QFileInfo(source).isFile() || !input.open(QIODevice::ReadOnly))
    return false;
  input.close();
  QFileInfo const target(destination);
  if (target.exists() || target.isSymLink())
    QFile::remove(destination);
  return QFile::copy(source, destination);
}

} // namespace ScriptFileAccess
