#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class CLASS_MODEL_VARIABLES_MANAGER;

// Writes the values of a session's variables that differ from their defaults into its
// Conf/Conf.json, from which the next launch restores them.
class CLASS_EXPORT_VARIABLES : public QObject
{
  Q_OBJECT

public:
  // `folder` is the installation folder; the model manager is not owned.
  CLASS_EXPORT_VARIABLES(QString const& folder, CLASS_MODEL_VARIABLES_MANAGER* model, QObject* parent = nullptr);

  // One JSON object per changed variable, under the empty key. With nothing changed the
  // file still gets the empty document, so values saved earlier do not come back. The
  // file is replaced whole or not at all (a link standing at its name is replaced, never
  // written through, and a folder of its own that is a link is refused with a trace);
  // false when it could not be written, with the reason in `error` when given (the step,
  // the path and the system's error, or the link).
  bool ExportExternalVariables(QString const& filePath, QString* error = nullptr);

private:
  QString m_folder;
  // The model belongs to the simulation core; a model already gone saves nothing.
  QPointer<CLASS_MODEL_VARIABLES_MANAGER> m_model;
};
