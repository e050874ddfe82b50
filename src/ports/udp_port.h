#pragma once

// Not constructed by the program: the UDP port kind, kept with its tests (docs/architecture.md).

#include "ports/single_peer_port_base.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>

class QUdpSocket;

class CLASS_UNIVERSALPORT_SETTINGS_UDP : public CLASS_UNIVERSALPORT_SETTINGS
{
public:
  CLASS_UNIVERSALPORT_SETTINGS_UDP() = default;
  CLASS_UNIVERSALPORT_SETTINGS_UDP(QHostAddress const& localAddress, quint16 localPort,
                                   QHostAddress const& remoteAddress, quint16 remotePort);

  QHostAddress const& GetLocalAddress() const { return m_localAddress; }
  quint16 GetLocalPort() const { return m_localPort; }
  QHostAddress const& GetRemoteAddress() const { return m_remoteAddress; }
  quint16 GetRemotePort() const { return m_remotePort; }
  void SetLocalAddress(QHostAddress const& value) { m_localAddress = value; }
  void SetLocalPort(quint16 value) { m_localPort = value; }
  void SetRemoteAddress(QHostAddress const& value) { m_remoteAddress = value; }
  void SetRemotePort(quint16 value) { m_remotePort = value; }

private:
  quint16 m_localPort = 5000;
  QHostAddress m_localAddress = QHostAddress(QHostAddress::LocalHost);
  quint16 m_remotePort = 5010;
  QHostAddress m_remoteAddress = QHostAddress(QHostAddress::LocalHost);
};

// The UDP kind of port: bound locally, every send one datagram to the remote address of
// the settings, one queued chunk per received datagram. Socket errors are not traced; they
// leave by name through SIGNAL_ErrorFromPort.
class CLASS_UNIVERSALPORT_UDP : public SinglePeerPortBase
{
  Q_OBJECT

public:
  CLASS_UNIVERSALPORT_UDP(bool signalMode, QObject* parent);
  ~CLASS_UNIVERSALPORT_UDP() override;

  // Local address and port take effect at the next Open, the remote ones at the next send.
  void SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_UDP const& settings);
  void GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_UDP* settings) const;

  bool Open() override;
  void Close() override;
  bool SendData(QByteArray const& data, QString const& client = QString()) override;

  // The port actually bound (differs from the settings when they ask for port 0).
  quint16 GetBoundPort() const;

public slots:
  virtual void ReceiveDataFromPort();

signals:
  void SIGNAL_ErrorFromPort(QString const& Error);

private slots:
  void ReceiveErrorFromPort(QAbstractSocket::SocketError error);

private:
  QUdpSocket* m_socket;
  CLASS_UNIVERSALPORT_SETTINGS_UDP m_settings;
};
