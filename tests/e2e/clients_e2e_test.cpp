// Clients of the real program's ports that misbehave or leave in a crowd: the others keep
// a true picture and keep being served.

#include "program_under_test.h"

#include "gateway/front_end_client.h"
#include "support/fixed_ports.h"
#include "support/short_lived_connection.h"
#include "support/tcp_test_client.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class Clients : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    ASSERT_TRUE(program.StartSession("Stored"));
  }
  void TearDown() override { program.Kill(); }

  QString ErrorLog() const
  {
    QFile file(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  ProgramUnderTest program;
};

// The value of the last line of the received bytes that starts with the prefix, or null.
QByteArray LastLine(QByteArray const& received, QByteArray const& prefix)
{
  QByteArray last;
  for (QByteArray const& line : received.split('\n'))
    if (line.startsWith(prefix) && line.endsWith('\r'))
      last = line.mid(prefix.size()).chopped(1);
  return last;
}

// A change of the count of KYP clients: the counter variable's keyword, its item 0 and the count.
QByteArray const kCounterLine = "ICC0,";

// Each departure sends the new count of connected clients to those left. When several leave
// at once, a departure noticed while a count is being sent must not overtake it: the last
// count a client sees is the true one.
TEST_F(Clients, TheLastCounterLineAfterFourLeaveAtOnceIsTheTrueCount)
{
  TcpTestClient stays;
  ASSERT_TRUE(stays.Connect(kFixedKypPort));
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<std::unique_ptr<TcpTestClient>> leavers;
    for (int i = 0; i < 4; ++i) {
      leavers.push_back(std::make_unique<TcpTestClient>());
      ASSERT_TRUE(leavers.back()->Connect(kFixedKypPort));
    }
    ASSERT_TRUE(WaitUntil([&] { return LastLine(stays.Received(), kCounterLine) == "5"; }))
        << stays.Received().toStdString();
    stays.Take();
    for (auto& leaver : leavers)
      leaver->Socket().close();
    ASSERT_TRUE(WaitUntil([&] { return stays.Received().contains(kCounterLine + "1\r\n"); }));
    Settle(50);
    QByteArray const received = stays.Received();
    QByteArray const last = LastLine(received, kCounterLine);
    EXPECT_EQ(last, KypAsk(stays, "ICC\n", "ICC")) << received.toStdString();
    EXPECT_EQ(last, "1");
  }
}

// A front-end message of 2 MiB closes that front-end's connection with a trace; the front-end
// already connected keeps its answers.
TEST_F(Clients, ATwoMebibyteFrontEndMessageClosesOnlyItsConnection)
{
  FrontEndClient flood;
  ASSERT_TRUE(flood.Connect(kFixedFrontEndPort));
  qint64 const residentBefore = program.Figures().residentKb;
  flood.Send("{\"id\":\"simu_version\",\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}");
  EXPECT_TRUE(WaitUntil([&] { return flood.Socket().state() == QAbstractSocket::UnconnectedState; }, 10000));
  EXPECT_TRUE(flood.Texts().isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return ErrorLog().contains("Message over the limit of 1048576 bytes from 127.0.0.1_"); }))
      << ErrorLog().toStdString();
  EXPECT_LT(program.Figures().residentKb, residentBefore + 20 * 1024);

  EXPECT_EQ(program.Exchange(R"({"id":"simu_version"})", 1), QStringList{"simu_version"});
  EXPECT_TRUE(program.StillAnswers());
}

// A web page makes the browser POST a form to a KYP port: the body's line would write a
// value. The request line closes the connection first; the value stays, and the port keeps
// serving its controllers.
TEST_F(Clients, AnHttpPostToAKypPortChangesNothing)
{
  TcpTestClient controller;
  ASSERT_TRUE(controller.Connect(kFixedKypPort));
  for (quint16 port : {kFixedKypPort, kFixedKplPort, kFixedPlumoxPort}) {
    SCOPED_TRACE("port " + std::to_string(port));
    TcpTestClient browser;
    ASSERT_TRUE(browser.Connect(port));
    QString const peer = browser.Identifier();
    QByteArray const body = "VOL77\n";
    browser.Send("POST /form HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nOrigin: null\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    EXPECT_TRUE(browser.WaitForDisconnection());
    EXPECT_EQ(KypAsk(controller, "VOL\n", "VOL"), "25");
    EXPECT_TRUE(WaitUntil([&] {
      return ErrorLog().contains("HTTP request from " + peer + " on port " + QString::number(port));
    })) << ErrorLog().toStdString();
  }
  controller.Send("VOL30\n");
  EXPECT_EQ(KypAsk(controller, "VOL\n", "VOL"), "30");
}

// The demo's switcher counts the clients of its KYP ports and of the Plumox port, and tells
// every client of a port the new count at each arrival and departure.
class ScannedPorts : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.AddDemoSwitchDevice());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    ASSERT_TRUE(program.CreateDemoSwitchSession("Scanned"));
    ASSERT_TRUE(program.StartSession("Scanned"));
  }
  void TearDown() override { program.Kill(); }

  ProgramUnderTest program;
};

