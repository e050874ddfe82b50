#include "ports/tcp_server_port.h"
#include "support/short_lived_connection.h"
#include "support/tcp_test_client.h"
#include "support/trace_capture.h"

#include <QTcpServer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A TCP server port on 127.0.0.1, any free port, recording what it reports.
struct TcpPortFixture : ::testing::Test {
  // A maxClients of 0 sets no limit that eight clients reach. forceFlush is on for the tests that
  // push large amounts of data.
  void Build(bool signalMode, quint8 maxClients = 0, bool forceFlush = false)
  {
    port = std::make_unique<CLASS_UNIVERSALPORT_TCP_SERVER>(signalMode, nullptr);
    QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, port.get(),
                     [this](DWord count) { counts.push_back(count); });
    QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_StatusChanged, port.get(),
                     [this](QString const& status) { statuses.append(status); });
    QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, port.get(),
                     [this](QByteArray const& data, QString const& client) {
                       chunks.append({data, client});
                     });
    // The arguments are, in order: client limit, address, port, keep-alive, low delay and force
    // flush, as SettingsAreCopiedInAndOut reads them back. Port 0 asks for any free port, found
    // afterwards with GetListeningPort.
    port->SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(maxClients, QHostAddress(QHostAddress::LocalHost), 0,
                                                                   false, false, forceFlush));
  }
  void BuildAndOpen(bool signalMode, quint8 maxClients = 0)
  {
    Build(signalMode, maxClients);
    ASSERT_TRUE(port->Open());
  }
  // Connects a client and waits until the port has counted it.
  TcpTestClient& AddClient()
  {
    // Each client is held by a unique_ptr, so the reference returned stays valid while the vector
    // grows.
    clients.push_back(std::make_unique<TcpTestClient>());
    // The count is taken before connecting, so the wait ends only when this client, not an earlier
    // one, has been counted.
    DWord const before = port->GetConnectionCount();
    EXPECT_TRUE(clients.back()->Connect(port->GetListeningPort()));
    EXPECT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == before + 1; }));
    return *clients.back();
  }

  std::vector<std::unique_ptr<TcpTestClient>> clients;
  std::vector<DWord> counts;
  QStringList statuses;
  QList<QPair<QByteArray, QString>> chunks;
  // Last, so that it is destroyed first: closing reports to the records above.
  std::unique_ptr<CLASS_UNIVERSALPORT_TCP_SERVER> port;
};

TEST_F(TcpPortFixture, StatusFollowsOpenAndCloseAndAClosedPortReopens)
{
  Build(true);
  EXPECT_EQ(port->GetMessageStatus(), "Undefined");
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(port->GetMessageStatus(), "Open");
  port->Close();
  EXPECT_EQ(port->GetMessageStatus(), "Closed");
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(statuses, QStringList({"Open", "Closed", "Open"}));
  // Closing reports a count of 0 even with no client, and opening reports none.
  EXPECT_EQ(counts, std::vector<DWord>{0});
}

TEST_F(TcpPortFixture, OpenFailsWithATraceWhenAlreadyListeningOrThePortIsTaken)
{
  BuildAndOpen(true);
  TraceCapture traces;
  // A second Open on a listening port fails and leaves the status as it was.
  EXPECT_FALSE(port->Open());
  // The trace shows the configured port 0, not the port actually being listened on.
  EXPECT_TRUE(traces.hasError("Failed to configure TCP Server with Address : 127.0.0.1 Port : 0"));
  EXPECT_EQ(port->GetMessageStatus(), "Open");

  QTcpServer occupant;
  // Holds a port so the second server port cannot listen on it.
  ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
  CLASS_UNIVERSALPORT_TCP_SERVER second(true, nullptr);
  second.SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(0, QHostAddress(QHostAddress::LocalHost),
                                                                  occupant.serverPort(), false, false, false));
  QSignalSpy statusSpy(&second, &CLASS_UNIVERSALPORT::SIGNAL_StatusChanged);
  EXPECT_FALSE(second.Open());
  EXPECT_TRUE(traces.hasError("Failed to configure TCP Server with Address : 127.0.0.1 Port : " +
                              QString::number(occupant.serverPort())));
  EXPECT_EQ(second.GetMessageStatus(), "Undefined");
  // A failed first Open leaves the status "Undefined" and emits no status change.
  EXPECT_EQ(statusSpy.count(), 0);
}

