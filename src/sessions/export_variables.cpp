#include "sessions/export_variables.h"

#include "model/model_variables_manager.h"
#include "utils/atomic_file.h"
#include "vars/serializer_container.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

CLASS_EXPORT_VARIABLES::CLASS_EXPORT_VARIABLES(QString const& folder, CLASS_MODEL_VARIABLES_MANAGER* model,
                                               QObject* parent)
    : QObject(parent), m_folder(folder), m_model(model)
{
}

bool CLASS_EXPORT_VARIABLES::ExportExternalVariables(QString const& filePath)
{
  if (m_model.isNull())
    return false;
  // "Conf.json" lists the changed variables from the last one to join the list to the
  // first, as sessions have always stored them.
  CLASS_SERIALIZER_CONTAINER container;
  QList<CLASS_VARS*> const& changed = *m_model->GetVariablesContainer()->GetVariablesWithDifferentDefaultValue();
  for (auto variable = changed.crbegin(); variable != changed.crend(); ++variable)
    container.Append(QString(), (*variable)->ToJson());

  if (container.Empty()) {
    // Leaving an older file in place when every value is back at its default would bring
    // the old values back at the next launch, so it is emptied. Without one nothing is
    // written, and no Conf folder made: the session keeps the platform's Conf.json.
    if (!QFileInfo::exists(filePath))
      return true;
    return AtomicFile::Write(filePath,
                             QJsonDocument(QJsonObject{{QString(), QJsonArray()}}).toJson(QJsonDocument::Indented));
  }
  if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
    return false;
  return AtomicFile::Write(filePath, container.Serialize());
}
