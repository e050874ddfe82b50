/*
 * Drives the Plumox command server through real TCP clients and checks its two outputs. Command
 * texts go to SIGNAL_CallLuaFile as LuaRequest calls, while the same bytes also feed the KYP
 * decoder, whose requests and "E10" answers appear as on the KYP server. Open builds the server,
 * attaches the shared recorder and the Lua-call list, and loads the small device map before
 * opening the port; each test calls it before AddClient. Later cases cover the Tarnivox keep-alive
 * ping and the server running in a thread of its own.
 */
#include "protocols/kyp_test_fixture.h"
#include "protocols/plumox_command_server.h"

#include <QElapsedTimer>
#include <QThread>

namespace
{

// A QByteArray built from "\0" would stop at the NUL and be empty, hence the size constructor.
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
    // Lua calls are stored in arrival order; Forwarded and WaitForCalls read this list.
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

TEST_F(PlumoxServerTest, EachNulEndedCommandReachesLuaRequestAndNothingIsHeldBack)
{
  Open();
  TcpTestClient& client = AddClient();
  client.Send("hello");
  ASSERT_TRUE(WaitForCalls(1)); // forwarded at once, without waiting for a NUL
  client.Send(QByteArray("a\0b\0", 4));
  ASSERT_TRUE(WaitForCalls(3));
  client.Send(QByteArray("{SetLabel|line one\nline two}\0", 29));
  ASSERT_TRUE(WaitForCalls(4));
  client.Send(QByteArray("\0\0", 2)); // the leading empty text is a call; the rest is not
  ASSERT_TRUE(WaitForCalls(5));
  Settle(50);
  EXPECT_EQ(Forwarded(), QStringList({"hello", "a", "b", "{SetLabel|line one\nline two}", ""}));
  for (LuaCall const& call : calls) {
    EXPECT_EQ(call.function, "LuaRequest");
    EXPECT_TRUE(call.value.isEmpty());
    EXPECT_TRUE(call.index.isEmpty());
  }
}

TEST_F(PlumoxServerTest, KypLinesAreDecodedAnsweredAndForwardedAsOn10500)
{
  Open();
  TcpTestClient& client = AddClient();
  // Both KYP lines of the chunk are decoded: a read of AUDIO_VOLUME with value "-1" and a write of
  // BALANCE with "4". The chunk holds no NUL, so it reaches Lua as one text with its line ends.
  client.Send("VOL\r\nBAL4\n");
  ASSERT_TRUE(WaitForCommands(2));
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(recorder.commands,
            (std::vector<RecordedCommand>{{"AUDIO_VOLUME", {}, true, "-1"}, {"BALANCE", {}, false, "4"}}));
  EXPECT_EQ(Forwarded(), QStringList({"VOL\r\nBAL4\n"}));

  // Answers pushed by the program leave NUL-ended: value 12 at index 2 goes out as "VOL2,12", and
  // raw data goes out unchanged.
  server->SLOT_ValueGetSet("AUDIO_VOLUME", {2}, QVariant(12));
  server->SLOT_RawData("raw");
  QByteArray const expected = "VOL2,12" + kNul + "raw" + kNul;
  ASSERT_TRUE(client.WaitForBytes(expected.size()));
  EXPECT_EQ(client.Take(), expected);

  // A line cut over two chunks is put together by the KYP buffer, as on 10500; each chunk
  // is forwarded as it came.
  client.Send("BA");
  // The pause lets "BA" arrive as a chunk of its own before the rest.
  Settle(50);
  client.Send("L\n");
  ASSERT_TRUE(WaitForCommands(3));
  EXPECT_EQ(recorder.commands.back(), (RecordedCommand{"BALANCE", {}, true, "-1"}));
  // An unknown keyword is answered "E10".
  client.Send("NOPE\n");
  ASSERT_TRUE(client.WaitForBytes(4));
  EXPECT_EQ(client.Take(), "E10" + kNul);
}

TEST_F(PlumoxServerTest, EveryChunkFillsTheKypBufferUpToItsLimit)
{
  Open();
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  // More than 1,025 bytes without a line end (NUL bytes do not count), in commands: the
  // KYP buffer overflows with one "E10" to every client, and every command is forwarded
  // all the same.
  QByteArray const command = QByteArray(56, 'p') + kNul;
  // Each command is 56 letters and a NUL, so 19 of them give 19 × 56 = 1,064 counted bytes, past
  // the 1,025 limit; 18 would give only 1,008.
  for (int i = 0; i < 19; ++i)
    first.Send(command);
  ASSERT_TRUE(WaitForCalls(19));
  // The second client sent nothing, yet it gets the "E10" too.
  ASSERT_TRUE(second.WaitForBytes(4));
  ASSERT_TRUE(first.WaitForBytes(4));
  Settle(30);
  EXPECT_EQ(second.Take(), "E10" + kNul);
  EXPECT_EQ(first.Take(), "E10" + kNul);
  // The overflow does not stop forwarding: all 19 texts arrive without their NUL.
  EXPECT_EQ(Forwarded(), QVector<QString>(19, QString(56, 'p')).toList());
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
  // 600 and 1,300 ms leave 100 ms of slack under one and two periods of 700 ms.
  EXPECT_GE(sinceOpen.elapsed(), 600);
  ASSERT_TRUE(client.WaitForBytes(first.size() + second.size(), 3000));
  EXPECT_GE(sinceOpen.elapsed(), 1300);
  EXPECT_EQ(client.Take(), first + second);

  server->SLOT_CloseServer();
  ASSERT_TRUE(client.WaitForDisconnection());
  // The pause is longer than one period, so no ping follows the close.
  Settle(800);
  EXPECT_TRUE(client.Received().isEmpty());
}

TEST_F(PlumoxServerTest, KeepAliveCounterWrapsAfterSixty)
{
  Open(QStringLiteral("tarnivox")); // the name is matched exactly: no timer here
  TcpTestClient& client = AddClient();
  Settle(800);
  EXPECT_TRUE(client.Received().isEmpty());
  // With no timer running, these 63 direct calls make every ping. The counter runs from 0 to 60,
  // then wraps to 0 and 1.
  for (int i = 0; i < 63; ++i)
    ASSERT_TRUE(QMetaObject::invokeMethod(server.get(), "SLOT_SendPingPong"));
  QList<QByteArray> lines;
  // Splitting on NUL gives one piece per ping plus an empty piece after the last terminator: 63 +
  // 1 = 64.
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
  // Done by hand because this test does not use the fixture whose SetUp does it; queued calls need
  // the meta types.
  RegisterSimulatorMetaTypes();
  quint16 const port = FreePort();
  QThread thread;
  // It has no parent, so it can be moved to the thread. Its deletion is queued when the thread
  // finishes.
  auto* server = new CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(port, PROT2CHAR_TERM_NUL, false);
  server->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
  thread.start();

  QObject receiver;
  QStringList forwarded;
  std::vector<RecordedCommand> commands;
  std::vector<int> statuses;
  // Each connection is queued onto receiver, which lives in the test's thread, so the lambdas fill
  // the local lists from this thread only.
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

  // QArgument is spelled out because the map's type contains a comma, which would split a Q_ARG
  // macro argument in two.
  QMetaObject::invokeMethod(server, "SLOT_SetKypData", Qt::QueuedConnection,
                            QArgument<QMap<QString, ProtocolData>>("QMap<QString, ProtocolData>", SmallDeviceMap()));
  QMetaObject::invokeMethod(server, "SLOT_InitAndOpenTCPServer", Qt::QueuedConnection, Q_ARG(QString, "Tarnivox"));
  ASSERT_TRUE(WaitUntil([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses.front(), KYP_TCP_SERVER_OPEN);

  TcpTestClient client;
  ASSERT_TRUE(client.Connect(port));
  client.Send("VOL\n");
  ASSERT_TRUE(WaitUntil([&] { return forwarded.size() == 1 && commands.size() == 1; }));
  client.Send(QByteArray("{go}\0", 5));
  ASSERT_TRUE(WaitUntil([&] { return forwarded.size() == 2; }));
  // The KYP line reaches Lua with its line end, and the NUL-ended command without its NUL.
  EXPECT_EQ(forwarded, QStringList({"VOL\n", "{go}"}));
  EXPECT_EQ(commands.front(), (RecordedCommand{"AUDIO_VOLUME", {}, true, "-1"}));
  // Fourteen bytes are the first ping, "{PgFwd||0|0|}", with its NUL.
  ASSERT_TRUE(client.WaitForBytes(14, 3000)); // the keep-alive runs in the server's thread
  EXPECT_TRUE(client.Received().startsWith("{PgFwd||0|0|}"));

  QMetaObject::invokeMethod(server, "SLOT_CloseServer", Qt::QueuedConnection);
  ASSERT_TRUE(client.WaitForDisconnection());
  thread.quit();
  thread.wait();
  // Delivers deferred deletions still posted, such as the one queued for the server when the
  // thread finished.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
