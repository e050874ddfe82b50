#pragma once

// Not constructed by the program: the deported trace writer, kept with its tests (docs/architecture.md).

// A self-contained trace writer with a log file pair of its own, in a folder of its own:
// no line counter, rotation or pruning, and the caller names each line's label.

#include "traces/trace_worker.h"

#include <QString>

class CLASS_WORKER_DEPORT : public CLASS_WORKER
{
  Q_OBJECT

public:
  CLASS_WORKER_DEPORT(QString const& folder, QString const& name, QObject* parent = nullptr);

  // Creates the folder, the file pair with its first line and the CURRENT links. On failure
  // one message names the folder or file on the standard error stream.
  bool InitTrace();

  // "[time][label][M]text\n" handed to the writing slot; nothing once InitTrace has failed.
  void WriteTraceError(QString const& text, QString const& label);
  void WriteTraceInfo(QString const& text, QString const& label);

  bool IsEnabled() const { return m_enabled; }

protected:
  QString StartedAnewLine() const override;

private:
  static QString BuildLine(QString const& text, QString const& label);

  bool m_enabled = false;
  QString m_name;
  QString m_folder;
};
