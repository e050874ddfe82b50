#include "ports/tcp_server_port.h"

#include "traces/traces.h"

#include <QAbstractEventDispatcher>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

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
    : ServerPortBase(signalMode, parent, QStringLiteral("Unknown TcpSocket")), m_listener(new QTcpServer(this)),
      m_unsentOutputLimit(new UnsentOutputLimit(
          [this](QTcpSocket* socket, qint64 unsent, qint64 limit) { DropSlowClient(socket, unsent, limit); }, this))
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
  m_clients.Admit(socket, m_settings.GetMaxConnectedClient(), [this](QTcpSocket* admitted) {
    admitted->setSocketOption(QAbstractSocket::LowDelayOption, m_settings.GetLowDelay() ? 1 : 0);
    admitted->setSocketOption(QAbstractSocket::KeepAliveOption, m_settings.GetKeepAlive() ? 1 : 0);
    // What a client sends faster than we take it waits in the kernel, not in our memory: a
    // read hands on at most this much at a time.
    admitted->setReadBufferSize(kReadChunkBytes);
    connect(admitted, &QTcpSocket::readyRead, this, &CLASS_UNIVERSALPORT_TCP_SERVER::ReceiveDataFromPort);
    connect(admitted, &QTcpSocket::disconnected, this, &CLASS_UNIVERSALPORT_TCP_SERVER::DisconnectClient);
  });
}

void CLASS_UNIVERSALPORT_TCP_SERVER::ReceiveDataFromPort()
{
  QString identifier;
  QTcpSocket* socket = m_clients.Sender(sender(), &identifier);
  if (!socket || socket->bytesAvailable() <= 0)
    return;
  m_clients.Deliver(identifier, [socket] {
    // Exactly what the socket holds (at most its read buffer size), in one allocation.
    QByteArray chunk(int(socket->bytesAvailable()), Qt::Uninitialized);
    qint64 const read = socket->read(chunk.data(), chunk.size());
    chunk.resize(int(qMax<qint64>(read, 0)));
    return chunk;
  });
}

void CLASS_UNIVERSALPORT_TCP_SERVER::DisconnectClient()
{
  m_clients.Depart(sender());
}

void CLASS_UNIVERSALPORT_TCP_SERVER::CloseClient(QString const& client)
{
  QTcpSocket* const socket = m_clients.Find(client);
  if (!socket)
    return;
  m_clients.Drop(socket);
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::SendDataToClient(QByteArray const& data, QTcpSocket* socket)
{
  qint64 const unsentBefore = socket->bytesToWrite();
  // Bytes meant to leave at once go straight to the connection when nothing of ours waits
  // before them: through the socket's own buffer, each write would arm its write notifier
  // and wake the event loop once more, only for the flush that follows to disarm it. What
  // the connection does not take now (or cannot take: an error) goes the usual way, after
  // what was sent, and the socket reports any error itself when it writes.
  qint64 sent = 0;
  if (m_settings.GetForceFlushAfterSendData() && unsentBefore == 0 &&
      socket->state() == QAbstractSocket::ConnectedState && !data.isEmpty()) {
    ssize_t const written =
        ::send(int(socket->socketDescriptor()), data.constData(), size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    sent = written > 0 ? written : 0;
  }
  bool result = true;
  if (sent < data.size()) {
    result = socket->write(data.constData() + sent, data.size() - sent) == data.size() - sent;
    m_bufferedSinceFlush = true;
  }
  m_unsentOutputLimit->Check(socket, unsentBefore);
  return result;
}

void CLASS_UNIVERSALPORT_TCP_SERVER::SetUnsentOutputLimits(qint64 softBytes, int holdMs, qint64 hardBytes)
{
  m_unsentOutputLimit->SetLimits(softBytes, holdMs, hardBytes);
}

void CLASS_UNIVERSALPORT_TCP_SERVER::DropSlowClient(QTcpSocket* socket, qint64 unsent, qint64 limit)
{
  QString identifier;
  if (!m_clients.Lookup(socket, &identifier))
    return;
  KY_TRACE_ERROR("Client " + identifier + " on port " + QString::number(GetListeningPort()) + " left " +
                 QString::number(unsent) + " bytes unread, over the limit of " + QString::number(limit) +
                 " bytes: connection closed");
  m_clients.Drop(socket);
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::SendData(QByteArray const& data, QString const& client)
{
  if (m_sendBatchDepth > 0) {
    if (client.isEmpty()) {
      m_batchForAll.append(data.constData(), data.size()); // copied: the caller may reuse its buffer
      return true;
    }
    WriteBatch(); // what was gathered for everyone goes first
  }
  if (client.isEmpty())
    return WriteToAll(data, m_settings.GetForceFlushAfterSendData());
  QTcpSocket* socket = m_clients.Find(client);
  if (!socket)
    return false;
  bool const result = SendDataToClient(data, socket);
  if (m_settings.GetForceFlushAfterSendData())
    socket->flush();
  return result;
}

bool CLASS_UNIVERSALPORT_TCP_SERVER::WriteToAll(QByteArray const& data, bool flush)
{
  // Every client gets the bytes before any is flushed: a flush may find a client gone, and
  // what its departure sends must come after these bytes for everyone.
  bool result = true;
  m_clients.ForEach([&](QTcpSocket* socket) { result = SendDataToClient(data, socket) && result; });
  if (flush)
    m_clients.ForEach([](QTcpSocket* socket) { socket->flush(); });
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
  // The storage serves the next batch, unless another was started meanwhile (a large one is
  // let go).
  if (m_batchForAll.isNull() && bytes.isDetached() && bytes.capacity() <= kReadChunkBytes) {
    bytes.reserve(bytes.size()); // keeps the storage through resize(0)
    bytes.resize(0);
    m_batchForAll.swap(bytes);
  }
  // Nothing waits in a socket's buffer (it all went straight to the connections): there is
  // nothing to flush.
  if (!m_settings.GetForceFlushAfterSendData() || !m_bufferedSinceFlush)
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
  m_bufferedSinceFlush = false;
  m_clients.ForEach([](QTcpSocket* socket) { socket->flush(); });
}

void CLASS_UNIVERSALPORT_TCP_SERVER::Close()
{
  WriteBatch();
  m_flushPending = false;
  m_clients.ForEach([](QTcpSocket* socket) { socket->flush(); }); // what was sent goes before the close
  for (QTcpSocket* socket : m_clients.Connections()) {
    socket->close(); // normally reports the disconnection at once, through DisconnectClient
    if (m_clients.IsRegistered(socket)) {
      // Unsent bytes held the socket in its closing state: drop them, we are closing.
      socket->abort();
      if (m_clients.IsRegistered(socket))
        m_clients.Forget(socket);
    }
  }
  m_clients.Clear();
  m_listener->close();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Closed"));
}