TEST_F(TcpPortFixture, ClientsAreNamedByAddressAndPortAndDeliverChunksInSignalMode)
{
  BuildAndOpen(true);
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  EXPECT_NE(first.Identifier(), second.Identifier());
  // Identifiers are listed in the order the clients connected.
  EXPECT_EQ(port->GetClientIdentifiers(), QStringList({first.Identifier(), second.Identifier()}));

  second.Send("hello");
  ASSERT_TRUE(WaitUntil([&] { return !chunks.isEmpty(); }));
  EXPECT_EQ(chunks.first().first, "hello");
  // Each chunk comes with the identifier of the client that sent it.
  EXPECT_EQ(chunks.first().second, second.Identifier());
  // Signal mode keeps no queue.
  EXPECT_FALSE(port->HasDataAvailable(second.Identifier()));
  QByteArray copied;
  port->GetData(&copied, -1, QString());
  // GetData with the empty identifier copies nothing, as no chunk is kept.
  EXPECT_TRUE(copied.isEmpty());
}

TEST_F(TcpPortFixture, ClientLimitAbortsTheExtraConnectionWithoutCountingIt)
{
  BuildAndOpen(true, 5);
  for (int i = 0; i < 5; ++i)
    AddClient();
  // Forgets the counts of the five admitted clients, so only what follows is checked.
  counts.clear();

  QTcpSocket extra;
  QSignalSpy extraDisconnected(&extra, &QTcpSocket::disconnected);
  extra.connectToHost(QHostAddress::LocalHost, port->GetListeningPort());
  // The extra connection reaches the listening socket and is then ended by the port, so the client
  // sees it close.
  EXPECT_TRUE(WaitUntil([&] { return extraDisconnected.count() == 1; }));
  // Gives any late count change time to show before the checks.
  Settle();
  EXPECT_EQ(port->GetConnectionCount(), 5u);
  EXPECT_TRUE(counts.empty());

  clients.front()->Socket().disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 4; }));
  AddClient();
  EXPECT_EQ(port->GetConnectionCount(), 5u);
  // One count is reported as the first client left and one as its successor arrived; the refused
  // connection added none.
  EXPECT_EQ(counts, (std::vector<DWord>{4, 5}));
}

TEST_F(TcpPortFixture, NoLimitAcceptsManyClients)
{
  BuildAndOpen(true, 0);
  for (int i = 0; i < 8; ++i)
    AddClient();
  EXPECT_EQ(port->GetConnectionCount(), 8u);
}

TEST_F(TcpPortFixture, SendDataAddressesOneClientOrAll)
{
  BuildAndOpen(true);
  EXPECT_TRUE(port->SendData("nobody")); // no client: nothing to fail
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();

  EXPECT_TRUE(port->SendData("all"));
  EXPECT_TRUE(port->SendData("one", second.Identifier()));
  // Uses an identifier shaped like a client's but held by none, so the send fails and no client
  // gets "lost".
  EXPECT_FALSE(port->SendData("lost", "127.0.0.1_1"));
  // The second client gets "all" then "one", 6 bytes; the first gets only "all", 3.
  ASSERT_TRUE(second.WaitForBytes(6));
  ASSERT_TRUE(first.WaitForBytes(3));
  // Lets any stray bytes arrive, so Take shows all that each client got.
  Settle();
  EXPECT_EQ(first.Take(), "all");
  EXPECT_EQ(second.Take(), "allone");
}

TEST_F(TcpPortFixture, CloseDisconnectsEveryClientAndReportsEachDeparture)
{
  BuildAndOpen(true);
  for (int i = 0; i < 3; ++i)
    AddClient();
  counts.clear();
  statuses.clear();
  port->Close();
  // The three departures count down 2, 1, 0, and the close itself adds one more 0, as the empty
  // close below also does.
  EXPECT_EQ(counts, (std::vector<DWord>{2, 1, 0, 0}));
  // Only one status change is reported, however many clients were dropped.
  EXPECT_EQ(statuses, QStringList({"Closed"}));
  EXPECT_TRUE(port->GetClientIdentifiers().isEmpty());
  for (auto& client : clients)
    EXPECT_TRUE(client->WaitForDisconnection());

  // Closing a port that holds nothing still reports both.
  counts.clear();
  port->Close();
  EXPECT_EQ(counts, std::vector<DWord>{0});
  EXPECT_EQ(statuses, QStringList({"Closed", "Closed"}));
}

