#pragma once

#include "support/wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// A real TCP client for tests, gathering everything the server sends.
class TcpTestClient
{
public:
  TcpTestClient()
  {
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { m_received += m_socket.readAll(); });
  }

  // Connects to 127.0.0.1:port, optionally from a fixed local port; true once connected.
  bool Connect(quint16 port, quint16 localPort = 0)
  {
    if (localPort != 0 && !m_socket.bind(QHostAddress::LocalHost, localPort, QAbstractSocket::ReuseAddressHint))
      return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return WaitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
  }
  void Send(QByteArray const& bytes)
  {
    m_socket.write(bytes);
    m_socket.flush();
  }
  bool WaitForBytes(int count, int timeoutMs = 5000)
  {
    return WaitUntil([&] { return m_received.size() >= count; }, timeoutMs);
  }
  bool WaitForDisconnection(int timeoutMs = 5000)
  {
    return WaitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
  }
  // Everything received so far, removed from the client.
  QByteArray Take()
  {
    QByteArray bytes = m_received;
    m_received.clear();
    return bytes;
  }
  QByteArray const& Received() const { return m_received; }
  QString Identifier() const { return "127.0.0.1_" + QString::number(m_socket.localPort()); }
  quint16 LocalPort() const { return m_socket.localPort(); }
  QTcpSocket& Socket() { return m_socket; }

private:
  QTcpSocket m_socket;
  QByteArray m_received;
};
