#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpSocket;
class QTimer;

// Bounds what a server port holds for a client that does not read: every line goes to every
// client, so one client that never reads would otherwise keep a copy of everything sent,
// without end.
//
// A client whose unsent bytes stay above the soft limit for the hold time is dropped, and so
// is one that still holds more than the hard limit from earlier sends when more comes. The
// soft limit lets a slow client catch up after a burst. The hard limit is judged on what was
// left before a send, not after it: one burst larger than the limit (the answers to a long
// chunk of requests, all written at once) reaches a client that reads, while a client that
// does not read is dropped at the next send.
class UnsentOutputLimit : public QObject
{
  Q_OBJECT

public:
  static constexpr qint64 kSoftLimitBytes = 8ll * 1024 * 1024;
  static constexpr int kSoftLimitHoldMs = 10000;
  static constexpr qint64 kHardLimitBytes = 64ll * 1024 * 1024;

  // Called for a client past a limit, with its unsent bytes and the limit it broke.
  using DropFunction = std::function<void(QTcpSocket* socket, qint64 unsent, qint64 limit)>;

  UnsentOutputLimit(DropFunction drop, QObject* parent);

  void SetLimits(qint64 softBytes, int holdMs, qint64 hardBytes);

  // Looks at a client's unsent bytes after more were queued for it; `unsentBefore` is what
  // it held just before.
  void Check(QTcpSocket* socket, qint64 unsentBefore);

private:
  void CheckHeld();

  struct OverSoftLimit {
    QPointer<QTcpSocket> socket; // the key alone could name a later socket at the same address
    QElapsedTimer since;
  };

  DropFunction m_drop;
  qint64 m_softBytes = kSoftLimitBytes;
  int m_holdMs = kSoftLimitHoldMs;
  qint64 m_hardBytes = kHardLimitBytes;
  QHash<QTcpSocket*, OverSoftLimit> m_overSoftLimit;
  QTimer* m_timer;
};
