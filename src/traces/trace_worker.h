#pragma once

#include <QObject>
#include <QString>

// The one writer of the log files. It lives in the trace thread: any thread hands it a
// finished line through the write functions, and the automatic connection queues the line
// to the trace thread (or delivers it at once when emitted there). Each line is appended
// with its own open and close, so no file stays open between lines.
//
// The file pair is used and replaced only in the writer's own thread (SwitchToNewFile is
// carried out there, in turn with the lines), so it needs no lock.
class CLASS_WORKER : public QObject
{
  Q_OBJECT

public:
  CLASS_WORKER(QString const& folder, QString const& infoFileName, QString const& errorFileName,
               QObject* parent = nullptr);
  ~CLASS_WORKER() override;

  void WriteTraceError(QString const& line) { emit SIGNAL_WriteTraceError(line); }
  void WriteTraceInfo(QString const& line) { emit SIGNAL_WriteTraceInfo(line); }
  // Callable from any thread. Lines handed over before the call still go to the current
  // pair and lines handed over after it to the new one, so a rotation falls exactly
  // between two lines of the rotating thread.
  void SwitchToNewFile(QString const& infoFileName, QString const& errorFileName);

protected:
  // The line that starts a file made afresh under a log's name (see TraceFiles::OpenForAppend),
  // in the format of this writer's lines.
  virtual QString StartedAnewLine() const;

signals:
  void SIGNAL_WriteTraceError(QString TraceMessage);
  void SIGNAL_WriteTraceInfo(QString TraceMessage);

private slots:
  void SLOT_WriteTraceError(QString TraceMessage);
  void SLOT_WriteTraceInfo(QString TraceMessage);

private:
  void Append(QString const& path, QString const& line) const;

  QString m_infoPath;
  QString m_errorPath;
  QString m_folder;
};
