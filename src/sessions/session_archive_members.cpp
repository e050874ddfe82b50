#include "sessions/session_archive_members.h"

#include "sessions/session_archive_format.h"
#include "sessions/session_inputs_manager.h"
#include "sessions/session_json.h"
#include "traces/trace_format.h"
#include "utils/archive_members.h"
#include "utils/archive_tree.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <sys/stat.h>

namespace SessionArchiveMembers
{

namespace
{

// The modes of what this program creates: 0666 for files and 0777 for folders, less the
// umask (read from the process status, which leaves the umask itself untouched).
mode_t Umask()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        uint const mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok)
          return mask & 0777;
      }
    }
  }
  return 022;
}

} // namespace

bool CheckMember(TarListing::Member const& member, QString& problem)
{
  QString const name = QString::fromUtf8(member.name);
  if (member.type != '-' && member.type != 'd') {
    problem = "the member " + name + " is not a plain file or folder";
    return false;
  }
  // tar keeps a backslash as a byte of the name (non-ASCII names are listed through it).
  if (!ArchiveMembers::IsSafePath(member.name, ArchiveMembers::Backslash::IsAByte)) {
    problem = "the member path " + name + " is absolute, climbs up or holds control characters";
    return false;
  }
  if (member.name != "Sessions/" && !member.name.startsWith("Sessions/")) {
    problem = "the member " + name + " lies outside Sessions/";
    return false;
  }
  return true;
}

qint64 ReadBound(QByteArray const& name)
{
  QList<QByteArray> const parts = name.split('/');
  if (parts.size() == 2 && parts.at(1).compare(SessionArchiveFormat::kDescriptionFileName, Qt::CaseInsensitive) == 0)
    return FileBounds::kIniFile;
  if (parts.size() == 3 && parts.at(2) == SessionJson::kInformationFileName.toUtf8())
    return FileBounds::kSessionOwnFile;
  if (parts.size() == 3 && parts.at(2) == CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::kDescriptorFileName)
    return FileBounds::kSessionInputsDescriptor;
  if (parts.size() == 4 && parts.at(2) == "Triggers" && parts.at(3) == "Triggers.json")
    return FileBounds::kTriggersFile;
  if (parts.size() == 4 && parts.at(2) == "Variables" && parts.at(3).endsWith(".json"))
    return FileBounds::kDescriptionFile;
  return -1;
}

bool CheckReadMemberSize(TarListing::Member const& member, QString& problem)
{
  if (member.type != '-')
    return true;
  qint64 const bound = ReadBound(member.name);
  if (bound < 0 || member.size <= bound)
    return true;
  problem = QStringLiteral("the file \"%1\" holds %2 bytes, more than the %3 that are read of it")
                .arg(TraceFormat::EscapeControlCharacters(QString::fromUtf8(member.name)))
                .arg(member.size)
                .arg(bound);
  return false;
}

bool CheckExtractedTree(QString const& folder, QString& problem)
{
  // A link is never a plain file here, whatever it points at.
  QString const refused = ArchiveTree::Sweep(folder, {ArchiveTree::Unsafe::Refused, ArchiveTree::Links::Unsafe});
  if (refused.isEmpty())
    return true;
  problem = "the unpacked entry " + refused + " is not a plain file or folder";
  return false;
}

bool GiveOwnModes(QString const& folder)
{
  mode_t const mask = Umask();
  QByteArray const folderPath = QFile::encodeName(folder);
  // A folder is opened up before its content is listed, so a mode-000 folder is walked too.
  if (::chmod(folderPath.constData(), 0777 & ~mask) != 0)
    return false;
  bool allGiven = true;
  for (QFileInfo const& entry :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.isSymLink())
      continue; // refused elsewhere; never followed
    if (entry.isDir())
      allGiven = GiveOwnModes(entry.filePath()) && allGiven;
    else
      allGiven = ::chmod(QFile::encodeName(entry.filePath()).constData(), 0666 & ~mask) == 0 && allGiven;
  }
  return allGiven;
}

} // namespace SessionArchiveMembers
