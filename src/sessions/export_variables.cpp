#include "sessions/export_variables.h"

#include "model/model_variables_manager.h"
#include "sessions/saved_values_file.h"
#include "sessions/session_folders.h"
#include "utils/atomic_file.h"
#include "vars/serializer_container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace
{

void SetError(QString* error, QString const& text)
{
  if (error != nullptr)
    *error = text;
}

// The folder with every missing parent, as QDir::mkpath makes it, but telling which level
// failed and why (mkpath only says that it failed).
bool MakeFolder(QString const& folder, QString* error)
{
  QStringList const levels = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split(QLatin1Char('/'));
  QString path;
  for (int i = 1; i < levels.size(); ++i) {
    path += QLatin1Char('/') + levels.at(i);
    QByteArray const name = QFile::encodeName(path);
    struct stat status {
    };
    if (::stat(name.constData(), &status) == 0) {
      if (S_ISDIR(status.st_mode))
        continue;
      errno = ENOTDIR;
    } else if (errno == ENOENT && (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST)) {
      continue; // made here, or by someone else meanwhile
    }
    SetError(error, "cannot create the folder " + path + ": " + qt_error_string(errno));
    return false;
  }
  return true;
}

} // namespace

CLASS_EXPORT_VARIABLES::CLASS_EXPORT_VARIABLES(QString const& folder, CLASS_MODEL_VARIABLES_MANAGER* model,
                                               QObject* parent)
    : QObject(parent), m_folder(folder), m_model(model)
{
}

bool CLASS_EXPORT_VARIABLES::ExportExternalVariables(QString const& filePath, QString* error)
{
  if (m_model.isNull()) {
    SetError(error, QStringLiteral("the device's variables are no longer loaded"));
    return false;
  }
  // "Conf.json" lists the changed variables from the last one to join the list to the
  // first, as sessions have always stored them.
  CLASS_SERIALIZER_CONTAINER container;
  QList<CLASS_VARS*> const& changed = *m_model->GetVariablesContainer()->GetVariablesWithDifferentDefaultValue();
  for (auto variable = changed.crbegin(); variable != changed.crend(); ++variable)
    container.Append(QString(), (*variable)->ToJson());

  // The folder the file goes into (the session's "Conf") is the session's own.
  QString const folder = QFileInfo(filePath).path();
  if (container.Empty()) {
    // Leaving an older file in place when every value is back at its default would bring
    // the old values back at the next launch, so it is emptied. Without one nothing is
    // written, and no Conf folder made: the session keeps the platform's Conf.json.
    if (!QFileInfo::exists(filePath))
      return true;
    return !SessionFolders::RefusedAsLink(folder, error) &&
           AtomicFile::Write(filePath, SavedValuesFile::NoValueDocument(), error);
  }
  // MakeFolder takes a link to a folder for one: the file would land where it leads.
  if (SessionFolders::RefusedAsLink(folder, error) || !MakeFolder(folder, error))
    return false;
  return AtomicFile::Write(filePath, container.Serialize(), error);
}
