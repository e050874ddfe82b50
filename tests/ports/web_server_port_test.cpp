/*
 * Tests the WebSocket server port with real QWebSocket clients on the loopback address.
 * WebTestClient connects to the listening port and collects the text messages it receives. The
 * fixture builds the port in signal or polling mode, records its connection count and data
 * signals, then configures a server name, client limit, address and port. AddClient waits until
 * the port's count has risen by one, so later sends and identifier checks can rely on the client
 * being registered. The tests cover UTF-8 conversion, broadcast and per-client sends, the client
 * limit, departures, polling, oversized messages and failed opens.
 */
#include "ports/web_server_port.h"
#include "support/tcp_test_client.h"
#include "support/trace_capture.h"

#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A real WebSocket client gathering the text messages it receives.
class WebTestClient
{
public:
  WebTestClient()
  {
    // The socket is the context object, so the connection ends with the client.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](QString const& message) { messages.append(message); });
  }
  bool Connect(quint16 port)
  {
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    return WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  // Builds the identifier the port is expected to give this client: the loopback address, an
  // underscore and the client's local port.
  QString Identifier() const { return "127.0.0.1_" + QString::number(socket.localPort()); }

  QWebSocket socket;
  QStringList messages;
};

struct WebPortFixture : ::testing::Test {
  void Build(bool signalMode, unsigned char maxClients = 0, unsigned short listenPort = 0)
  {
    port = std::make_unique<CLASS_UNIVERSALPORT_WEB_SERVER>(signalMode, nullptr);
    // Both connections are made before SetConfiguration and Open, so the first reports are
    // recorded.
    QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, port.get(),
                     [this](DWord count) { counts.push_back(count); });
    QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, port.get(),
                     [this](QByteArray const& data, QString const& client) {
                       chunks.append({data, client});
                     });
    port->SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER(
        "test", maxClients, QHostAddress(QHostAddress::LocalHost), listenPort, QWebSocketServer::NonSecureMode));
  }
  void BuildAndOpen(bool signalMode, unsigned char maxClients = 0)
  {
    Build(signalMode, maxClients);
    ASSERT_TRUE(port->Open());
    // "Open" is the status the web port reports on success, where the UDP port reports
    // "Connected".
    EXPECT_EQ(port->GetMessageStatus(), "Open");
  }
  WebTestClient& AddClient()
  {
    clients.push_back(std::make_unique<WebTestClient>());
    DWord const before = port->GetConnectionCount();
    EXPECT_TRUE(clients.back()->Connect(port->GetListeningPort()));
    // Comparing with the count taken before connecting keeps the wait right when several clients
    // are added in a row.
    EXPECT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == before + 1; }));
    return *clients.back();
  }

  std::vector<std::unique_ptr<WebTestClient>> clients;
  std::vector<DWord> counts;
  QList<QPair<QByteArray, QString>> chunks;
  // Last, so that it is destroyed first: closing reports to the records above.
  std::unique_ptr<CLASS_UNIVERSALPORT_WEB_SERVER> port;
};

TEST_F(WebPortFixture, TextMessagesArriveAsUtf8BytesWithTheClientIdentifier)
{
  BuildAndOpen(true);
  WebTestClient& client = AddClient();
  client.socket.sendTextMessage(QString());
  client.socket.sendTextMessage(QStringLiteral("{\"id\":\"été\"}"));
  ASSERT_TRUE(WaitUntil([&] { return !chunks.isEmpty(); }));
  Settle();
  ASSERT_EQ(chunks.size(), 1); // the empty message is ignored
  // The two "é" become the UTF-8 pairs C3 A9, so the chunk holds the message's UTF-8 form.
  EXPECT_EQ(chunks.first().first, QByteArray("{\"id\":\"\xC3\xA9t\xC3\xA9\"}"));
  EXPECT_EQ(chunks.first().second, client.Identifier());
  EXPECT_TRUE(chunks.first().second.startsWith("127.0.0.1_"));
  // In signal mode delivered data is not also queued for polling.
  EXPECT_FALSE(port->HasDataAvailable(client.Identifier()));
}

