#include "traces/trace_worker.h"

#include "traces/trace_files.h"
#include "traces/trace_format.h"

#include <QFile>

CLASS_WORKER::CLASS_WORKER(QString const& folder, QString const& infoFileName, QString const& errorFileName,
                           QObject* parent)
    : QObject(parent), m_infoPath(infoFileName), m_errorPath(errorFileName), m_folder(folder)
{
  connect(this, &CLASS_WORKER::SIGNAL_WriteTraceError, this, &CLASS_WORKER::SLOT_WriteTraceError);
  connect(this, &CLASS_WORKER::SIGNAL_WriteTraceInfo, this, &CLASS_WORKER::SLOT_WriteTraceInfo);
}

CLASS_WORKER::~CLASS_WORKER() = default;

void CLASS_WORKER::SwitchToNewFile(QString const& infoFileName, QString const& errorFileName)
{
  // Same rule as the lines: queued behind them from another thread, at once in our own.
  QMetaObject::invokeMethod(
      this,
      [this, infoFileName, errorFileName] {
        m_infoPath = infoFileName;
        m_errorPath = errorFileName;
      },
      Qt::AutoConnection);
}

void CLASS_WORKER::SLOT_WriteTraceError(QString TraceMessage)
{
  Append(m_errorPath, TraceMessage);
}

void CLASS_WORKER::SLOT_WriteTraceInfo(QString TraceMessage)
{
  Append(m_infoPath, TraceMessage);
}

QString CLASS_WORKER::StartedAnewLine() const
{
  return TraceFormat::BuildLine(TraceFiles::StartedAnewText(), TRACES_MESSAGE_M);
}

void CLASS_WORKER::Append(QString const& path, QString const& line) const
{
  // A line that cannot be written is lost; the next one tries again (and re-creates a
  // deleted file).
  QFile file;
  bool startedAnew = false;
  if (TraceFiles::OpenForAppend(path, file, &startedAnew)) {
    if (startedAnew)
      file.write(StartedAnewLine().toUtf8());
    file.write(line.toUtf8());
    file.close();
  }
}
