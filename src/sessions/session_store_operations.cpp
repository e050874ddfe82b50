// Copying, deleting and saving sessions, and the web folders a session keeps.
#include "sessions/sessions_manager.h"

#include "traces/traces.h"
#include "utils/utils.h"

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
  if (!SessionFolderOf(sourceName, source) || !SessionFolderOf(newName, target))
    return false;
  // A copy onto itself or onto another session would mix two sessions' files, and a
  // rename that follows would then delete them.
  if (newName == sourceName) {
    KY_TRACE_ERROR("Cannot copy the session \"" + sourceName + "\" onto itself");
    return false;
  }
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
    KY_TRACE_ERROR("A session named \"" + newName + "\" exists already");
    return false;
  }
  // A session's files are its own: a link in it is never copied as another file's content.
  if (!CLASS_UTILS::CopyDir(source, target, RegularFile::Links::Refuse)) {
    // The target did not exist before: do not leave half a session behind.
    if (QFileInfo::exists(target))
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
  return CLASS_UTILS::RemoveDir(folder);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportSession(ExportAction action, QString* valuesNotSaved)
{
  UpdateLastModifiedDataIntoInformationsFile(false);
  switch (action) {
  case EXPORT_VARIABLES:
    ExportExternalVariables(valuesNotSaved);
    break;
  case EXPORT_PLUMOX_FOLDERS:
    ExportPlumoxFolders();
    break;
  case EXPORT_ALL:
    ExportExternalVariables(valuesNotSaved);
    ExportPlumoxFolders();
    break;
  }
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportExternalVariables(QString* valuesNotSaved)
{
  if (!m_exportValues)
    return;
  QString folder;
  if (!CurrentSessionFolder(folder))
    return;
  QString const path = folder + "/Conf/Conf.json";
  QString error;
  if (m_exportValues(path, error))
    return;
  KY_TRACE_ERROR("Export data failed");
  if (valuesNotSaved != nullptr)
    *valuesNotSaved = error.isEmpty() ? "cannot write " + path : error;
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ImportPlumoxFolders()
{
  CopyPlumoxFolders(false);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::ExportPlumoxFolders()
{
  CopyPlumoxFolders(true);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::CopyPlumoxFolders(bool intoSession)
{
  QString session;
  if (!CurrentSessionFolder(session))
    return;
  bool const tarnivox = m_launched.platformId.contains("Tarnivox", Qt::CaseInsensitive);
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
  // session's copies hold content only: no link of theirs is followed back out.
  RegularFile::Links const links = intoSession ? RegularFile::Links::Follow : RegularFile::Links::Refuse;
  for (auto const& copy : copies)
    if (QFileInfo(copy.first).isDir())
      CLASS_UTILS::CopyDir(copy.first, copy.second, links);
}
