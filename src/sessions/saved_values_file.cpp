#include "sessions/saved_values_file.h"

#include "model/variables_container.h"
#include "vars/vars_kind_table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace SavedValuesFile
{

namespace
{

// An element on a line of its own: the deepest indentation of the layout, a comma and a
// line end.
constexpr quint64 kItemLine = 32;
// Any JSON number as written, sign and exponent included ("-1.7976931348623157e+308").
constexpr quint64 kNumberText = 24;
// A character of a text written as "\u0000" at worst.
constexpr quint64 kEscapedCharacter = 6;
// The members of one variable around its values: names, flags, index and item objects.
constexpr quint64 kVariableMembers = 16 * 1024;
constexpr quint64 kSafetyFactor = 4;
constexpr quint64 kFloor = 1024 * 1024;

quint64 LongestItemText(CLASS_VARS const& variable)
{
  VarsKind const* const kind = variable.GetKind();
  if (kind != nullptr && kind->isText)
    return 2 + kEscapedCharacter * variable.GetItemSize();
  return kNumberText;
}

bool SameContent(QString const& a, QString const& b)
{
  QFile first(a);
  QFile second(b);
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
    return false;
  constexpr qint64 kBlock = 64 * 1024;
  while (!first.atEnd()) {
    QByteArray const block = first.read(kBlock);
    if (block.isEmpty() || block != second.read(kBlock))
      return false;
  }
  return true;
}

} // namespace

qint64 LargestReadableSize(CLASS_VARIABLES_CONTAINER& variables)
{
  quint64 total = 0;
  for (QSharedPointer<CLASS_VARS> const& variable : *variables.GetVariables()) {
    quint64 const perItem = 2 * (kItemLine + LongestItemText(*variable));
    total += kVariableMembers + kEscapedCharacter * static_cast<quint64>(variable->GetVarName().size()) +
             perItem * variable->GetItemCount();
  }
  quint64 const largest = total * kSafetyFactor + kFloor;
  return static_cast<qint64>(std::min<quint64>(largest, std::numeric_limits<qint64>::max()));
}

QString KeepAside(QString const& path)
{
  QFileInfo const file(path);
  QDir const folder = file.absoluteDir();
  QString const prefix = file.fileName() + QStringLiteral(".not-restored-");
  for (QString const& earlier : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (earlier.startsWith(prefix) && SameContent(path, folder.filePath(earlier)))
      return folder.filePath(earlier);

  QString const stamped = prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  constexpr int kNames = 100;
  for (int n = 1; n <= kNames; ++n) {
    QString const copy = folder.filePath(n == 1 ? stamped : stamped + "-" + QString::number(n));
    // QFile::copy never replaces an existing file; a link is a name taken as well.
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink())
      continue;
    return QFile::copy(path, copy) ? copy : QString();
  }
  return QString();
}

} // namespace SavedValuesFile
