/*
 * Serves WebSocket clients. SetConfiguration builds the QWebSocketServer, so it must come before
 * Open, which listens on the configured address and port. Each accepted connection is admitted
 * through m_clients up to the client limit, capped in incoming frame and message size, and wired
 * so that its text messages reach ReceiveDataFromPort and its disconnection reaches
 * DisconnectClient. Received text goes on as UTF-8 bytes under the client's identifier; SendData
 * writes text messages to one client or to every client.
 */
#include "ports/web_server_port.h"

#include "traces/traces.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER::CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER(QString const& serverName,
                                                                                 unsigned char maxConnectedClient,
                                                                                 QHostAddress const& serverAddress,
                                                                                 unsigned short serverPort,
                                                                                 QWebSocketServer::SslMode secureMode)
    : m_serverName(serverName), m_maxConnectedClient(maxConnectedClient), m_serverAddress(serverAddress),
      m_serverPort(serverPort), m_secureMode(secureMode)
{
}

CLASS_UNIVERSALPORT_WEB_SERVER::CLASS_UNIVERSALPORT_WEB_SERVER(bool signalMode, QObject* parent)
    : ServerPortBase(signalMode, parent, QStringLiteral("WebSocket Unknow"))
{
}

CLASS_UNIVERSALPORT_WEB_SERVER::~CLASS_UNIVERSALPORT_WEB_SERVER()
{
  Close();
}

void CLASS_UNIVERSALPORT_WEB_SERVER::SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER const& settings)
{
  m_settings = settings;
  // Reconfiguring replaces the server: the old one stops listening and is deleted, and Open must
  // be called again to listen with the new settings.
  if (m_server) {
    m_server->close();
    delete m_server;
  }
  m_server = new QWebSocketServer(m_settings.GetServerName(), m_settings.GetSecureMode(), this);
  connect(m_server, &QWebSocketServer::newConnection, this, &CLASS_UNIVERSALPORT_WEB_SERVER::ConnectNewClient);
  // The server asks during the handshake and reads the answer as soon as the emission returns.
  connect(
      m_server, &QWebSocketServer::originAuthenticationRequired, this,
      [this](QWebSocketCorsAuthenticator* authenticator) {
        // Without a filter the authenticator's own answer stands; with one, the filter decides
        // from the origin the client sent.
        if (m_originFilter)
          authenticator->setAllowed(m_originFilter(authenticator->origin()));
      },
      Qt::DirectConnection);
}

void CLASS_UNIVERSALPORT_WEB_SERVER::GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER* settings) const
{
  if (settings)
    *settings = m_settings;
}

quint16 CLASS_UNIVERSALPORT_WEB_SERVER::GetListeningPort() const
{
  // 0 before any SetConfiguration, when there is no server yet.
  return m_server ? m_server->serverPort() : 0;
}

bool CLASS_UNIVERSALPORT_WEB_SERVER::Open()
{
  // Fails with a trace both when no configuration was set and when listen fails, for example on a
  // port already in use.
  if (!m_server || !m_server->listen(m_settings.GetServerAddress(), m_settings.GetServerPort())) {
    KY_TRACE_ERROR(QStringLiteral("Failed to configure Web Server with Address : ") +
                   m_settings.GetServerAddress().toString() + " Port : " + QString::number(m_settings.GetServerPort()));
    return false;
  }
  SetStatus(QStringLiteral("Open"));
  return true;
}

void CLASS_UNIVERSALPORT_WEB_SERVER::ConnectNewClient()
{
  QWebSocket* connection = m_server->nextPendingConnection();
  if (!connection)
    return;
  m_clients.Admit(connection, m_settings.GetMaxConnectedClient(), [this](QWebSocket* admitted) {
    // A frame or message over the limit makes the socket close the connection with
    // CloseCodeTooMuchData, which DisconnectClient traces.
    admitted->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    admitted->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    connect(admitted, &QWebSocket::textMessageReceived, this, &CLASS_UNIVERSALPORT_WEB_SERVER::ReceiveDataFromPort);
    connect(admitted, &QWebSocket::disconnected, this, &CLASS_UNIVERSALPORT_WEB_SERVER::DisconnectClient);
  });
}

void CLASS_UNIVERSALPORT_WEB_SERVER::ReceiveDataFromPort(QString const& message)
{
  QString identifier;
  // Messages from a connection that is no longer registered, and empty messages, are dropped.
  if (!m_clients.Sender(sender(), &identifier) || message.isEmpty())
    return;
  // Passed on as UTF-8 bytes, the form that SendDataToClient decodes on the way out.
  m_clients.Deliver(identifier, [&message] { return message.toUtf8(); });
}

void CLASS_UNIVERSALPORT_WEB_SERVER::DisconnectClient()
{
  QString identifier;
  QWebSocket const* connection = m_clients.Lookup(sender(), &identifier);
  // Looked up before Depart so the trace can still name the client.
  if (connection && connection->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
    KY_TRACE_ERROR("Message over the limit of " + QString::number(kMaxIncomingMessageBytes) + " bytes from " +
                   identifier + ": connection closed");
  m_clients.Depart(sender());
}

bool CLASS_UNIVERSALPORT_WEB_SERVER::SendDataToClient(QByteArray const& data, QWebSocket* connection)
{
  // Only the bytes before the first NUL are sent, decoded as UTF-8: for the bytes a, b, NUL, c, d
  // the message is "ab".
  int const end = data.indexOf('\0');
  QString const text = QString::fromUtf8(end < 0 ? data : data.left(end));
  // True only when the count reported sent equals data.size(); the flush then pushes the frame out
  // without waiting for the event loop.
  if (connection->sendTextMessage(text) != data.size())
    return false;
  connection->flush();
  return true;
}

bool CLASS_UNIVERSALPORT_WEB_SERVER::SendData(QByteArray const& data, QString const& client)
{
  if (client.isEmpty()) {
    bool result = true;
    // Every client is tried even after one fails; any failure makes the result false.
    m_clients.ForEach([&](QWebSocket* connection) { result = SendDataToClient(data, connection) && result; });
    return result;
  }
  QWebSocket* connection = m_clients.Find(client);
  // An identifier that is not connected gives false.
  return connection && SendDataToClient(data, connection);
}

void CLASS_UNIVERSALPORT_WEB_SERVER::Close()
{
  for (QWebSocket* connection : m_clients.Connections()) {
    // The closing handshake usually completes later; the client is forgotten now either way,
    // and a late disconnection notice only finds an unknown sender.
    connection->close(QWebSocketProtocol::CloseCodeNormal, QString());
    if (m_clients.IsRegistered(connection))
      m_clients.Forget(connection);
  }
  m_clients.Clear();
  if (m_server)
    m_server->close();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Closed"));
}