TEST_F(TcpPortFixture, ADepartingClientIsForgotten)
{
  BuildAndOpen(true);
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  QString const firstId = first.Identifier();
  first.Socket().disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 1; }));
  EXPECT_EQ(port->GetClientIdentifiers(), QStringList({second.Identifier()}));
  // The departed client's identifier no longer reaches anyone.
  EXPECT_FALSE(port->SendData("x", firstId));
}

TEST_F(TcpPortFixture, PollingReadsAndConsumesWhatWasRead)
{
  BuildAndOpen(false);
  TcpTestClient& client = AddClient();
  client.Send("abc");
  ASSERT_TRUE(WaitUntil([&] { return port->HasDataAvailable(client.Identifier()); }));
  // The two sends may arrive as one chunk or as two.
  client.Send("de");
  QByteArray all;
  // GetData copies without removing, so each poll copies the whole queue again. Clearing first
  // keeps the size equal to what is queued: 3 + 2 = 5 once both sends are in.
  ASSERT_TRUE(WaitUntil([&] {
    all.clear();
    port->GetData(&all, -1, client.Identifier());
    return all.size() == 5;
  }));
  EXPECT_TRUE(chunks.isEmpty()); // polling mode emits no data signal

  QByteArray part;
  port->GetData(&part, 0, client.Identifier());
  // Size 0 copies nothing and removes nothing.
  port->ConsumeData(0, client.Identifier());
  EXPECT_TRUE(part.isEmpty());

  // Four bytes are "abc" plus the first byte of "de" when they are separate chunks, leaving "e".
  port->GetData(&part, 4, client.Identifier());
  EXPECT_EQ(part, "abcd");
  port->ConsumeData(4, client.Identifier());
  QByteArray rest;
  port->GetData(&rest, -1, QString()); // the empty identifier is the oldest client
  EXPECT_EQ(rest, "e");
  port->ConsumeData(-1, QString());
  EXPECT_FALSE(port->HasDataAvailable(QString()));

  // An identifier no client holds has no data and copies nothing.
  EXPECT_FALSE(port->HasDataAvailable("127.0.0.1_1"));
  QByteArray none;
  port->GetData(&none, -1, "127.0.0.1_1");
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(TcpPortFixture, PollingWithoutClientsReadsNothing)
{
  BuildAndOpen(false);
  QByteArray none;
  port->GetData(&none, -1, QString());
  EXPECT_TRUE(none.isEmpty());
  EXPECT_FALSE(port->HasDataAvailable(QString()));
  port->ConsumeData(-1, QString()); // must not crash
}

TEST_F(TcpPortFixture, SettingsAreCopiedInAndOut)
{
  Build(true);
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER const wanted(5, QHostAddress("127.0.0.1"), 4521, true, true, true);
  port->SetConfiguration(wanted);
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER copy;
  port->GetConfiguration(&copy);
  EXPECT_EQ(copy.GetMaxConnectedClient(), 5);
  EXPECT_EQ(copy.GetServerPort(), 4521);
  EXPECT_TRUE(copy.GetKeepAlive());
  EXPECT_TRUE(copy.GetLowDelay());
  EXPECT_TRUE(copy.GetForceFlushAfterSendData());
  EXPECT_EQ(copy.GetServerAddress(), QHostAddress(QHostAddress::LocalHost));

  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER fresh;
  EXPECT_EQ(fresh.GetMaxConnectedClient(), 0);
  EXPECT_EQ(fresh.GetServerAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_FALSE(fresh.GetForceFlushAfterSendData());
}

} // namespace

namespace
{

// A client that connects and never reads, with a small receive buffer so that the bytes
// sent to it stay on the server's side soon.
class NeverReadingClient
{
public:
  // A plain POSIX socket, outside Qt's event loop, so nothing ever drains its receive buffer.
  explicit NeverReadingClient(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
  {
    // Set before connect, so the small buffer applies from the start of the connection.
    int const small = 4096;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect to the loopback address; a failure leaves Connected false, and the test
    // stops at its ASSERT.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NeverReadingClient() { ::close(m_fd); }
  bool Connected() const { return m_connected; }

private:
  int m_fd;
  bool m_connected = false;
};

// A client that does not read is dropped once its unsent bytes stay over the soft limit for
// the hold time, or go over the hard limit; a client that reads gets everything.
TEST_F(TcpPortFixture, AClientThatNeverReadsIsDroppedAndTheOthersGetEverything)
{
  struct Row {
    char const* name;
    qint64 soft;
    int holdMs;
    qint64 hard;
    qint64 brokenLimit;
  };
  // In each row only one limit can trip. The hard-limit row holds a 1 GiB soft limit for 60000 ms,
  // far beyond what is sent, and the soft row puts the hard limit at 1 GiB. brokenLimit is the
  // limit the trace must name: 4 MiB or 256 KiB.
  Row const rows[] = {
      {"hard limit", 1ll << 30, 60000, 4ll << 20, 4ll << 20},
      {"soft limit held", 256ll << 10, 300, 1ll << 30, 256ll << 10},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the previous row's reader before a new port is built.
    clients.clear();
    Build(true, 0, true);
    port->SetUnsentOutputLimits(row.soft, row.holdMs, row.hard);
    ASSERT_TRUE(port->Open());
    TcpTestClient& reader = AddClient();
    NeverReadingClient stuck(port->GetListeningPort());
    ASSERT_TRUE(stuck.Connected());
    ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 2; }));
    // The stuck client connected second, so its identifier is listed last.
    QString const stuckIdentifier = port->GetClientIdentifiers().last();

    // Started after both clients joined, so only errors from the sends below are counted.
    TraceCapture traces;
    QByteArray const chunk(64 * 1024, 'x');
    qint64 sent = 0;
    // Sends at most 256 chunks of 64 KiB, 16 MiB in all, well past the 4 MiB hard limit. The loop
    // stops as soon as the stuck client is dropped.
    for (int i = 0; i < 256 && port->GetConnectionCount() == 2; ++i) {
      port->SendData(chunk);
      sent += chunk.size();
      QTest::qWait(1);
    }
    EXPECT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 1; }, 5000));
    EXPECT_EQ(port->GetClientIdentifiers(), QStringList{reader.Identifier()});
    // Every byte sent, including those sent while the stuck client was still connected, must reach
    // the reader.
    EXPECT_TRUE(reader.WaitForBytes(int(sent), 10000)) << reader.Received().size() << " of " << sent;
    // Exactly one error is expected: the drop of the stuck client.
    ASSERT_EQ(traces.errors().size(), 1) << traces.errors().join("\n").toStdString();
    EXPECT_TRUE(traces.errors().first().contains("Client " + stuckIdentifier + " on port " +
                                                 QString::number(port->GetListeningPort()) + " left "));
    EXPECT_TRUE(traces.errors().first().endsWith("bytes unread, over the limit of " + QString::number(row.brokenLimit) +
                                                 " bytes: connection closed"))
        << traces.errors().first().toStdString();
    // Closes this row's port before stuck goes out of scope and the next row starts.
    port.reset();
  }
}

