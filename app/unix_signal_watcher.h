#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal delivered by the event loop. The handler only
// writes one byte into a socket pair; everything else happens in the loop, so the normal
// shutdown path runs. The previous handlers come back when the watcher is destroyed.
class UnixSignalWatcher : public QObject
{
  Q_OBJECT

public:
  explicit UnixSignalWatcher(QObject* parent = nullptr);
  ~UnixSignalWatcher() override;

  bool IsActive() const { return m_notifier != nullptr; }

signals:
  void TerminationRequested(int signalNumber);

private:
  void ReadSignal();

  QSocketNotifier* m_notifier = nullptr;
};
