#include "protocols/kyp_test_fixture.h"
#include "protocols/plumox_command_server.h"

#include <QElapsedTimer>
#include <QThread>

namespace
{

QByteArray const kNul(1, '\0');

struct LuaCall {
  QString function;
  QString name;
  QString value;
  QString index;
};

struct PlumoxServerTest : ServerFixture<CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER> {
  void Open(QString const& platform = QStringLiteral("Other"))
  {
    server = std::make_unique<CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER>(portNumber, PROT2CHAR_TERM_NUL, false);
    recorder.Attach(server.get());
    QObject::connect(server.get(), &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SIGNAL_CallLuaFile, server.get(),
                     [this](QString const& function, QString const& name, QString const& value, QString const& index) {
                       calls.append({function, name, value, index});
                     });
    server->SLOT_SetKypData(SmallDeviceMap());
    ASSERT_TRUE(server->SLOT_InitAndOpenTCPServer(platform));
  }
  QStringList Forwarded() const
  {
    QStringList texts;
    for (LuaCall const& call : calls)
      texts.append(call.name);
    return texts;
  }
  bool WaitForCalls(int count)
  {
    return WaitUntil([&] { return calls.size() >= count; });
  }

  QList<LuaCall> calls;
};

TEST_F(PlumoxServerTest, EachCommandReachesLuaRequestOnceWhateverTheChunks)
{
  Open();
  TcpTestClient& client = AddClient();
  client.Send(QByteArray("{cmd|1}\0{cmd|2}\0{cmd", 20));
  ASSERT_TRUE(WaitForCalls(2));
  client.Send(QByteArray("|3}\0", 4));
  ASSERT_TRUE(WaitForCalls(3));
  client.Send(kNul); // an empty command is still a call
  ASSERT_TRUE(WaitForCalls(4));
  EXPECT_EQ(Forwarded(), QStringList({"{cmd|1}", "{cmd|2}", "{cmd|3}", ""}));
  for (LuaCall const& call : calls) {
    EXPECT_EQ(call.function, "LuaRequest");
    EXPECT_TRUE(call.value.isEmpty());
    EXPECT_TRUE(call.index.isEmpty());
  }
  Settle(30);
  EXPECT_TRUE(client.Received().isEmpty());
  EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(PlumoxServerTest, ManyCommandsNeverFillTheKypBuffer)
{
  Open();
  TcpTestClient& client = AddClient();
  QByteArray const command = QByteArray(49, 'p') + kNul;
  for (int i = 0; i < 40; ++i)
    client.Send(command);
  ASSERT_TRUE(WaitForCalls(40));
  Settle(30);
  EXPECT_TRUE(client.Received().isEmpty()); // no "E10" after 2,000 forwarded bytes
}

TEST_F(PlumoxServerTest, KypLinesAreDecodedAnsweredAndForwarded)
{
  Open();
  TcpTestClient& client = AddClient();
  client.Send("VOL\r\nBAL4\n");
  ASSERT_TRUE(WaitForCommands(2));
  ASSERT_TRUE(WaitForCalls(2));
  EXPECT_EQ(recorder.commands,
            (std::vector<RecordedCommand>{{"AUDIO_VOLUME", {}, true, "-1"}, {"BALANCE", {}, false, "4"}}));
  EXPECT_EQ(Forwarded(), QStringList({"VOL\r\n", "BAL4\n"}));

  server->SLOT_ValueGetSet("AUDIO_VOLUME", {2}, QVariant(12));
  server->SLOT_RawData("raw");
  QByteArray const expected = "VOL2,12" + kNul + "raw" + kNul;
  ASSERT_TRUE(client.WaitForBytes(expected.size()));
  EXPECT_EQ(client.Take(), expected);
}

TEST_F(PlumoxServerTest, PendingTextIsBoundedPerClient)
{
  Open();
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  first.Send("{half");
  second.Send(QByteArray(1026, 'x'));
  ASSERT_TRUE(first.WaitForBytes(4));
  EXPECT_EQ(first.Take(), "E10" + kNul);
  first.Send(QByteArray("|rest}\0", 7));
  second.Send(QByteArray("{fresh}\0", 8));
  ASSERT_TRUE(WaitForCalls(2));
  QStringList forwarded = Forwarded();
  forwarded.sort();
  EXPECT_EQ(forwarded, QStringList({"{fresh}", "{half|rest}"}));
}

TEST_F(PlumoxServerTest, KeepAliveOnTarnivoxCountsFromZeroEvery700Ms)
{
  Open(QStringLiteral("Tarnivox"));
  QElapsedTimer sinceOpen;
  sinceOpen.start();
  TcpTestClient& client = AddClient();
  QByteArray const first = "{PgFwd||0|0|}" + kNul;
  QByteArray const second = "{PgFwd||0|1|}" + kNul;
  ASSERT_TRUE(client.WaitForBytes(first.size(), 3000));
  EXPECT_GE(sinceOpen.elapsed(), 600);
  ASSERT_TRUE(client.WaitForBytes(first.size() + second.size(), 3000));
  EXPECT_GE(sinceOpen.elapsed(), 1300);
  EXPECT_EQ(client.Take(), first + second);

  server->SLOT_CloseServer();
  ASSERT_TRUE(client.WaitForDisconnection());
  Settle(800);
  EXPECT_TRUE(client.Received().isEmpty());
}

TEST_F(PlumoxServerTest, KeepAliveCounterWrapsAfterSixty)
{
  Open(QStringLiteral("tarnivox")); // the name is matched exactly: no timer here
  TcpTestClient& client = AddClient();
  Settle(800);
  EXPECT_TRUE(client.Received().isEmpty());
  for (int i = 0; i < 63; ++i)
    ASSERT_TRUE(QMetaObject::invokeMethod(server.get(), "SLOT_SendPingPong"));
  QList<QByteArray> lines;
  ASSERT_TRUE(WaitUntil([&] {
    lines = client.Received().split('\0');
    return lines.size() == 64;
  }));
  EXPECT_EQ(lines[0], "{PgFwd||0|0|}");
  EXPECT_EQ(lines[60], "{PgFwd||0|60|}");
  EXPECT_EQ(lines[61], "{PgFwd||0|0|}");
  EXPECT_EQ(lines[62], "{PgFwd||0|1|}");
}

// The server in a thread of its own, reached only through queued connections.
TEST(PlumoxServerThread, WorksFromItsOwnThread)
{
  RegisterSimulatorMetaTypes();
  quint16 const port = FreePort();
  QThread thread;
  auto* server = new CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(port, PROT2CHAR_TERM_NUL, false);
  server->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
  thread.start();

  QObject receiver;
  QStringList forwarded;
  std::vector<RecordedCommand> commands;
  std::vector<int> statuses;
  QObject::connect(
      server, &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SIGNAL_CallLuaFile, &receiver,
      [&](QString const&, QString const& text, QString const&, QString const&) { forwarded.append(text); },
      Qt::QueuedConnection);
  QObject::connect(
      server, &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommandManager, &receiver,
      [&](QString const& name, QStringList const& index, Bool read, QVariant const& value) {
        commands.push_back({name, index, read, value.toString()});
      },
      Qt::QueuedConnection);
  QObject::connect(
      server, &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommunicationStatusChanged, &receiver,
      [&](KYP_TCP_SERVER_STATUS status, SDWord) { statuses.push_back(status); }, Qt::QueuedConnection);

  QMetaObject::invokeMethod(server, "SLOT_SetKypData", Qt::QueuedConnection,
                            QArgument<QMap<QString, ProtocolData>>("QMap<QString, ProtocolData>", SmallDeviceMap()));
  QMetaObject::invokeMethod(server, "SLOT_InitAndOpenTCPServer", Qt::QueuedConnection, Q_ARG(QString, "Tarnivox"));
  ASSERT_TRUE(WaitUntil([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses.front(), KYP_TCP_SERVER_OPEN);

  TcpTestClient client;
  ASSERT_TRUE(client.Connect(port));
  client.Send(QByteArray("{go}\0VOL\n", 9));
  ASSERT_TRUE(WaitUntil([&] { return forwarded.size() == 2 && commands.size() == 1; }));
  EXPECT_EQ(forwarded, QStringList({"{go}", "VOL\n"}));
  EXPECT_EQ(commands.front(), (RecordedCommand{"AUDIO_VOLUME", {}, true, "-1"}));
  ASSERT_TRUE(client.WaitForBytes(14, 3000)); // the keep-alive runs in the server's thread
  EXPECT_TRUE(client.Received().startsWith("{PgFwd||0|0|}"));

  QMetaObject::invokeMethod(server, "SLOT_CloseServer", Qt::QueuedConnection);
  ASSERT_TRUE(client.WaitForDisconnection());
  thread.quit();
  thread.wait();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
