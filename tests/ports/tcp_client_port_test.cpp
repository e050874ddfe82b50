/*
 * Tests the TCP client port against a QTcpServer listening on a free local port. The server keeps
 * the last socket it accepted as the peer and collects what it reads, while a recorder logs the
 * port's counts, statuses, chunks and errors. Open only starts a connection, so tests wait for
 * "Connected", or for the peer to appear, before they exchange bytes.
 */
#include "ports/tcp_client_port.h"
#include "single_peer_port_recorder.h"
#include "support/trace_capture.h"
#include "support/wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A TCP client port and a real server on 127.0.0.1, any free port.
struct TcpClientFixture : ::testing::Test {
  void SetUp() override
  {
    // Port 0 lets the system pick a free port, read back with serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // Only the newest connection is kept, so after a reconnect the peer is the new socket.
      peer = server.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [this] { peerReceived += peer->readAll(); });
    });
  }
  void Build(bool signalMode, quint16 serverPort)
  {
    port = std::make_unique<CLASS_UNIVERSALPORT_TCP_CLIENT>(signalMode, nullptr);
    record.Watch(port.get());
    // The configuration is set right after construction, before any Open.
    port->SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT(QHostAddress(QHostAddress::LocalHost), serverPort));
  }
  void BuildAndConnect(bool signalMode)
  {
    Build(signalMode, server.serverPort());
    ASSERT_TRUE(port->Open());
    // Waits for both ends: the server has accepted the connection and the port counts one.
    ASSERT_TRUE(WaitUntil([this] { return peer && port->GetConnectionCount() == 1; }));
  }
  void PeerSend(QByteArray const& bytes)
  {
    peer->write(bytes);
    peer->flush();
  }

  QTcpServer server;
  QTcpSocket* peer = nullptr;
  QByteArray peerReceived;
  SinglePeerPortRecorder record;
  std::unique_ptr<CLASS_UNIVERSALPORT_TCP_CLIENT> port;
};

TEST_F(TcpClientFixture, DefaultsAreLocalHostAndPortZero)
{
  CLASS_UNIVERSALPORT_TCP_CLIENT fresh(true, nullptr);
  // Filled with other values, so the defaults read back show GetConfiguration overwrote them.
  CLASS_UNIVERSALPORT_SETTINGS_TCP_CLIENT settings(QHostAddress("10.1.2.3"), 77);
  fresh.GetConfiguration(&settings);
  EXPECT_EQ(settings.GetServerAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(settings.GetServerPort(), 0);
  EXPECT_EQ(fresh.GetMessageStatus(), "Undefined");
}

TEST_F(TcpClientFixture, ConnectsExchangesBytesAndReportsThePeerLeaving)
{
  Build(true, server.serverPort());
  ASSERT_TRUE(port->Open());
  // Open returns before the connection is made, and the status at that point says it is still
  // trying.
  EXPECT_EQ(port->GetMessageStatus(), "Try to connect");
  ASSERT_TRUE(WaitUntil([this] { return port->GetMessageStatus() == "Connected"; }));
  EXPECT_EQ(port->GetConnectionCount(), 1u);
  ASSERT_TRUE(WaitUntil([this] { return peer != nullptr; }));

  PeerSend("from server");
  ASSERT_TRUE(WaitUntil([this] { return !record.chunks.isEmpty(); }));
  EXPECT_EQ(record.chunks.join(), "from server");
  // A single-peer port reports an empty client identifier.
  EXPECT_EQ(record.clients.front(), "");
  // The identifier is accepted but makes no difference; the one server still receives the bytes.
  EXPECT_TRUE(port->SendData("from client", "any identifier"));
  ASSERT_TRUE(WaitUntil([this] { return peerReceived.size() >= 11; }));
  EXPECT_EQ(peerReceived, "from client");

  peer->disconnectFromHost();
  ASSERT_TRUE(WaitUntil([this] { return port->GetMessageStatus() == "Disconnected"; }));
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  EXPECT_EQ(record.counts, (std::vector<DWord>{1, 0}));
  EXPECT_EQ(record.statuses, QStringList({"Try to connect", "Connected", "Disconnected"}));
  // Besides the status change, the port passes the socket's error name on.
  EXPECT_TRUE(record.errors.contains("RemoteHostClosedError"));
}

TEST_F(TcpClientFixture, RefusedConnectionKeepsTryingStatusAndReportsTheErrorName)
{
  // Listens only to be handed a free port, then closes, so nothing listens there when the port
  // connects.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  quint16 const refusedPort = closed.serverPort();
  closed.close();
  Build(true, refusedPort);
  // Open still succeeds, since only the later connection attempt is refused.
  EXPECT_TRUE(port->Open());
  ASSERT_TRUE(WaitUntil([this] { return !record.errors.isEmpty(); }));
  EXPECT_EQ(record.errors, QStringList{"ConnectionRefusedError"});
  EXPECT_EQ(port->GetMessageStatus(), "Try to connect");
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  // No connection was ever made, so no count is reported.
  EXPECT_TRUE(record.counts.empty());
}

TEST_F(TcpClientFixture, SendingWithoutConnectionFails)
{
  Build(true, server.serverPort());
  TraceCapture traces;
  EXPECT_FALSE(port->SendData("x"));
  EXPECT_TRUE(traces.hasError("Socket is not connected"));
}

TEST_F(TcpClientFixture, PollingModeKeepsQueuedChunksAfterClose)
{
  BuildAndConnect(false);
  PeerSend("abc");
  ASSERT_TRUE(WaitUntil([this] { return port->HasDataAvailable(QString()); }));
  EXPECT_TRUE(record.chunks.isEmpty());
  port->Close();
  EXPECT_EQ(port->GetMessageStatus(), "Closed");
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  // Unlike the serial port, closing keeps queued chunks readable.
  ASSERT_TRUE(port->HasDataAvailable(QString()));
  QByteArray out;
  port->GetData(&out, 2, QString());
  EXPECT_EQ(out, "ab");
  // -1 removes everything left, including the "c" that was never read.
  port->ConsumeData(-1, QString());
  EXPECT_FALSE(port->HasDataAvailable(QString()));
}

TEST_F(TcpClientFixture, ReconnectsAfterClose)
{
  BuildAndConnect(true);
  port->Close();
  // Cleared so the wait below sees only the socket accepted for the new connection.
  peer = nullptr;
  ASSERT_TRUE(port->Open());
  ASSERT_TRUE(WaitUntil([this] { return peer && port->GetMessageStatus() == "Connected"; }));
  EXPECT_TRUE(port->SendData("again"));
  // peerReceived holds bytes from both connections, so only its end is checked.
  ASSERT_TRUE(WaitUntil([this] { return peerReceived.endsWith("again"); }));
}

} // namespace