TEST_F(WebPortFixture, SendDataGoesOutAsOneTextMessagePerClient)
{
  BuildAndOpen(true);
  // A broadcast with no client connected still reports success.
  EXPECT_TRUE(port->SendData("nobody"));
  WebTestClient& first = AddClient();
  WebTestClient& second = AddClient();

  EXPECT_TRUE(port->SendData("{\"all\":1}"));
  EXPECT_TRUE(port->SendData("only", second.Identifier()));
  // An identifier that matches no client makes SendData return false.
  EXPECT_FALSE(port->SendData("lost", "127.0.0.1_1"));
  // A NUL ends the text: what precedes it is sent, and the send reports the shortfall.
  EXPECT_FALSE(port->SendData(QByteArray("cut\0tail", 8), first.Identifier()));
  // Bytes that are not UTF-8 cannot go out unchanged.
  EXPECT_FALSE(port->SendData(QByteArray("\xFF"), first.Identifier()));

  ASSERT_TRUE(WaitUntil([&] { return first.messages.size() == 3 && second.messages.size() == 2; }));
  // Only the first two messages of the first client are compared; the third comes from the
  // non-UTF-8 send and its content is not checked.
  EXPECT_EQ(first.messages.mid(0, 2), QStringList({"{\"all\":1}", "cut"}));
  EXPECT_EQ(second.messages, QStringList({"{\"all\":1}", "only"}));
}

TEST_F(WebPortFixture, ClientLimitAbortsTheExtraConnection)
{
  BuildAndOpen(true, 3);
  for (int i = 0; i < 3; ++i)
    AddClient();
  // Counts are cleared so that any report caused by the extra client would show.
  counts.clear();
  WebTestClient extra;
  extra.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port->GetListeningPort())));
  // The extra client bypasses AddClient because the count is not meant to rise; a fixed pause
  // gives the port time to refuse it.
  Settle(300);
  EXPECT_NE(extra.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(port->GetConnectionCount(), 3u);
  EXPECT_TRUE(counts.empty());
}

TEST_F(WebPortFixture, DepartureAndCloseAreCounted)
{
  BuildAndOpen(true);
  WebTestClient& first = AddClient();
  AddClient();
  AddClient();
  first.socket.close();
  ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 2; }));
  // Sending to the departed client's identifier fails, so the port no longer lists it.
  EXPECT_FALSE(port->SendData("x", first.Identifier()));
  counts.clear();

  TraceCapture traces;
  port->Close();
  // Close reports counts, the last of them 0.
  EXPECT_EQ(counts.back(), 0u);
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  EXPECT_EQ(port->GetMessageStatus(), "Closed");
  for (auto& client : clients)
    EXPECT_TRUE(WaitUntil([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; }));
  // Late disconnection notices of former clients change nothing.
  Settle();
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  // Any error traced while closing must end with "WebSocket Unknow"; another error fails the test
  // with its text.
  for (QString const& error : traces.errors())
    EXPECT_TRUE(error.endsWith("WebSocket Unknow")) << error.toStdString();
}

TEST_F(WebPortFixture, PollingQueuesOneChunkPerMessage)
{
  BuildAndOpen(false);
  WebTestClient& client = AddClient();
  client.socket.sendTextMessage("abc");
  client.socket.sendTextMessage("12345");
  QByteArray all;
  ASSERT_TRUE(WaitUntil([&] {
    all.clear();
    // With an empty client name GetData(-1) copies all 3 + 5 = 8 queued bytes without consuming
    // them.
    port->GetData(&all, -1, QString());
    return all.size() == 8;
  }));
  EXPECT_TRUE(chunks.isEmpty());
  QByteArray four;
  // Four bytes cross from the "abc" chunk into "12345"; consuming them leaves "2345".
  port->GetData(&four, 4, client.Identifier());
  EXPECT_EQ(four, "abc1");
  port->ConsumeData(4, client.Identifier());
  QByteArray rest;
  port->GetData(&rest, -1, client.Identifier());
  EXPECT_EQ(rest, "2345");
}

