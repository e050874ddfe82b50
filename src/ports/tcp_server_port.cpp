#include "ports/tcp_server_port.h"

#include "traces/traces.h"

#include <QAbstractEventDispatcher>
#include <QTcpServer>
#include <QTcpSocket>

CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER::CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(quint8 maxConnectedClient,
                                                                                 QHostAddress const& serverAddress,
                                                                                 quint16 serverPort, bool keepAlive,
                                                                                 bool lowDelay,
                                                                                 bool forceFlushAfterSendData)
    : m_maxConnectedClient(maxConnectedClient), m_serverAddress(serverAddress), m_serverPort(serverPort),
      m_keepAlive(keepAlive), m_lowDelay(lowDelay), m_forceFlushAfterSendData(forceFlushAfterSendData)
{
}

CLASS_UNIVERSALPORT_TCP_SERVER::CLASS_UNIVERSALPORT_TCP_SERVER(bool signalMode, QObject* parent)
    : CLASS_UNIVERSALPORT(signalMode, parent), m_listener(new QTcpServer(this)), m_clients(!signalMode)
{
  connect(m_listener, &QTcpServer::newConnection, this, &CLASS_UNIVERSALPORT_TCP_SERVER::ConnectNewClient);
}

CLASS_UNIVERSALPORT_TCP_SERVER::~CLASS_UNIVERSALPORT_TCP_SERVER()
{
  Close();
}

void CLASS_UNIVERSALPORT_TCP_SERVER::SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER const& settings)
{
  m_settings = settings;
}

void CLASS_UNIVERSALPORT_TCP_SERVER::GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER* settings) const
{
  if (settings)
    *settings = m_settings;
}

quint16 CLASS_UNIVERSALPORT_TCP_SERVER::GetListeningPort() const
{
  return m_listener->serverPort();
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::Open()
{
  if (!m_listener->listen(m_settings.GetServerAddress(), m_settings.GetServerPort())) {
    KY_TRACE_ERROR(QStringLiteral("Failed to configure TCP Server with Address : ") +
                   m_settings.GetServerAddress().toString() + " Port : " + QString::number(m_settings.GetServerPort()));
    return false;
  }
  SetStatus(QStringLiteral("Open"));
  return true;
}

void CLASS_UNIVERSALPORT_TCP_SERVER::ConnectNewClient()
{
  QTcpSocket* socket = m_listener->nextPendingConnection();
  if (!socket)
    return;
  if (m_settings.GetMaxConnectedClient() != 0 && GetConnectionCount() >= m_settings.GetMaxConnectedClient()) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, m_settings.GetLowDelay() ? 1 : 0);
  socket->setSocketOption(QAbstractSocket::KeepAliveOption, m_settings.GetKeepAlive() ? 1 : 0);
  // What a client sends faster than we take it waits in the kernel, not in our memory: a
  // read hands on at most this much at a time.
  socket->setReadBufferSize(kReadChunkBytes);
  m_clients.Add(socket, socket->peerAddress().toString() + "_" + QString::number(socket->peerPort()));
  SetConnectionCount(GetConnectionCount() + 1);
  connect(socket, &QTcpSocket::readyRead, this, &CLASS_UNIVERSALPORT_TCP_SERVER::ReceiveDataFromPort);
  connect(socket, &QTcpSocket::disconnected, this, &CLASS_UNIVERSALPORT_TCP_SERVER::DisconnectClient);
}

void CLASS_UNIVERSALPORT_TCP_SERVER::ReceiveDataFromPort()
{
  QString identifier;
  QTcpSocket* socket = m_clients.Lookup(sender(), &identifier);
  if (!socket) {
    KY_TRACE_ERROR(QStringLiteral("Unknown TcpSocket"));
    return;
  }
  if (socket->bytesAvailable() <= 0)
    return;
  if (IsSignalMode()) {
    emit SIGNAL_NewDataAvailable(socket->readAll(), identifier);
    return;
  }
  if (!m_clients.HasQueue(identifier)) {
    KY_TRACE_ERROR(QStringLiteral("Unknown Client"));
    return;
  }
  m_clients.Enqueue(identifier, socket->readAll());
}

