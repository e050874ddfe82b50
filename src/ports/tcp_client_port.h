#pragma once

// Not constructed by the program: the TCP client port kind, kept with its tests (docs/architecture.md).

#include "ports/single_peer_port_base.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>

class QTcpSocket;

class CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT : public CLASS_UNIVERSALPORT_SETTINGS
{
public:
  CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT() = default;
  CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT(QHostAddress const& serverAddress, quint16 serverPort);

  QHostAddress const& GetServerAddress() const { return m_serverAddress; }
  quint16 GetServerPort() const { return m_serverPort; }
  void SetServerAddress(QHostAddress const& value) { m_serverAddress = value; }
  void SetServerPort(quint16 value) { m_serverPort = value; }

private:
  QHostAddress m_serverAddress = QHostAddress(QHostAddress::LocalHost);
  quint16 m_serverPort = 0;
};

// The outgoing TCP connection kind of port: one peer, one receive queue. Socket errors
// are not traced; they leave by name through SIGNAL_ErrorFromPort. Nothing is retried.
class CLASS_UNIVERSALPORT_TCP_CLIENT : public SinglePeerPortBase
{
  Q_OBJECT

public:
  CLASS_UNIVERSALPORT_TCP_CLIENT(bool signalMode, QObject* parent);
  ~CLASS_UNIVERSALPORT_TCP_CLIENT() override;

  // Takes effect at the next Open.
  void SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT const& settings);
  void GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT* settings) const;

  // Only starts connecting: the outcome arrives later as "Connected" or an error name.
  bool Open() override;
  // Closing keeps the queued chunks for the owner to poll.
  void Close() override;
  bool SendData(QByteArray const& data, QString const& client = QString()) override;

public slots:
  virtual void ReceiveDataFromPort();

signals:
  void SIGNAL_ErrorFromPort(QString const& Error);

private slots:
  void ConnectedtoServer();
  void DisconnectFromServer();
  void ReceiveErrorFromPort(QAbstractSocket::SocketError error);

private:
  QTcpSocket* m_socket;
  CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT m_settings;
};