// A message far over any front-end message closes its own connection with a trace; the
// other clients keep being served. Up to the limit a message passes whole.
TEST_F(WebPortFixture, AnOversizedMessageClosesOnlyItsConnection)
{
  BuildAndOpen(true);
  WebTestClient& sender = AddClient();
  WebTestClient& other = AddClient();
  QString const identifier = sender.Identifier();
  // The exact limit, 1048576 bytes by the expected trace, must still arrive as one chunk; the
  // longer wait allows for the size.
  QString const atTheLimit(int(CLASS_UNIVERSALPORT_WEB_SERVER::kMaxIncomingMessageBytes), QLatin1Char('a'));
  sender.socket.sendTextMessage(atTheLimit);
  ASSERT_TRUE(WaitUntil([&] { return chunks.size() == 1; }, 10000));
  EXPECT_EQ(chunks.first().first.size(), atTheLimit.size());

  TraceCapture traces;
  // Several frames of one message, as well as one frame past the limit.
  sender.socket.setOutgoingFrameSize(256 * 1024);
  // 2 * 1024 * 1024 bytes in 256 * 1024 byte frames gives 8 frames, so the running total passes
  // 1048576 after the fourth.
  sender.socket.sendTextMessage(QString(2 * 1024 * 1024, QLatin1Char('b')));
  // The count drops from 2 to 1 when the sender's connection is closed.
  ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 1; }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return sender.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(traces.hasError("Message over the limit of 1048576 bytes from " + identifier + ": connection closed"))
      << traces.errors().join("\n").toStdString();
  // Nothing of the oversized message is delivered; only the first chunk remains.
  EXPECT_EQ(chunks.size(), 1);

  WebTestClient& single = AddClient();
  // This client keeps its default frame size, so the limit is also checked without the framing set
  // above.
  single.socket.sendTextMessage(QString(2 * 1024 * 1024, QLatin1Char('c')));
  ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 1; }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return single.socket.state() == QAbstractSocket::UnconnectedState; }));

  other.socket.sendTextMessage("still here");
  ASSERT_TRUE(WaitUntil([&] { return chunks.size() == 2; }));
  EXPECT_EQ(chunks.last().first, "still here");
  // A broadcast after both closures still reaches the remaining client.
  EXPECT_TRUE(port->SendData("answer"));
  EXPECT_TRUE(WaitUntil([&] { return other.messages.contains("answer"); }));
}

TEST_F(WebPortFixture, OpenFailsWithATraceWhenThePortIsTaken)
{
  QTcpServer occupant;
  ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
  // The occupant holds the port, so listening on it is expected to fail.
  Build(true, 0, occupant.serverPort());
  TraceCapture traces;
  EXPECT_FALSE(port->Open());
  EXPECT_TRUE(traces.hasError("Failed to configure Web Server with Address : 127.0.0.1 Port : " +
                              QString::number(occupant.serverPort())));
  // A failed open leaves the status "Undefined" rather than "Open".
  EXPECT_EQ(port->GetMessageStatus(), "Undefined");
}

TEST(WebPortSettings, DefaultsAndCopies)
{
  CLASS_UNIVERSALPORT_WEB_SERVER port(true, nullptr);
  // Non-default values in every field prove that GetConfiguration overwrites them all.
  CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER settings("x", 9, QHostAddress("10.0.0.1"), 9, QWebSocketServer::SecureMode);
  port.GetConfiguration(&settings);
  EXPECT_EQ(settings.GetServerName(), "Unknow");
  EXPECT_EQ(settings.GetMaxConnectedClient(), 0);
  EXPECT_EQ(settings.GetServerAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(settings.GetServerPort(), 0);
  EXPECT_EQ(settings.GetSecureMode(), QWebSocketServer::NonSecureMode);
  // Without a configuration there is no server to open.
  TraceCapture traces;
  // With the default port 0 Open still fails, with the same trace form as for a taken port.
  EXPECT_FALSE(port.Open());
  EXPECT_TRUE(traces.hasError("Failed to configure Web Server with Address : 127.0.0.1 Port : 0"));
}

} // namespace
