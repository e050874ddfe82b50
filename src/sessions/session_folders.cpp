/*
 * Lists the sessions a sessions folder holds and refuses folders that are symbolic links. Both
 * ways a refusal is reported, a single check or a list of links skipped by a copy, trace through
 * one shared message.
 */
#include "sessions/session_folders.h"

#include "traces/traces.h"

#include <QDir>
#include <QFileInfo>

namespace
{

void TraceLink(QString const& folder)
{
  KY_TRACE_ERROR("The folder " + folder + " is a link: nothing is read or written through it");
}

} // namespace

namespace SessionFolders
{

QStringList Names(QString const& sessionsFolder)
{
  // An empty path would list the process's current folder.
  if (sessionsFolder.isEmpty())
    return {};
  // NoSymLinks drops linked sub-folders from the listing, so no listed session name leads through
  // a link.
  return QDir(sessionsFolder)
      .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

bool RefusedAsLink(QString const& folder, QString* reason)
{
  if (!QFileInfo(folder).isSymLink())
    return false;
  TraceLink(folder);
  if (reason != nullptr)
    *reason = "the folder " + folder + " is a link";
  return true;
}

void TraceRefusedLinks(QStringList const& links)
{
  for (QString const& link : links)
    TraceLink(link);
}

} // namespace SessionFolders
