#include "sessions/session_archive_members.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace SessionArchiveMembers
{

namespace
{

QList<QByteArray> Lines(QByteArray const& output)
{
  QList<QByteArray> lines = output.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// tar escapes a backslash and every control character with a backslash, so a name that
// holds one could not be checked as tar will write it.
bool IsSafeMemberPath(QByteArray const& name)
{
  if (name.isEmpty() || name.startsWith('/') || name.contains('\\'))
    return false;
  for (QByteArray const& component : name.split('/'))
    if (component == "..")
      return false;
  return true;
}

} // namespace

bool CheckListing(QByteArray const& names, QByteArray const& verbose, QString& problem)
{
  QList<QByteArray> const nameLines = Lines(names);
  QList<QByteArray> const typeLines = Lines(verbose);
  if (nameLines.size() != typeLines.size()) {
    problem = QStringLiteral("the two listings of the archive differ");
    return false;
  }
  for (int i = 0; i < nameLines.size(); ++i) {
    QByteArray const& name = nameLines.at(i);
    char const type = typeLines.at(i).isEmpty() ? '?' : typeLines.at(i).at(0);
    if (type != '-' && type != 'd') {
      problem = "the member " + QString::fromUtf8(name) + " is not a plain file or folder";
      return false;
    }
    if (!IsSafeMemberPath(name)) {
      problem = "the member path " + QString::fromUtf8(name) + " is absolute, climbs up or holds escaped characters";
      return false;
    }
  }
  return true;
}

bool CheckExtractedTree(QString const& folder, QString& problem)
{
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    QFileInfo const entry(entries.next());
    // A link is never a plain file here, whatever it points at.
    if (entry.isSymLink() || !(entry.isFile() || entry.isDir())) {
      problem = "the unpacked entry " + entry.filePath() + " is not a plain file or folder";
      return false;
    }
  }
  return true;
}

} // namespace SessionArchiveMembers
