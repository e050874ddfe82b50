/*
 * Keeps the variables manager and its container for the import and export of platforms, and
 * empties working folders for them.
 */
#include "backup/import_export_platforms.h"

#include "traces/traces.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The container pointer is only taken when a manager is given; otherwise it stays null.
CLASS_IMPORT_EXPORT_PLATFORMS::CLASS_IMPORT_EXPORT_PLATFORMS(CLASS_MODEL_VARIABLES_MANAGER* manager, QObject* parent)
    : QObject(parent), m_variablesManager(manager),
      m_variablesContainer(manager != nullptr ? manager->GetVariablesContainer() : nullptr)
{
}

CLASS_IMPORT_EXPORT_PLATFORMS::~CLASS_IMPORT_EXPORT_PLATFORMS()
{
  m_variablesContainer = nullptr;
}

// Keeps going after a failed removal. The result is false if any entry could not be removed, and
// each failure is traced by name.
bool CLASS_IMPORT_EXPORT_PLATFORMS::ClearDir(QString const& folder)
{
  bool cleared = true;
  QDir const dir(folder);
  // Files first (links and other non-folders included), then folders; hidden entries stay.
  for (QFileInfo const& entry : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    // A real folder seen in the first pass is left for the second pass.
    if (entry.isDir() && !entry.isSymLink())
      continue;
    if (!QFile::remove(entry.absoluteFilePath())) {
      KY_TRACE_ERROR(QStringLiteral("Error during the suppression of the sub-folder: ") + entry.fileName());
      cleared = false;
    }
  }
  for (QFileInfo const& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // A link to a folder is removed as a link, so the folder it points to keeps its contents.
    bool const removed =
        entry.isSymLink() ? QFile::remove(entry.absoluteFilePath()) : CLASS_UTILS::RemoveDir(entry.absoluteFilePath());
    if (!removed) {
      KY_TRACE_ERROR(QStringLiteral("Error during the suppression of the sub-folder: ") + entry.fileName());
      cleared = false;
    }
  }
  return cleared;
}
