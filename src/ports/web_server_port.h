#pragma once

#include "ports/server_port_base.h"

#include <QHostAddress>
#include <QWebSocketServer>

#include <functional>

class QWebSocket;

class CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER : public CLASS_UNIVERSALPORT_SETTINGS
{
public:
  CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER() = default;
  CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER(QString const& serverName, unsigned char maxConnectedClient,
                                          QHostAddress const& serverAddress, unsigned short serverPort,
                                          QWebSocketServer::SslMode secureMode);

  QString const& GetServerName() const { return m_serverName; }
  unsigned char GetMaxConnectedClient() const { return m_maxConnectedClient; }
  QHostAddress const& GetServerAddress() const { return m_serverAddress; }
  unsigned short GetServerPort() const { return m_serverPort; }
  QWebSocketServer::SslMode GetSecureMode() const { return m_secureMode; }

  void SetServerName(QString const& value) { m_serverName = value; }
  void SetMaxConnectedClient(unsigned char value) { m_maxConnectedClient = value; }
  void SetServerAddress(QHostAddress const& value) { m_serverAddress = value; }
  void SetServerPort(unsigned short value) { m_serverPort = value; }
  void SetSecureMode(QWebSocketServer::SslMode value) { m_secureMode = value; }

private:
  QString m_serverName = QStringLiteral("Unknow");
  unsigned char m_maxConnectedClient = 0; // 0: no limit
  QHostAddress m_serverAddress = QHostAddress(QHostAddress::LocalHost);
  unsigned short m_serverPort = 0;
  QWebSocketServer::SslMode m_secureMode = QWebSocketServer::NonSecureMode;
};

// The WebSocket server kind of port: one text message in is one chunk of UTF-8 bytes out
// to the owner; bytes sent go out as one text message per send.
class CLASS_UNIVERSALPORT_WEB_SERVER : public ServerPortBase<QWebSocket>
{
  Q_OBJECT

public:
  CLASS_UNIVERSALPORT_WEB_SERVER(bool signalMode, QObject* parent);
  ~CLASS_UNIVERSALPORT_WEB_SERVER() override;

  // Creates the WebSocket server from the name and secure mode; must precede Open. A second
  // call replaces the server (the old one stops listening).
  void SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER const& settings);
  void GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER* settings) const;

  bool Open() override;
  void Close() override;
  bool SendData(QByteArray const& data, QString const& client = QString()) override;

  bool SendDataToClient(QByteArray const& data, QWebSocket* connection);

  // No front-end message comes near this size: a frame or a message over it closes its
  // connection (close code 1009) before it is gathered, with an error trace.
  static constexpr quint64 kMaxIncomingMessageBytes = 1024 * 1024;

  // The port actually listened on (differs from the settings when they ask for port 0).
  quint16 GetListeningPort() const;

  // Decides during the opening handshake whether a client may connect, from the Origin
  // header of its request (empty when it sent none). A refused client gets no connection.
  // Without a filter every client may connect. Kept across SetConfiguration.
  using OriginFilter = std::function<bool(QString const& origin)>;
  void SetOriginFilter(OriginFilter filter) { m_originFilter = std::move(filter); }

private:
  void ConnectNewClient();
  void ReceiveDataFromPort(QString const& message);
  void DisconnectClient();

  QWebSocketServer* m_server = nullptr;
  CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER m_settings;
  OriginFilter m_originFilter;
};
