/*
 * Tracks, per socket, when its unsent bytes first rose above the soft limit. Check runs after each
 * write and either drops the client at once, forgets it, or starts its clock and the timer. On
 * each tick, CheckHeld drops the sockets held over the limit for the hold time and stops the timer
 * once none remain.
 */
#include "ports/unsent_output_limit.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

UnsentOutputLimit::UnsentOutputLimit(DropFunction drop, QObject* parent)
    : QObject(parent), m_drop(std::move(drop)), m_timer(new QTimer(this))
{
  m_timer->setInterval(std::min(m_holdMs / 4, 1000));
  connect(m_timer, &QTimer::timeout, this, &UnsentOutputLimit::CheckHeld);
}

void UnsentOutputLimit::SetLimits(qint64 softBytes, int holdMs, qint64 hardBytes)
{
  m_softBytes = softBytes;
  m_holdMs = holdMs;
  m_hardBytes = hardBytes;
  // A tick every quarter of the hold, between 1 ms and one second: a 10000 ms hold ticks every
  // 1000 ms, a 200 ms hold every 50 ms, a 2 ms hold every 1 ms.
  m_timer->setInterval(std::max(1, std::min(m_holdMs / 4, 1000)));
}

void UnsentOutputLimit::Check(QTcpSocket* socket, qint64 unsentBefore)
{
  qint64 const unsent = socket->bytesToWrite();
  if (unsentBefore > m_hardBytes) {
    m_overSoftLimit.remove(socket);
    m_drop(socket, unsent, m_hardBytes);
    return;
  }
  if (unsent <= m_softBytes) {
    m_overSoftLimit.remove(socket);
    return;
  }
  auto const it = m_overSoftLimit.find(socket);
  // The pointer check tells a live entry from one whose socket was destroyed and whose address a
  // new socket now reuses; that stale entry is replaced below, restarting the clock.
  if (it != m_overSoftLimit.end() && it->socket == socket)
    return; // over since earlier
  OverSoftLimit entry{socket, QElapsedTimer()};
  entry.since.start();
  m_overSoftLimit.insert(socket, entry);
  m_timer->start();
}

void UnsentOutputLimit::CheckHeld()
{
  // Dropping a client reports its departure, whose listeners may send again: walk a copy.
  QHash<QTcpSocket*, OverSoftLimit> const over = m_overSoftLimit;
  for (auto it = over.constBegin(); it != over.constEnd(); ++it) {
    QTcpSocket* const socket = it->socket.data();
    qint64 const unsent = socket ? socket->bytesToWrite() : 0;
    if (unsent <= m_softBytes) {
      m_overSoftLimit.remove(it.key());
    } else if (it->since.elapsed() >= m_holdMs) {
      m_overSoftLimit.remove(it.key());
      m_drop(socket, unsent, m_softBytes);
    }
  }
  if (m_overSoftLimit.isEmpty())
    m_timer->stop();
}
