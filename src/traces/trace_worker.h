#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

// The one writer of the log files. It lives in the trace thread: any thread hands it a
// finished line through the write functions, and the automatic connection queues the line
// to the trace thread (or delivers it at once when emitted there). Each line is appended
// with its own open and close, so no file stays open between lines.
class CLASS_WORKER : public QObject
{
  Q_OBJECT

public:
  CLASS_WORKER(QString const& folder, QString const& infoFileName, QString const& errorFileName,
               QObject* parent = nullptr);
  ~CLASS_WORKER() override;

  void WriteTraceError(QString const& line) { emit SIGNAL_WriteTraceError(line); }
  void WriteTraceInfo(QString const& line) { emit SIGNAL_WriteTraceInfo(line); }
  // Called by the rotating thread while the trace thread may be writing: lines not yet
  // written when the switch happens go to the new pair.
  void SwitchToNewFile(QString const& infoFileName, QString const& errorFileName);

signals:
  void SIGNAL_WriteTraceError(QString TraceMessage);
  void SIGNAL_WriteTraceInfo(QString TraceMessage);

private slots:
  void SLOT_WriteTraceError(QString TraceMessage);
  void SLOT_WriteTraceInfo(QString TraceMessage);

private:
  void Append(std::unique_ptr<QFile> const& file, QString const& line);

  // Guards the file pair: the slots use it in the trace thread, SwitchToNewFile replaces it
  // from whichever thread rotates. A replaced handle is destroyed under the lock, so no
  // slot can still be using it.
  QMutex m_filesLock;
  std::unique_ptr<QFile> m_infoFile;
  std::unique_ptr<QFile> m_errorFile;
  QString m_folder;
};
