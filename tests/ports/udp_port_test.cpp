/*
 * Exercises the UDP port against a real QUdpSocket peer on the loopback address. The fixture binds
 * the peer to a free port and gathers every datagram it reads. Build creates the port in signal or
 * polling mode, hands it to the recorder and configures it to send to the peer. PeerSend writes to
 * whatever port the port reports as bound, so Open must succeed before the peer sends. The tests
 * cover defaults, traffic in both directions, empty datagrams, a bind clash, polling reads with
 * partial consumption, and error codes reported by name.
 */
#include "ports/udp_port.h"
#include "single_peer_port_recorder.h"
#include "support/trace_capture.h"
#include "support/wait.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A UDP port bound on 127.0.0.1 (any free port) that sends to a peer socket bound there too.
struct UdpPortFixture : ::testing::Test {
  void SetUp() override
  {
    // Port 0 lets the system pick a free port; Build reads it back through peer.localPort() as the
    // port's remote port.
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [this] {
      while (peer.hasPendingDatagrams()) {
        // Sizing the buffer from pendingDatagramSize reads each datagram whole; a zero-length
        // datagram appends an empty entry.
        QByteArray datagram(static_cast<int>(peer.pendingDatagramSize()), '\0');
        peer.readDatagram(datagram.data(), datagram.size());
        peerReceived.append(datagram);
      }
    });
  }
  void Build(bool signalMode, quint16 localPort = 0)
  {
    port = std::make_unique<CLASS_UNIVERSALPORT_UDP>(signalMode, nullptr);
    // Watching starts before SetConfiguration and Open, so the recorder sees the first status and
    // count reports that the two-way test expects.
    record.Watch(port.get());
    port->SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_UDP(QHostAddress(QHostAddress::LocalHost), localPort,
                                                            QHostAddress(QHostAddress::LocalHost), peer.localPort()));
  }
  void PeerSend(QByteArray const& bytes)
  {
    // The destination is the port's bound local port, so this only works after Open; with
    // localPort 0 that is the port the system chose.
    ASSERT_EQ(peer.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), port->GetBoundPort()), bytes.size());
  }

  QUdpSocket peer;
  QList<QByteArray> peerReceived;
  SinglePeerPortRecorder record;
  std::unique_ptr<CLASS_UNIVERSALPORT_UDP> port;
};

TEST_F(UdpPortFixture, DefaultsAreLocalPorts5000And5010)
{
  CLASS_UNIVERSALPORT_UDP fresh(true, nullptr);
  // The settings start with other values, so the checks prove that GetConfiguration overwrites
  // every field.
  CLASS_UNIVERSALPORT_SETTINGS_UDP settings(QHostAddress("10.1.2.3"), 1, QHostAddress("10.1.2.4"), 2);
  fresh.GetConfiguration(&settings);
  EXPECT_EQ(settings.GetLocalAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(settings.GetLocalPort(), 5000);
  EXPECT_EQ(settings.GetRemoteAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(settings.GetRemotePort(), 5010);
}

TEST_F(UdpPortFixture, DatagramsGoBothWaysOneChunkEach)
{
  Build(true);
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(port->GetMessageStatus(), "Connected");
  EXPECT_EQ(port->GetConnectionCount(), 1u);

  // The client argument is ignored for UDP: both datagrams still reach the single peer, in order.
  EXPECT_TRUE(port->SendData("one", "ignored"));
  EXPECT_TRUE(port->SendData("two"));
  ASSERT_TRUE(WaitUntil([this] { return peerReceived.size() == 2; }));
  EXPECT_EQ(peerReceived, (QList<QByteArray>{"one", "two"}));

  PeerSend("first");
  PeerSend("second");
  ASSERT_TRUE(WaitUntil([this] { return record.chunks.size() == 2; }));
  EXPECT_EQ(record.chunks, (QList<QByteArray>{"first", "second"}));
  // Each datagram becomes one chunk with an empty client identifier.
  EXPECT_EQ(record.clients, QStringList({"", ""}));

  port->Close();
  EXPECT_EQ(port->GetMessageStatus(), "Disconnected");
  // The count is reported as 1 on Open and 0 on Close.
  EXPECT_EQ(record.counts, (std::vector<DWord>{1, 0}));
  EXPECT_EQ(record.statuses, QStringList({"Connected", "Disconnected"}));
}

TEST_F(UdpPortFixture, EmptyDatagramGivesNothingAndDoesNotHoldBackTheNextOne)
{
  Build(true);
  ASSERT_TRUE(port->Open());
  PeerSend(QByteArray());
  PeerSend("after");
  ASSERT_TRUE(WaitUntil([this] { return !record.chunks.isEmpty(); }));
  // The pause after "after" arrives gives a late chunk time to appear, so the check proves the
  // empty datagram yields no chunk at all.
  Settle(50);
  EXPECT_EQ(record.chunks, QList<QByteArray>{"after"});
}

TEST_F(UdpPortFixture, TakenLocalPortFailsToBindAndSendingThenFails)
{
  // Using the peer's own port as the local port makes the bind clash with the already bound peer.
  Build(true, peer.localPort());
  EXPECT_FALSE(port->Open());
  EXPECT_EQ(port->GetMessageStatus(), "Bind Failed");
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  EXPECT_TRUE(record.counts.empty());
  TraceCapture traces;
  EXPECT_FALSE(port->SendData("x"));
  EXPECT_TRUE(traces.hasError("Socket is not bound"));
}

TEST_F(UdpPortFixture, PollingReadsAndConsumesAcrossChunksAndCloseEmptiesTheQueue)
{
  Build(false);
  ASSERT_TRUE(port->Open());
  PeerSend("abc");
  PeerSend("defgh");
  QByteArray out;
  // In polling mode nothing is signalled; GetData with -1 copies all queued bytes, 3 + 5 = 8
  // across two datagrams, without consuming them, so the lambda clears out on each try.
  ASSERT_TRUE(WaitUntil([&] {
    out.clear();
    port->GetData(&out, -1, QString());
    return out.size() == 8;
  }));
  EXPECT_TRUE(record.chunks.isEmpty());
  out.clear();
  // Four bytes span the boundary of "abc" and "defgh"; ConsumeData(4) then drops "abc" and "d",
  // leaving "efgh".
  port->GetData(&out, 4, QString());
  EXPECT_EQ(out, "abcd");
  port->ConsumeData(4, QString());
  out.clear();
  port->GetData(&out, -1, QString());
  EXPECT_EQ(out, "efgh");
  // A zero length reads and consumes nothing, so data stays available until Close empties the
  // queue.
  port->GetData(&out, 0, QString());
  port->ConsumeData(0, QString());
  EXPECT_TRUE(port->HasDataAvailable(QString()));
  port->Close();
  EXPECT_FALSE(port->HasDataAvailable(QString()));
}

TEST_F(UdpPortFixture, ErrorCodesLeaveByNameAndUnknownCodesAsEmptyText)
{
  Build(true);
  for (int code : {-1, 0, 22, 31}) // 31: within the enumeration's range, in no row
    ASSERT_TRUE(QMetaObject::invokeMethod(
        port.get(), "ReceiveErrorFromPort", Qt::DirectConnection,
        Q_ARG(QAbstractSocket::SocketError, static_cast<QAbstractSocket::SocketError>(code))));
  // Known codes -1, 0 and 22 come out as their enumerator names; 31 gives an empty text.
  EXPECT_EQ(record.errors, QStringList({"UnknownSocketError", "ConnectionRefusedError", "TemporaryError", ""}));
}

} // namespace