// The hard limit judges what a client still holds when more comes: one burst larger than it
// reaches a client that reads, and so does the next.
TEST_F(TcpPortFixture, ABurstOverTheHardLimitReachesAClientThatReads)
{
  Build(true, 0, true);
  // A soft limit of 1 GiB held for 60000 ms stays out of play. Only the 1 MiB hard limit could
  // drop the client, and the 4 MiB burst is four times it.
  port->SetUnsentOutputLimits(1ll << 30, 60000, 1ll << 20);
  ASSERT_TRUE(port->Open());
  TcpTestClient& reader = AddClient();
  TraceCapture traces;
  QByteArray const burst(4 * 1024 * 1024, 'x');
  EXPECT_TRUE(port->SendData(burst));
  ASSERT_TRUE(reader.WaitForBytes(burst.size(), 10000));
  // Sent only after the reader holds every burst byte; the client must stay counted and no error
  // may be traced.
  EXPECT_TRUE(port->SendData("more"));
  EXPECT_TRUE(reader.WaitForBytes(burst.size() + 4));
  EXPECT_EQ(port->GetConnectionCount(), 1u);
  EXPECT_TRUE(traces.errors().isEmpty());
}

TEST_F(TcpPortFixture, BatchedBytesKeepTheirOrderAndSurviveClose)
{
  Build(true, 0, true);
  ASSERT_TRUE(port->Open());
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  port->BeginSendBatch();
  port->BeginSendBatch(); // batches nest
  EXPECT_TRUE(port->SendData("a"));
  EXPECT_TRUE(port->SendData("b", second.Identifier())); // writes the gathered "a" first
  EXPECT_TRUE(port->SendData("c"));
  port->EndSendBatch();
  // Gives any early flush time to arrive before checking that the first client has only "a".
  Settle(50);
  EXPECT_EQ(first.Received(), "a"); // "c" waits for the outer batch
  // The outer end sends "c" to both clients.
  port->EndSendBatch();
  ASSERT_TRUE(first.WaitForBytes(2));
  ASSERT_TRUE(second.WaitForBytes(3));
  EXPECT_EQ(first.Take(), "ac");
  EXPECT_EQ(second.Take(), "abc");

  port->BeginSendBatch();
  port->SendData("bye");
  // Closed while the batch is open, yet the gathered "bye" still reaches the first client before
  // it is disconnected.
  port->Close();
  EXPECT_TRUE(first.WaitForDisconnection());
  EXPECT_EQ(first.Take(), "bye");
  // Ends the batch after Close, pairing the BeginSendBatch above.
  port->EndSendBatch();
}