void CLASS_UNIVERSALPORT_TCP_SERVER::DisconnectClient()
{
  QString identifier;
  QTcpSocket* socket = m_clients.Lookup(sender(), &identifier);
  if (!socket) {
    KY_TRACE_ERROR(QStringLiteral("Unknown TcpSocket"));
    return;
  }
  if (!IsSignalMode()) {
    if (!m_clients.HasQueue(identifier)) {
      KY_TRACE_ERROR(QStringLiteral("Unknown Client"));
      return;
    }
    m_clients.ClearQueue(identifier);
  }
  ForgetClient(socket);
}

void CLASS_UNIVERSALPORT_TCP_SERVER::ForgetClient(QTcpSocket* socket)
{
  m_clients.Remove(socket);
  socket->close();
  socket->deleteLater();
  if (GetConnectionCount() > 0)
    SetConnectionCount(GetConnectionCount() - 1);
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::SendDataToClient(QByteArray const& data, QTcpSocket* socket)
{
  return socket->write(data) == data.size();
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::SendData(QByteArray const& data, QString const& client)
{
  if (m_sendBatchDepth > 0) {
    if (client.isEmpty()) {
      m_batchForAll += data;
      return true;
    }
    WriteBatch(); // what was gathered for everyone goes first
  }
  if (client.isEmpty())
    return WriteToAll(data, m_settings.GetForceFlushAfterSendData());
  QTcpSocket* socket = m_clients.FindByIdentifier(client);
  if (!socket)
    return false;
  bool const result = SendDataToClient(data, socket);
  if (m_settings.GetForceFlushAfterSendData())
    socket->flush();
  return result;
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::WriteToAll(QByteArray const& data, bool flush)
{
  bool result = true;
  m_clients.ForEach([&](QTcpSocket* socket) {
    result = SendDataToClient(data, socket) && result;
    if (flush)
      socket->flush();
  });
  return result;
}

void CLASS_UNIVERSALPORT_TCP_SERVER::EndSendBatch()
{
  if (m_sendBatchDepth > 0)
    --m_sendBatchDepth;
  if (m_sendBatchDepth == 0)
    WriteBatch();
}

void CLASS_UNIVERSALPORT_TCP_SERVER::WriteBatch()
{
  if (m_batchForAll.isEmpty())
    return;
  QByteArray bytes;
  bytes.swap(m_batchForAll);
  WriteToAll(bytes, false);
  if (!m_settings.GetForceFlushAfterSendData())
    return;
  // One flush per client for all the batches of this turn of the event loop, just before
  // the loop waits again (without the dispatcher, the sockets write on their next turn).
  m_flushPending = true;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CLASS_UNIVERSALPORT_TCP_SERVER::FlushAll,
            Qt::UniqueConnection);
}

void CLASS_UNIVERSALPORT_TCP_SERVER::FlushAll()
{
  if (!m_flushPending)
    return;
  m_flushPending = false;
  m_clients.ForEach([](QTcpSocket* socket) { socket->flush(); });
}

void CLASS_UNIVERSALPORT_TCP_SERVER::Close()
{
  WriteBatch();
  m_flushPending = false;
  m_clients.ForEach([](QTcpSocket* socket) { socket->flush(); }); // what was sent goes before the close
  for (QTcpSocket* socket : m_clients.Connections()) {
    socket->close(); // normally reports the disconnection at once, through DisconnectClient
    if (m_clients.Lookup(socket)) {
      // Unsent bytes held the socket in its closing state: drop them, we are closing.
      socket->abort();
      if (m_clients.Lookup(socket))
        ForgetClient(socket);
    }
  }
  m_clients.Clear();
  m_listener->close();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Closed"));
}

void CLASS_UNIVERSALPORT_TCP_SERVER::GetData(QByteArray* data, int size, QString const& client)
{
  if (data)
    m_clients.Read(data, size, client);
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::HasDataAvailable(QString const& client)
{
  return m_clients.HasData(client);
}

void CLASS_UNIVERSALPORT_TCP_SERVER::ConsumeData(int size, QString const& client)
{
  m_clients.Consume(size, client);
}
