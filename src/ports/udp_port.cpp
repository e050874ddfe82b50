/*
 * Binds one UDP socket to the local address and port of the settings, sends each SendData as one
 * datagram to the remote address and port of the settings, and hands each received datagram to
 * Deliver as one chunk. Open and Close move the status between "Connected", "Bind Failed" and
 * "Disconnected" and set the connection count to 1 or 0. Socket errors are turned into names
 * through the table built once below and emitted by SIGNAL_ErrorFromPort.
 */
#include "ports/udp_port.h"

#include "ports/socket_error_names.h"
#include "traces/traces.h"

#include <QUdpSocket>

namespace
{
// Built once and shared by every UDP port; an error with no entry gives an empty name through
// value().
QHash<quint32, QString> const SocketError = MakeSocketErrorNames();
}

CLASS_UNIVERSALPORT_SETTINGS_UDP::CLASS_UNIVERSALPORT_SETTINGS_UDP(QHostAddress const& localAddress, quint16 localPort,
                                                                   QHostAddress const& remoteAddress,
                                                                   quint16 remotePort)
    : m_localPort(localPort), m_localAddress(localAddress), m_remotePort(remotePort), m_remoteAddress(remoteAddress)
{
}

CLASS_UNIVERSALPORT_UDP::CLASS_UNIVERSALPORT_UDP(bool signalMode, QObject* parent)
    : SinglePeerPortBase(signalMode, parent), m_socket(new QUdpSocket(this))
{
  connect(m_socket, &QUdpSocket::readyRead, this, &CLASS_UNIVERSALPORT_UDP::ReceiveDataFromPort);
  connect(m_socket, &QUdpSocket::errorOccurred, this, &CLASS_UNIVERSALPORT_UDP::ReceiveErrorFromPort);
}

CLASS_UNIVERSALPORT_UDP::~CLASS_UNIVERSALPORT_UDP()
{
  // Cut first so that the Close below calls none of this port's slots while it is being destroyed.
  disconnect(m_socket, nullptr, this, nullptr);
  Close();
}

void CLASS_UNIVERSALPORT_UDP::SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_UDP const& settings)
{
  m_settings = settings;
}

void CLASS_UNIVERSALPORT_UDP::GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_UDP* settings) const
{
  if (settings)
    *settings = m_settings;
}

quint16 CLASS_UNIVERSALPORT_UDP::GetBoundPort() const
{
  return m_socket->localPort();
}

bool CLASS_UNIVERSALPORT_UDP::Open()
{
  if (!m_socket->bind(m_settings.GetLocalAddress(), m_settings.GetLocalPort(), QAbstractSocket::DefaultForPlatform)) {
    SetStatus(QStringLiteral("Bind Failed"));
    return false;
  }
  // UDP has no connection: a successful bind counts as one peer.
  SetConnectionCount(1);
  SetStatus(QStringLiteral("Connected"));
  return true;
}

void CLASS_UNIVERSALPORT_UDP::Close()
{
  m_socket->close();
  ClearReceived();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Disconnected"));
}

bool CLASS_UNIVERSALPORT_UDP::SendData(QByteArray const& data, QString const& /*client*/)
{
  // A socket never opened, or already closed, is not bound: nothing is sent and false is returned.
  if (m_socket->state() != QAbstractSocket::BoundState) {
    KY_TRACE_ERROR(QStringLiteral("Socket is not bound"));
    return false;
  }
  // True only when the whole datagram was taken; a failed write returns -1, which never equals a
  // size.
  return m_socket->writeDatagram(data, m_settings.GetRemoteAddress(), m_settings.GetRemotePort()) == data.size();
}

void CLASS_UNIVERSALPORT_UDP::ReceiveDataFromPort()
{
  // -1 when no datagram waits, 0 for an empty datagram.
  qint64 const size = m_socket->pendingDatagramSize();
  if (size <= 0) {
    // An empty datagram still has to leave the socket, or it would block the ones behind it.
    if (size == 0)
      m_socket->readDatagram(nullptr, 0);
    return;
  }
  // Sized to the datagram: 512 bytes pending gives a 512-byte buffer that a full read fills, so
  // the truncate below only matters when fewer bytes come back.
  QByteArray chunk(static_cast<int>(size), '\0');
  qint64 const read = m_socket->readDatagram(chunk.data(), size);
  if (read <= 0)
    return;
  chunk.truncate(static_cast<int>(read));
  Deliver(chunk);
}

void CLASS_UNIVERSALPORT_UDP::ReceiveErrorFromPort(QAbstractSocket::SocketError error)
{
  emit SIGNAL_ErrorFromPort(SocketError.value(static_cast<quint32>(error)));
}
