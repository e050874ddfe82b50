#include "sessions/saved_values_file.h"

#include "model/variables_container.h"
#include "vars/vars_kind_table.h"

#include "utils/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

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

// A second name for the file, never over another one: with the file system's own flag, or,
// where that flag is not known, a link of the new name (which fails on a name in use) then
// the removal of the old one. 0, or the reason it was not moved.
int RenameWithoutReplacing(QByteArray const& from, QByteArray const& to)
{
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  if (::link(from.constData(), to.constData()) != 0)
    return errno;
  if (::unlink(from.constData()) != 0) {
    int const error = errno;
    ::unlink(to.constData());
    return error;
  }
  return 0;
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
  // Only a regular file of the folder's own is moved: a link or a FIFO there is nothing
  // of the session's to keep.
  QByteArray const name = QFile::encodeName(path);
  struct stat status {
  };
  if (::lstat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return QString();

  QFileInfo const file(path);
  QString const stamped = file.absolutePath() + "/" + file.fileName() + QStringLiteral(".not-restored-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  constexpr int kNames = 100;
  for (int n = 1; n <= kNames; ++n) {
    QString const kept = n == 1 ? stamped : stamped + "-" + QString::number(n);
    int const moved = RenameWithoutReplacing(name, QFile::encodeName(kept));
    if (moved == EEXIST)
      continue;
    if (moved != 0)
      return QString();
    // A start needs the session's file once its Conf folder exists: the form the program
    // writes when no value differs from its default stands in its place, and the next stop
    // writes over it as ever.
    if (AtomicFile::Write(path, NoValueDocument()))
      return kept;
    RenameWithoutReplacing(QFile::encodeName(kept), name);
    return QString();
  }
  return QString();
}

QByteArray NoValueDocument()
{
  return QJsonDocument(QJsonObject{{QString(), QJsonArray()}}).toJson(QJsonDocument::Indented);
}

} // namespace SavedValuesFile
