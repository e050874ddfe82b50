#include "utils/safe_names.h"

#include <QDir>
#include <QFileInfo>

namespace SafeNames
{

bool IsSafeBareName(QString const& name)
{
  if (name.isEmpty() || name == "." || name == ".." || name.startsWith('-'))
    return false;
  for (QChar const c : name) {
    if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  }
  return true;
}

namespace
{
// The canonical form when the path exists, otherwise the canonical form of its nearest
// existing ancestor with the remaining components appended.
QString resolved(QString const& path)
{
  QString const clean = QDir::cleanPath(QDir(path).absolutePath());
  QString existing = clean;
  QString rest;
  while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
    int const slash = existing.lastIndexOf('/');
    if (slash < 0)
      return clean;
    rest = existing.mid(slash) + rest;
    existing = existing.left(slash);
  }
  QString const canonical = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
  return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}
} // namespace

bool IsPathInside(QString const& path, QString const& folder)
{
  if (path.isEmpty() || folder.isEmpty())
    return false;
  QString const target = resolved(path);
  QString const base = resolved(folder);
  return target == base || target.startsWith(base.endsWith('/') ? base : base + '/');
}

} // namespace SafeNames