// Bytes that leave at once may go partly straight to the connection and partly through the
// socket's buffer (a burst larger than the connection takes, to clients that read slowly):
// every client still gets every byte, in order, whether flushed per send or per batch.
TEST_F(TcpPortFixture, BytesTheConnectionCannotTakeAtOnceFollowInOrder)
{
  for (bool const batched : {false, true}) {
    SCOPED_TRACE(batched ? "batched" : "per send");
    // Drops the previous pass's clients before a new port is built.
    clients.clear();
    Build(true, 0, true);
    ASSERT_TRUE(port->Open());
    TcpTestClient& first = AddClient();
    TcpTestClient& second = AddClient();
    ASSERT_TRUE(WaitUntil([&] { return port->GetConnectionCount() == 2; }));
    QByteArray expected;
    // 8 MiB of a 23-letter cycle, so a lost, repeated or swapped block shows in the byte-for-byte
    // comparison.
    QByteArray burst(8 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < burst.size(); ++i)
      burst[i] = char('a' + i % 23);
    for (int round = 0; round < 2; ++round) {
      if (batched)
        port->BeginSendBatch();
      EXPECT_TRUE(port->SendData(burst));
      expected += burst;
      for (int line = 0; line < 50; ++line) {
        QByteArray const text = "line " + QByteArray::number(round) + "," + QByteArray::number(line) + "\r\n";
        EXPECT_TRUE(port->SendData(text));
        expected += text;
      }
      if (batched)
        port->EndSendBatch();
    }
    ASSERT_TRUE(first.WaitForBytes(expected.size(), 20000)) << first.Received().size() << " of " << expected.size();
    ASSERT_TRUE(second.WaitForBytes(expected.size(), 20000)) << second.Received().size() << " of " << expected.size();
    EXPECT_TRUE(first.Received() == expected);
    EXPECT_TRUE(second.Received() == expected);
    // Closes this pass's port before the next pass builds another.
    port.reset();
  }
}

// Whoever hears of a new count of clients tells every client at once, as the KYP servers
// do. Clients that leave right after connecting, in any way and at any moment (before they
// are accepted, while a count is being sent), are each counted out exactly once.
TEST_F(TcpPortFixture, ClientsThatLeaveRightAfterConnectingAreEachCountedOut)
{
  Build(true, 5, true);
  // Each count change is answered at once by sending it to every client, so sends run while
  // clients are arriving and leaving.
  QObject::connect(port.get(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, port.get(),
                   [this](DWord count) { port->SendData("COUNT" + QByteArray::number(count) + "\r\n"); });
  ASSERT_TRUE(port->Open());
  // Four ways of leaving, each tried in three bursts of ten connections against a limit of five.
  for (Departure const how :
       {Departure::Close, Departure::ShutdownBothWays, Departure::ResetAtOnce, Departure::ResetWithUnreadData}) {
    SCOPED_TRACE("departure " + std::to_string(static_cast<int>(how)));
    for (int burst = 0; burst < 3; ++burst) {
      counts.clear();
      std::vector<int> const fds = ConnectBurst(port->GetListeningPort(), 10);
      ASSERT_EQ(fds.size(), 10u);
      // Most leave before the port has even accepted them; those that read first are
      // counted in (five at most: the others are refused at once) and sent their count.
      if (how == Departure::ResetWithUnreadData) {
        // Waits for five counts, one per admitted client, so those clients have been sent a count
        // that they then leave unread.
        EXPECT_TRUE(WaitUntil([&] { return counts.size() == 5; }));
      }
      LeaveBurst(fds, how, 0);
      // Each burst ends once the last count reported is 0, with every client counted out.
      EXPECT_TRUE(WaitUntil([&] { return !counts.empty() && counts.back() == 0; }, 3000))
          << "burst " << burst << ": " << port->GetConnectionCount() << " clients left";
    }
  }
  // No identifier remains after all twelve bursts.
  EXPECT_TRUE(port->GetClientIdentifiers().isEmpty());
}

} // namespace