// A port, the keyword of its clients' count and the end of its lines.
struct CountedPort {
  quint16 port;
  QByteArray keyword;
  QByteArray terminator;
};
CountedPort const kCountedPorts[] = {{kFixedKypPort, "KYPCLIENTS", "\r\n"},
                                     {kFixedKplPort, "KPLCLIENTS", "\r\n"},
                                     {kFixedPlumoxPort, "WEBCLIENTS", QByteArray(1, '\0')}};

// The count the port reports to a client asking for it, or null.
QByteArray AskCount(TcpTestClient& client, CountedPort const& counted)
{
  client.Take();
  client.Send(counted.keyword + "\n");
  QByteArray count;
  WaitUntil([&] {
    QList<QByteArray> const lines = client.Received().split(counted.terminator.back());
    for (int i = 0; i + 1 < lines.size(); ++i) {
      QByteArray line = lines[i];
      line.chop(counted.terminator.size() - 1);
      // A change of the count carries the item's position ("KYPCLIENTS0,3"); the answer does not.
      if (line.startsWith(counted.keyword) && !line.contains(',')) {
        count = line.mid(counted.keyword.size());
        return true;
      }
    }
    return false;
  });
  return count;
}

// Port scans and health checks connect and leave at once, in every way a connection can
// end, some of them while the new count of clients is being sent to everyone: each
// departure frees its slot and lowers the count, so five clients are served afterwards.
TEST_F(ScannedPorts, ClientsThatLeaveRightAfterConnectingGiveTheirSlotsBack)
{
  for (CountedPort const& counted : kCountedPorts) {
    SCOPED_TRACE("port " + std::to_string(counted.port));
    auto const countLine = [&](int count) {
      return counted.keyword + "0," + QByteArray::number(count) + counted.terminator;
    };
    // Four leave as soon as the fifth client of the port is being announced to everyone.
    {
      TcpTestClient stays;
      ASSERT_TRUE(stays.Connect(counted.port));
      for (int round = 0; round < 8; ++round) {
        stays.Take();
        std::vector<int> const fds = ConnectBurst(counted.port, 4);
        ASSERT_TRUE(WaitUntil([&] { return stays.Received().contains(countLine(5)); })) << "round " << round;
        for (size_t i = 0; i < fds.size(); ++i)
          LeaveShortLived(fds[i], i % 2 ? Departure::ShutdownBothWays : Departure::ResetWithUnreadData);
        ASSERT_TRUE(WaitUntil([&] { return stays.Received().endsWith(countLine(1)); }))
            << "round " << round << ": " << stays.Received().toStdString();
      }
    }
    for (Departure const how :
         {Departure::Close, Departure::ShutdownBothWays, Departure::ResetWithUnreadData, Departure::ResetAtOnce}) {
      for (int burst = 0; burst < 3; ++burst)
        LeaveBurst(ConnectBurst(counted.port, 10), how);
    }

    // The port may still be taking the last scanners in (they hold their slots until it
    // sees them gone), so the first client may be refused: it tries again until it is the
    // only one counted.
    std::vector<std::unique_ptr<TcpTestClient>> clients;
    ASSERT_TRUE(WaitUntil(
        [&] {
          clients.clear();
          clients.push_back(std::make_unique<TcpTestClient>());
          return clients[0]->Connect(counted.port) &&
                 WaitUntil([&] { return clients[0]->Received().endsWith(countLine(1)); }, 1000);
        },
        10000));
    for (int i = 1; i < 5; ++i) {
      clients.push_back(std::make_unique<TcpTestClient>());
      ASSERT_TRUE(clients.back()->Connect(counted.port));
      ASSERT_TRUE(WaitUntil([&] { return clients[0]->Received().endsWith(countLine(i + 1)); }))
          << "client " << i << ": " << clients[0]->Received().toStdString();
    }
    for (size_t i = 0; i < clients.size(); ++i)
      EXPECT_EQ(AskCount(*clients[i], counted), "5") << "client " << i;
    clients.resize(1);
    EXPECT_TRUE(WaitUntil([&] { return clients[0]->Received().endsWith(countLine(1)); }));
    EXPECT_EQ(AskCount(*clients[0], counted), "1");
  }
}

} // namespace
