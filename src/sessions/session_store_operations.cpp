// Copying, deleting and saving sessions, and the web folders a session keeps.
#include "sessions/sessions_manager.h"

#include "sessions/session_folders.h"
#include "traces/traces.h"
#include "utils/utils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

struct WebFolder {
  char const* belowPartition;
  char const* inSession;
};
// Tarnivox platforms keep their stills and EDIDs; every other platform its frame library.
WebFolder const kTarnivoxFolders[] = {{"/html/assets/Stills", "/Stills"}, {"/html/assets/Edids", "/Edids"}};
WebFolder const kOtherFolders[] = {{"/html/KY_FRAME_LIB", "/KY_FRAME_LIB"},
                                   {"/html/FRAMELIB_THUMBNAIL", "/FRAMELIB_THUMBNAIL"}};

} // namespace

bool CLASS_SIMULATOR_SESSIONS_MANAGER::DuplicateSession(QString const& sourceName, QString const& newName)
{
  QString source;
  QString target;
  if (!StoredSessionFolderOf(sourceName, source) || !SessionFolderOf(newName, target))
    return false;
  // A copy onto itself or onto another session would mix two sessions' files, and a
  // rename that follows would then delete them.
  if (newName == sourceName) {
    KY_TRACE_ERROR("Cannot copy the session \"" + sourceName + "\" onto itself");
    return false;
  }
  if (SessionFolders::RefusedAsLink(target))
    return false;
  if (QFileInfo::exists(target)) {
    KY_TRACE_ERROR("A session named \"" + newName + "\" exists already");
    return false;
  }
  // A session's files are its own: a link in it is never copied as another file's content,
  // and none laid in the copy's way is written through.
  QStringList refusedLinks;
  bool const copied =
      CLASS_UTILS::CopyDir(source, target, RegularFile::Links::Refuse, CLASS_UTILS::TargetLinks::Refuse, &refusedLinks);
  SessionFolders::TraceRefusedLinks(refusedLinks);
  if (!copied) {
    // The target did not exist before: do not leave half a session behind.
    if (QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
      CLASS_UTILS::RemoveDir(target);
    return false;
  }
  ChangeSessionNameIntoInformationsFile(target, newName);
  return true;
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::DeleteSession(QString const& name)
{
  QString folder;
  if (!SessionFolderOf(name, folder))
    return false;
  // Whatever it leads to (a folder, a file, nothing), the link alone goes.
  if (QFileInfo(folder).isSymLink())
    return QFile::remove(folder);
  return CLASS_UTILS::RemoveDir(folder);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportSession(ExportAction action, QString* valuesNotSaved,
                                                     QString* foldersNotSaved)
{
  UpdateLastModifiedDataIntoInformationsFile(false);
  switch (action) {
  case EXPORT_VARIABLES:
    ExportExternalVariables(valuesNotSaved);
    break;
  case EXPORT_PLUMOX_FOLDERS:
    ExportPlumoxFolders(foldersNotSaved);
    break;
  case EXPORT_ALL:
    ExportExternalVariables(valuesNotSaved);
    ExportPlumoxFolders(foldersNotSaved);
    break;
  }
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportExternalVariables(QString* valuesNotSaved)
{
  if (!m_exportValues)
    return;
  QString folder;
  QString error;
  if (!CurrentSessionFolder(folder, &error)) {
    // A folder that is a link loses this run's values: the user is told, as for any save
    // that failed.
    if (error.isEmpty())
      return;
  } else if (m_exportValues(folder + "/Conf/Conf.json", error)) {
    return;
  }
  KY_TRACE_ERROR("Export data failed");
  QString const why = error.isEmpty() ? "cannot write " + folder + "/Conf/Conf.json" : error;
  KY_TRACE_ERROR("The values of session \"" + m_launched.name + "\" were not saved: " + why);
  if (valuesNotSaved != nullptr)
    *valuesNotSaved = why;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ImportPlumoxFolders()
{
  CopyPlumoxFolders(false);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportPlumoxFolders(QString* foldersNotSaved)
{
  CopyPlumoxFolders(true, foldersNotSaved);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::CopyPlumoxFolders(bool intoSession, QString* notCopied)
{
  bool const tarnivox = m_launched.platformId.contains("Tarnivox", Qt::CaseInsensitive);
  QString session;
  QString linked;
  if (!CurrentSessionFolder(session, &linked)) {
    // A session folder that is a link takes no save: the web folders there are lost too.
    if (intoSession && !linked.isEmpty() && notCopied != nullptr) {
      for (WebFolder const& folder : tarnivox ? kTarnivoxFolders : kOtherFolders)
        if (QFileInfo(m_partitionPath + folder.belowPartition).isDir()) {
          *notCopied = linked;
          break;
        }
    }
    return;
  }
  std::vector<std::pair<QString, QString>> copies; // source, target
  for (WebFolder const& folder : tarnivox ? kTarnivoxFolders : kOtherFolders) {
    QString const partitionSide = m_partitionPath + folder.belowPartition;
    QString const sessionSide = session + folder.inSession;
    if (intoSession)
      copies.emplace_back(partitionSide, sessionSide);
    else
      copies.emplace_back(sessionSide, partitionSide);
  }
  std::sort(copies.begin(), copies.end());
  // A folder that is missing is skipped; the target keeps files the source lacks. The
  // session's copies hold content only: no link of theirs is followed back out, and none
  // laid in the session's folders is written through. The partition's web folders may be
  // linked into place by the installation.
  RegularFile::Links const links = intoSession ? RegularFile::Links::Follow : RegularFile::Links::Refuse;
  CLASS_UTILS::TargetLinks const targetLinks =
      intoSession ? CLASS_UTILS::TargetLinks::Refuse : CLASS_UTILS::TargetLinks::Follow;
  QStringList refusedLinks;
  QStringList failures;
  for (auto const& copy : copies) {
    if (!QFileInfo(copy.first).isDir())
      continue;
    QString failure;
    if (CLASS_UTILS::CopyDir(copy.first, copy.second, links, targetLinks, &refusedLinks, &failure) || !intoSession)
      continue;
    // A save that fails is told: the session would otherwise come back without these files.
    if (failure.isEmpty())
      failure = "cannot copy " + copy.first + " into " + copy.second;
    KY_TRACE_ERROR("The web folder " + copy.first + " was not saved into " + copy.second + ": " + failure);
    failures << failure;
  }
  SessionFolders::TraceRefusedLinks(refusedLinks);
  if (notCopied != nullptr)
    *notCopied = failures.join("; ");
}
