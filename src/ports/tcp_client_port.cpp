/*
 * Connects to one TCP server through a QTcpSocket that the port owns and feeds each read into the
 * shared single-peer delivery. Open only starts a connection attempt. The connection count becomes
 * 1 when the socket reports connected, and falls back to 0 on disconnection or Close. Socket
 * errors leave by name, looked up in a table built once from MakeSocketErrorNames.
 */
#include "ports/tcp_client_port.h"

#include "ports/socket_error_names.h"
#include "traces/traces.h"

#include <QTcpSocket>

namespace
{
// Built once for the whole program; every TCP client port reads the same names.
QHash<quint32, QString> const SocketError = MakeSocketErrorNames();
}

CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT::CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT(QHostAddress const& serverAddress,
                                                                                 quint16 serverPort)
    : m_serverAddress(serverAddress), m_serverPort(serverPort)
{
}

CLASS_UNIVERSALPORT_TCP_CLIENT::CLASS_UNIVERSALPORT_TCP_CLIENT(bool signalMode, QObject* parent)
    : SinglePeerPortBase(signalMode, parent), m_socket(new QTcpSocket(this))
{
  connect(m_socket, &QTcpSocket::connected, this, &CLASS_UNIVERSALPORT_TCP_CLIENT::ConnectedtoServer);
  connect(m_socket, &QTcpSocket::readyRead, this, &CLASS_UNIVERSALPORT_TCP_CLIENT::ReceiveDataFromPort);
  connect(m_socket, &QTcpSocket::errorOccurred, this, &CLASS_UNIVERSALPORT_TCP_CLIENT::ReceiveErrorFromPort);
  connect(m_socket, &QTcpSocket::disconnected, this, &CLASS_UNIVERSALPORT_TCP_CLIENT::DisconnectFromServer);
}

CLASS_UNIVERSALPORT_TCP_CLIENT::~CLASS_UNIVERSALPORT_TCP_CLIENT()
{
  // The socket's own notices must not reach a port that is half destroyed.
  disconnect(m_socket, nullptr, this, nullptr);
  Close();
}

// Only stored; the address and port are used by the next Open.
void CLASS_UNIVERSALPORT_TCP_CLIENT::SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT const& settings)
{
  m_settings = settings;
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT* settings) const
{
  if (settings)
    *settings = m_settings;
}

bool CLASS_UNIVERSALPORT_TCP_CLIENT::Open()
{
  m_socket->connectToHost(m_settings.GetServerAddress(), m_settings.GetServerPort(), QIODevice::ReadWrite);
  SetStatus(QStringLiteral("Try to connect"));
  // True does not mean connected: a failed attempt shows up later through errorOccurred and a
  // count that stays 0, not through this result.
  return true;
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::ConnectedtoServer()
{
  SetConnectionCount(1);
  SetStatus(QStringLiteral("Connected"));
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::DisconnectFromServer()
{
  // A disconnection by the server and a local Close both end with a count of 0, but with different
  // status texts.
  m_socket->close();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Disconnected"));
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::Close()
{
  m_socket->close();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Closed"));
}

bool CLASS_UNIVERSALPORT_TCP_CLIENT::SendData(QByteArray const& data, QString const& /*client*/)
{
  // Sending is refused while the connection attempt is still in progress, not only once the socket
  // is closed.
  if (m_socket->state() != QAbstractSocket::ConnectedState) {
    KY_TRACE_ERROR(QStringLiteral("Socket is not connected"));
    return false;
  }
  // True only when write accepted the whole buffer in one call; a partial write or -1 gives false.
  return m_socket->write(data) == data.size();
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::ReceiveDataFromPort()
{
  // A notice with nothing available delivers no empty chunk.
  if (m_socket->bytesAvailable() <= 0)
    return;
  QByteArray const chunk = m_socket->readAll();
  Deliver(chunk);
}

void CLASS_UNIVERSALPORT_TCP_CLIENT::ReceiveErrorFromPort(QAbstractSocket::SocketError error)
{
  // An error code missing from the table gives an empty name.
  emit SIGNAL_ErrorFromPort(SocketError.value(static_cast<quint32>(error)));
}
