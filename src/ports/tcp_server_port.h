#pragma once

#include "ports/server_port_base.h"
#include "ports/unsent_output_limit.h"

#include <QHostAddress>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

class CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER : public CLASS_UNIVERSALPORT_SETTINGS
{
public:
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER() = default;
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(quint8 maxConnectedClient, QHostAddress const& serverAddress,
                                          quint16 serverPort, bool keepAlive, bool lowDelay,
                                          bool forceFlushAfterSendData);

  quint8 GetMaxConnectedClient() const { return m_maxConnectedClient; }
  QHostAddress const& GetServerAddress() const { return m_serverAddress; }
  quint16 GetServerPort() const { return m_serverPort; }
  bool GetKeepAlive() const { return m_keepAlive; }
  bool GetLowDelay() const { return m_lowDelay; }
  bool GetForceFlushAfterSendData() const { return m_forceFlushAfterSendData; }

  void SetMaxConnectedClient(quint8 value) { m_maxConnectedClient = value; }
  void SetServerAddress(QHostAddress const& value) { m_serverAddress = value; }
  void SetServerPort(quint16 value) { m_serverPort = value; }
  void SetKeepAlive(bool value) { m_keepAlive = value; }
  void SetLowDelay(bool value) { m_lowDelay = value; }
  void SetForceFlushAfterSendData(bool value) { m_forceFlushAfterSendData = value; }

private:
  quint8 m_maxConnectedClient = 0; // 0: no limit
  QHostAddress m_serverAddress = QHostAddress(QHostAddress::LocalHost);
  quint16 m_serverPort = 0;
  bool m_keepAlive = false;
  bool m_lowDelay = false;
  bool m_forceFlushAfterSendData = false;
};

// The TCP server kind of port: listens on one address and port, accepts clients up to a
// limit and carries raw bytes both ways.
class CLASS_UNIVERSALPORT_TCP_SERVER : public ServerPortBase<QTcpSocket>
{
  Q_OBJECT

public:
  static constexpr qint64 kReadChunkBytes = 64 * 1024;

  CLASS_UNIVERSALPORT_TCP_SERVER(bool signalMode, QObject* parent);
  ~CLASS_UNIVERSALPORT_TCP_SERVER() override;

  void SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER const& settings);
  void GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER* settings) const;

  bool Open() override;
  void Close() override;
  bool SendData(QByteArray const& data, QString const& client = QString()) override;

  bool SendDataToClient(QByteArray const& data, QTcpSocket* socket);
  // Clients that do not read what is sent to them are dropped (see UnsentOutputLimit);
  // tests set small limits.
  void SetUnsentOutputLimits(qint64 softBytes, int holdMs, qint64 hardBytes);

  // Closes one client's connection at once, dropping its unsent bytes; its departure is
  // reported as any other. Nothing happens for an identifier that is not connected.
  void CloseClient(QString const& client);

  // Identifiers of the connected clients, oldest first.
  QStringList const& GetClientIdentifiers() const { return m_clients.Identifiers(); }
  // The port actually listened on (differs from the settings when they ask for port 0).
  quint16 GetListeningPort() const;

  // Between these two calls (they nest), bytes sent to every client are gathered and
  // written once per client when the outermost batch ends, instead of once per line and
  // client: the answers to one received chunk leave together, and the flush that
  // ForceFlushAfterSendData asks for happens once per client when control returns to the
  // event loop. SendData reports true for gathered bytes. Bytes for one client, and Close,
  // first write out what was gathered, so the order of the bytes never changes.
  void BeginSendBatch() { ++m_sendBatchDepth; }
  void EndSendBatch();
  // Whether SendData to every client would reach anyone: a client is connected or a batch
  // is gathering. When not, the caller need not build the bytes.
  bool CanDeliver() const { return m_sendBatchDepth > 0 || !m_clients.Identifiers().isEmpty(); }

public slots:
  virtual void ReceiveDataFromPort();

protected slots:
  void ConnectNewClient();
  void DisconnectClient();

private:
  bool WriteToAll(QByteArray const& data, bool flush);
  void WriteBatch();
  void FlushAll();
  void DropSlowClient(QTcpSocket* socket, qint64 unsent, qint64 limit);

  QTcpServer* m_listener;
  UnsentOutputLimit* m_unsentOutputLimit;
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER m_settings;
  int m_sendBatchDepth = 0;
  QByteArray m_batchForAll;    // gathered by an open batch, for every client
  bool m_flushPending = false; // a batch wrote bytes that FlushAll has not flushed yet
  // Some bytes went into a socket's buffer (not straight to the connection) since FlushAll
  // last ran.
  bool m_bufferedSinceFlush = false;
};
