/*
 * Tests the KYP TCP server simulator, first without sockets through KypDecodingServer, then
 * through the real server and TCP clients from the fixture. Received bytes are cut into lines for
 * each client; a line's keyword is looked up in the protocol map, and a known keyword becomes a
 * recorded request with indexes, a read flag and a value, while a malformed line or unknown
 * keyword makes the server answer "E10". Answers go the other way: SLOT_ValueGetSet writes the
 * variable's response keyword and value to every client, ended by the chosen terminator. Further
 * tests cover overflow, browser traffic, client limits, status reports and map lookups.
 */
#include "protocols/kyp_test_fixture.h"
#include "support/trace_capture.h"

#include <limits>
#include <sys/socket.h>

namespace
{

struct KypServerTest : ServerFixture<CLASS_SIMULATOR_KYP_TCP_SERVER> {
  void Open(_PROT2CHAR_TERM_MODE mode = PROT2CHAR_TERM_CR_LF, bool kpl = false)
  {
    // The recorder is attached before InitAndOpenTCPServer, so the open status report is captured
    // as the first entry.
    server = std::make_unique<CLASS_SIMULATOR_KYP_TCP_SERVER>(portNumber, mode, SmallDeviceMap(), kpl);
    recorder.Attach(server.get());
    ASSERT_TRUE(server->InitAndOpenTCPServer());
  }
};

// Decoding without sockets: what a client's bytes become.
struct KypDecodingTest : ::testing::Test {
  void SetUp() override
  {
    RegisterSimulatorMetaTypes();
    recorder.Attach(&server);
  }
  // Declared before the server, so the server is destroyed first while the recorder still exists.
  ServerRecorder<KypDecodingServer> recorder;
  KypDecodingServer server{SmallDeviceMap()};
};

// Every request form: what the server signals for one line, and whether it answers "E10".
TEST_F(KypDecodingTest, RequestLinesBecomeReadsWritesOrErrors)
{
  struct Row {
    char const* name;
    QByteArray line;
    bool error;               // "E10" comes back and nothing is signalled
    RecordedCommand expected; // used when a request is signalled (name not empty)
  };
  // A blank after the keyword stays in the value (" Front"), a comma gives one empty index, a
  // quote glued to the keyword is an error, and a line starting with "{" gives neither request nor
  // error.
  Row const rows[] = {
      {"read", "VOL\n", false, {"AUDIO_VOLUME", {}, true, "-1"}},
      {"CR before LF is dropped", "VOL\r\n", false, {"AUDIO_VOLUME", {}, true, "-1"}},
      {"NUL inside a line is dropped", QByteArray("VO\0L\n", 5), false, {"AUDIO_VOLUME", {}, true, "-1"}},
      {"indexed read", "VOL3,\n", false, {"AUDIO_VOLUME", {"3"}, true, "-1"}},
      {"indexed write", "VOL3,4,25\n", false, {"AUDIO_VOLUME", {"3", "4"}, false, "25"}},
      {"plain write", "VOL25\n", false, {"AUDIO_VOLUME", {}, false, "25"}},
      {"quoted text after a comma", "SRC,\"Front\"\n", false, {"SOURCE_NAME", {""}, false, "Front"}},
      {"quoted text after a blank", "SRC \"Front\"\n", false, {"SOURCE_NAME", {}, false, " Front"}},
      {"UTF-8 text", "SRC \"Caf\xC3\xA9\"\n", false, {"SOURCE_NAME", {}, false, QString::fromUtf8(" Caf\xC3\xA9")}},
      {"bytes before the keyword", "12,VOL5\n", false, {"AUDIO_VOLUME", {"12"}, false, "5"}},
      {"backslash after the keyword", "VOL\\5\n", false, {"AUDIO_VOLUME", {}, false, "\\5"}},
      {"comment after the value", "VOL5{any text\n", false, {"AUDIO_VOLUME", {}, false, "5"}},
      {"keyword inside the value stays", "VOL1,AVOLB\n", false, {"AUDIO_VOLUME", {"1"}, false, "AVOLB"}},
      {"text glued to the keyword", "SRC\"Front\"\n", true, {}},
      {"hexadecimal letters only", "ab\n", true, {}},
      {"digits only", "12,34\n", true, {}},
      {"unknown keyword", "XYZ\n", true, {}},
      {"comment line", "{VOL5\n", false, {}},
      {"lone line end", "\n", false, {}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    recorder.commands.clear();
    server.errors.clear();
    // A read of BALANCE follows each line: it is decoded on its own only when the row's
    // line left nothing behind.
    server.Receive(row.line + "BAL\n");
    // Every row ends with the BALANCE read; a row's own request, when it has one, comes before it.
    std::vector<RecordedCommand> expected;
    if (!row.expected.name.isEmpty())
      expected.push_back(row.expected);
    expected.push_back({"BALANCE", {}, true, "-1"});
    EXPECT_EQ(recorder.commands, expected);
    // Error rows expect exactly one "E10"; the others expect none, the comment line and lone line
    // end included.
    EXPECT_EQ(server.errors, row.error ? QStringList{"E10"} : QStringList());
  }
}

// A variable described without a keyword is in the protocol map with an empty one; a line
// whose keyword is a lone backslash (empty once the backslash is dropped) must not reach it.
TEST(KypDecoding, AnEmptyKeywordNamesNoVariable)
{
  RegisterSimulatorMetaTypes();
  QMap<QString, ProtocolData> map = SmallDeviceMap();
  map.insert("A_NO_KEYWORD", ProtocolData("", "", false));
  ServerRecorder<KypDecodingServer> recorder;
  KypDecodingServer server(map);
  recorder.Attach(&server);
  // An empty keyword finds no name even though A_NO_KEYWORD is stored with one.
  EXPECT_EQ(server.GetVariableNameByCommand(""), "");
  // "\\" and "\\5" each answer E10; the BAL line after them is still decoded.
  server.Receive("\\\n\\5\nBAL\n");
  EXPECT_EQ(recorder.commands, (std::vector<RecordedCommand>{{"BALANCE", {}, true, "-1"}}));
  EXPECT_EQ(server.errors, (QStringList{"E10", "E10"}));
}

TEST_F(KypDecodingTest, LinesAreCutWhateverTheChunks)
{
  // "VO" completes no line, so nothing is recorded until a line end arrives.
  server.Receive("VO");
  EXPECT_TRUE(recorder.commands.empty());
  // This chunk completes "VOL" and holds the whole "BAL3,7" line, while "SRC" waits for its end.
  server.Receive("L\nBAL3,7\nSRC");
  EXPECT_EQ(recorder.commands.size(), 2u);
  server.Receive(" \"x\"\n");
  EXPECT_EQ(recorder.commands,
            (std::vector<RecordedCommand>{
                {"AUDIO_VOLUME", {}, true, "-1"}, {"BALANCE", {"3"}, false, "7"}, {"SOURCE_NAME", {}, false, " x"}}));
  EXPECT_TRUE(server.errors.isEmpty());
}

// One line through the real socket: the wiring from a client's bytes to the request and
// from the error answer back to the client, terminator included.
TEST_F(KypServerTest, ARequestAndAnErrorTravelOverTheSocket)
{
  Open();
  TcpTestClient& client = AddClient();
  client.Send("VO");
  // The pause lets "VO" arrive before the rest, so the line is joined across reads on the real
  // socket.
  Settle(50);
  client.Send("L3,25\nXYZ\n");
  ASSERT_TRUE(WaitForCommands(1));
  EXPECT_EQ(recorder.commands.front(), (RecordedCommand{"AUDIO_VOLUME", {"3"}, false, "25"}));
  // Five bytes: "E10" and the CR LF of the default mode.
  ASSERT_TRUE(client.WaitForBytes(5));
  EXPECT_EQ(client.Take(), "E10\r\n");
}

TEST_F(KypServerTest, TooManyBytesWithoutLineEndEmptyTheBufferAndAnswerE10)
{
  Open();
  TcpTestClient& client = AddClient();
  // 1025 bytes may still wait for a line end; the 1026th byte without one overflows.
  client.Send(QByteArray(1025, 'x'));
  Settle();
  EXPECT_TRUE(client.Received().isEmpty()); // 1,025 bytes may wait for their line end
  client.Send("x");
  ASSERT_TRUE(client.WaitForBytes(5));
  EXPECT_EQ(client.Take(), "E10\r\n");
  // The buffer was emptied: the next line is decoded on its own.
  client.Send("VOL\n");
  ASSERT_TRUE(WaitForCommands(1));
  // A plain read decoded alone shows no 'x' was left ahead of it.
  EXPECT_EQ(recorder.commands.front(), (RecordedCommand{"AUDIO_VOLUME", {}, true, "-1"}));
}

// A browser's request is refused at its first line: the connection goes with one trace,
// nothing of its body is carried out, and the other clients keep being served.
TEST_F(KypServerTest, BrowserTrafficClosesItsConnectionBeforeAnyOfItIsCarriedOut)
{
  Open();
  TcpTestClient& steady = AddClient();
  struct Row {
    char const* name;
    QByteArray chunks[2];
  };
  // Each row puts "VOL1" or nothing before the browser line and "VOL7" after it, so a recorded
  // value of 7 would mean traffic after the refusal was carried out.
  Row const rows[] = {
      {"request line, body in the same chunk", {"VOL1\nPOST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nVOL7\n", ""}},
      {"request line cut over two chunks", {"POST / HT", "TP/1.1\r\nVOL7\n"}},
      {"header without a request line", {"VOL1\nOrigin: null\r\nVOL7\n", ""}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    TcpTestClient& browser = AddClient();
    QString const identifier = browser.Identifier();
    recorder.commands.clear();
    TraceCapture traces;
    for (QByteArray const& chunk : row.chunks) {
      if (!chunk.isEmpty()) {
        browser.Send(chunk);
        // Pausing after each chunk lets the server see the request line cut over two reads in the
        // second row.
        Settle(30);
      }
    }
    EXPECT_TRUE(browser.WaitForDisconnection());
    EXPECT_FALSE(browser.Received().contains("E10"));
    // Exactly one error trace per refused connection.
    EXPECT_EQ(traces.errors().size(), 1) << traces.errors().join("\n").toStdString();
    EXPECT_TRUE(traces.hasError("HTTP request from " + identifier + " on port " + QString::number(portNumber) +
                                ": browser traffic is refused, connection closed"));
    // Lines before the request line are a controller's; nothing after it is done.
    for (RecordedCommand const& command : recorder.commands)
      EXPECT_EQ(command.value, "1") << command;
    // The steady client's read must still be decoded after each refusal.
    steady.Send("BAL\n");
    ASSERT_TRUE(WaitUntil([&] { return !recorder.commands.empty() && recorder.commands.back().name == "BALANCE"; }));
  }
}

TEST_F(KypServerTest, EachClientHasItsOwnPartialLine)
{
  Open();
  TcpTestClient& first = AddClient();
  TcpTestClient& second = AddClient();
  TcpTestClient& third = AddClient();
  first.Send("VO");
  second.Send("BA");
  Settle(50);
  // A third client's overflow must not wipe the others' partial lines.
  third.Send(QByteArray(1026, 'x'));
  // Errors go to every client, so the first client receiving E10 shows the third's overflow was
  // handled.
  ASSERT_TRUE(first.WaitForBytes(5));
  second.Send("L9\n");
  ASSERT_TRUE(WaitForCommands(1));
  first.Send("L\n");
  ASSERT_TRUE(WaitForCommands(2));
  // "BA" + "L9" and "VO" + "L" are each joined intact despite the overflow between them.
  EXPECT_EQ(recorder.commands,
            (std::vector<RecordedCommand>{{"BALANCE", {}, false, "9"}, {"AUDIO_VOLUME", {}, true, "-1"}}));
}

TEST_F(KypServerTest, APartialLineLeavesWithItsClient)
{
  Open();
  TcpTestClient& leaving = AddClient();
  // Kept so the next client can reuse the port and get the same identifier.
  quint16 const reusedPort = leaving.LocalPort();
  leaving.Send("VO");
  Settle(50);
  // Leave with a reset: no TIME_WAIT remains, so the same local port can connect again.
  struct linger const resetOnClose = {1, 0};
  ::setsockopt(int(leaving.Socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
  // After SO_LINGER {1, 0}, abort closes with a reset.
  leaving.Socket().abort();
  // Waiting for the removal report makes sure the departed client's partial line is dropped before
  // the reconnection.
  ASSERT_TRUE(WaitUntil([&] { return recorder.statuses.back().first == KYP_TCP_SERVER_CLIENT_REMOVED; }));

  TcpTestClient& comeback = AddClient(reusedPort);
  ASSERT_EQ(comeback.LocalPort(), reusedPort); // same identifier as the departed client
  comeback.Send("L\n");
  ASSERT_TRUE(comeback.WaitForBytes(5));
  EXPECT_EQ(comeback.Take(), "E10\r\n"); // "L" alone: the departed "VO" is gone
  EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(KypServerTest, EveryLineGoesToEveryClient)
{
  Open();
  TcpTestClient& asking = AddClient();
  TcpTestClient& watching = AddClient();
  // An unknown keyword: E10 goes to both clients, not only the one that asked.
  asking.Send("XYZ\n");
  ASSERT_TRUE(watching.WaitForBytes(5));
  ASSERT_TRUE(asking.WaitForBytes(5));
  // "BAL3" plus CR LF adds 6 bytes after the earlier 5.
  server->SLOT_ValueGetSet("BALANCE", {}, QVariant(3));
  ASSERT_TRUE(watching.WaitForBytes(5 + 6));
  ASSERT_TRUE(asking.WaitForBytes(5 + 6));
  EXPECT_EQ(asking.Take(), "E10\r\nBAL3\r\n");
  EXPECT_EQ(watching.Take(), "E10\r\nBAL3\r\n");
}

TEST_F(KypServerTest, AnswersBeginWithTheResponseKeyword)
{
  struct Row {
    char const* name;
    QString variable;
    std::vector<DWord> index;
    QVariant value;
    QByteArray line; // empty: nothing is sent
  };
  // Each answer is the response keyword (VOL or SRCNAME), the indexes and the value, joined by
  // commas; text is quoted, and a NUL cuts the text with its closing quote, as "ab" shows.
  Row const rows[] = {
      {"unsigned with index", "AUDIO_VOLUME", {3}, QVariant(25u), "VOL3,25\r\n"},
      {"signed with two indexes", "AUDIO_VOLUME", {1, 2}, QVariant(-4), "VOL1,2,-4\r\n"},
      {"text is quoted", "SOURCE_NAME", {}, QVariant(QStringLiteral("Front")), "SRCNAME\"Front\"\r\n"},
      {"text in UTF-8", "SOURCE_NAME", {}, QVariant(QString::fromUtf8("Caf\xC3\xA9")), "SRCNAME\"Caf\xC3\xA9\"\r\n"},
      {"text cut at NUL", "SOURCE_NAME", {0}, QVariant(QString::fromUtf8("ab\0cd", 5)), "SRCNAME0,\"ab\r\n"},
      {"unknown variable", "NOT_THERE", {}, QVariant(1), ""},
      // Numbers are written straight into the line: every width and both ends of each range.
      {"largest index", "AUDIO_VOLUME", {0, 4294967295u}, QVariant(0), "VOL0,4294967295,0\r\n"},
      {"smallest int", "AUDIO_VOLUME", {}, QVariant(std::numeric_limits<int>::min()), "VOL-2147483648\r\n"},
      {"largest unsigned", "AUDIO_VOLUME", {}, QVariant(4294967295u), "VOL4294967295\r\n"},
      {"smallest long long",
       "AUDIO_VOLUME",
       {},
       QVariant(std::numeric_limits<qlonglong>::min()),
       "VOL-9223372036854775808\r\n"},
      {"largest unsigned long long",
       "AUDIO_VOLUME",
       {},
       QVariant(std::numeric_limits<qulonglong>::max()),
       "VOL18446744073709551615\r\n"},
      {"booleans as words", "AUDIO_VOLUME", {1}, QVariant(true), "VOL1,true\r\n"},
      {"false", "AUDIO_VOLUME", {}, QVariant(false), "VOLfalse\r\n"},
      {"double as Qt writes it", "AUDIO_VOLUME", {}, QVariant(0.1), "VOL0.1\r\n"},
  };
  Open();
  TcpTestClient& client = AddClient();
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    server->SLOT_ValueGetSet(row.variable, row.index, row.value);
    // The unknown variable sends nothing, so the marker gives every row a known end to wait for.
    server->SendData("#"); // marks the end of this row's output
    QByteArray const expected = row.line + "#\r\n";
    ASSERT_TRUE(client.WaitForBytes(expected.size()));
    EXPECT_EQ(client.Take(), expected);
  }
}

TEST_F(KypServerTest, ControlPanelFlavourAnswersOnlyItsVariablesButPassesEveryRequest)
{
  // With the flag set, the BAL2 request is still recorded, but only AUDIO_VOLUME, which has the
  // flag in the map, is answered.
  Open(PROT2CHAR_TERM_CR_LF, true);
  TcpTestClient& client = AddClient();
  client.Send("BAL2\n");
  ASSERT_TRUE(WaitForCommands(1));
  EXPECT_EQ(recorder.commands.front(), (RecordedCommand{"BALANCE", {}, false, "2"}));
  server->SLOT_ValueGetSet("BALANCE", {}, QVariant(2));
  server->SLOT_ValueGetSet("AUDIO_VOLUME", {}, QVariant(7));
  ASSERT_TRUE(client.WaitForBytes(6));
  // The pause lets a BALANCE answer arrive if one were sent, so the exact comparison would catch
  // it.
  Settle(30);
  EXPECT_EQ(client.Take(), "VOL7\r\n");
}

TEST_F(KypServerTest, TerminatorModesAndErrorLines)
{
  struct Row {
    _PROT2CHAR_TERM_MODE mode;
    QByteArray terminator;
  };
  Row const rows[] = {{PROT2CHAR_TERM_CR_LF, "\r\n"},
                      {PROT2CHAR_TERM_LF, "\n"},
                      {PROT2CHAR_TERM_NUL, QByteArray(1, '\0')},
                      {static_cast<_PROT2CHAR_TERM_MODE>(7), ""}};
  Open();
  TcpTestClient& client = AddClient();
  for (Row const& row : rows) {
    SCOPED_TRACE(int(row.mode));
    server->SetDelimiter(row.mode);
    // -10 and -12 are expected as "E10" and "E12", and -11 as "KY99".
    server->ErrorManagement(-10);
    server->ErrorManagement(-12);
    server->ErrorManagement(-11);
    // The value error is cut at its NUL, leaving "E13", while raw data keeps the NUL and what
    // follows it.
    server->SLOT_ValueError(QString::fromUtf8("E13\0hidden", 10));
    server->SLOT_RawData(QString::fromUtf8("raw\0kept", 8));
    QByteArray const t = row.terminator;
    QByteArray const expected = "E10" + t + "E12" + t + "KY99" + t + "E13" + t + QByteArray("raw\0kept", 8) + t;
    ASSERT_TRUE(client.WaitForBytes(expected.size()));
    Settle(20);
    EXPECT_EQ(client.Take(), expected);
  }
}

TEST_F(KypServerTest, StatusReportsFollowThePortAndItsClients)
{
  Open();
  int const port = portNumber;
  // Opening reports status 1 with the port number.
  EXPECT_EQ(recorder.statuses, (std::vector<std::pair<int, int>>{{1, port}}));
  // Five clients are accepted and the sixth is refused.
  for (int i = 0; i < 5; ++i)
    AddClient();
  recorder.statuses.clear();

  // The sixth client is refused and nothing is reported.
  QTcpSocket extra;
  QSignalSpy extraDisconnected(&extra, &QTcpSocket::disconnected);
  extra.connectToHost(QHostAddress::LocalHost, portNumber);
  ASSERT_TRUE(WaitUntil([&] { return extraDisconnected.count() == 1; }));
  EXPECT_TRUE(recorder.statuses.empty());

  clients.front()->Socket().disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return !recorder.statuses.empty(); }));
  // A departure reports 3 with the port.
  EXPECT_EQ(recorder.statuses, (std::vector<std::pair<int, int>>{{3, port}}));
  recorder.statuses.clear();

  // Close reports 3 for each of the four remaining clients, then 0 for the port.
  server->Close();
  EXPECT_EQ(recorder.statuses,
            (std::vector<std::pair<int, int>>{{3, port}, {3, port}, {3, port}, {3, port}, {0, port}}));
}

TEST_F(KypServerTest, OpeningATakenPortFailsWithoutStatusReport)
{
  Open();
  CLASS_SIMULATOR_KYP_TCP_SERVER second(portNumber, PROT2CHAR_TERM_CR_LF, false);
  ServerRecorder<CLASS_SIMULATOR_KYP_TCP_SERVER> secondRecorder;
  secondRecorder.Attach(&second);
  TraceCapture traces;
  EXPECT_FALSE(second.InitAndOpenTCPServer());
  EXPECT_TRUE(
      traces.hasError("Failed to configure TCP Server with Address : 127.0.0.1 Port : " + QString::number(portNumber)));
  // A failed open sends no report and keeps the given port number.
  EXPECT_TRUE(secondRecorder.statuses.empty());
  EXPECT_EQ(second.GetPortNumber(), portNumber);
}

TEST(KypProtocolMap, LookupsByKeywordAndName)
{
  QMap<QString, ProtocolData> map = SmallDeviceMap();
  // Two entries with one keyword: the name that sorts first gets the requests.
  map.insert("ZZ_BALANCE_COPY", ProtocolData("BAL", "BALZ", true));
  map.insert("A_BALANCE_TWIN", ProtocolData("BAL", "BALT", false));
  CLASS_SIMULATOR_KYP_TCP_SERVER server(0, PROT2CHAR_TERM_CR_LF, map, false);
  // "A_BALANCE_TWIN" sorts before "BALANCE" and "ZZ_BALANCE_COPY" in the QMap, so the BAL lookup
  // returns it.
  EXPECT_EQ(server.GetVariableNameByCommand("BAL"), "A_BALANCE_TWIN");
  EXPECT_EQ(server.GetVariableNameByCommand("bal"), ""); // case counts
  EXPECT_EQ(server.GetVariableNameByCommand("NOPE"), "");

  QString response = "untouched";
  // On a miss the output argument keeps its earlier value.
  EXPECT_FALSE(server.GetVariableResponseByName("NOPE", response));
  EXPECT_EQ(response, "untouched");
  EXPECT_TRUE(server.GetVariableResponseByName("SOURCE_NAME", response));
  EXPECT_EQ(response, "SRCNAME");
  EXPECT_TRUE(server.GetVariableKPLByName("AUDIO_VOLUME"));
  EXPECT_FALSE(server.GetVariableKPLByName("BALANCE"));
  EXPECT_FALSE(server.GetVariableKPLByName("NOPE"));

  // An empty map leaves no keyword to find.
  server.SetKypData({});
  EXPECT_EQ(server.GetVariableNameByCommand("BAL"), "");
}

} // namespace
