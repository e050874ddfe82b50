/*
 * Holds the status text and connection count that every port kind shares; each setter stores its
 * value and emits its change signal, and the getters return what was stored last.
 */
#include "ports/universal_port.h"

CLASS_UNIVERSALPORT::CLASS_UNIVERSALPORT(bool signalMode, QObject* parent) : QObject(parent), m_signalMode(signalMode)
{
}

QString const& CLASS_UNIVERSALPORT::GetMessageStatus() const
{
  return m_status;
}

DWord CLASS_UNIVERSALPORT::GetConnectionCount() const
{
  return m_connectionCount;
}

void CLASS_UNIVERSALPORT::SetStatus(QString const& status)
{
  m_status = status;
  emit SIGNAL_StatusChanged(m_status);
}

void CLASS_UNIVERSALPORT::SetConnectionCount(DWord count)
{
  m_connectionCount = count;
  emit SIGNAL_ConnectionCounterChanged(m_connectionCount);
}
