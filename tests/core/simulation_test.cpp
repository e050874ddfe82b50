// Whole simulations of the fixture device, driven through the core manager as the gateway
// drives it, with real TCP clients on the fixed ports 10500 (KYP), 10600 (control-panel
// KYP), 4521 (Plumox) and 843 (policy).

#include "core_test_support.h"

#include "core/core_manager.h"
#include "sessions/export_variables.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr quint16 kKyp = 10500;
constexpr quint16 kKpl = 10600;
constexpr quint16 kPlumox = 4521;
constexpr quint16 kPolicy = 843;
QByteArray const kCrLf("\r\n");
QByteArray const kNul("\0", 1);

bool CanConnect(quint16 port)
{
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  bool const connected = probe.waitForConnected(1000);
  probe.abort();
  return connected;
}

// True once nothing listens on the port any more (the Plumox server closes in its own thread).
bool Closed(quint16 port)
{
  return WaitUntil([port] { return !CanConnect(port); }, 3000);
}

class Simulation : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(lab.isValid());
    // Other programs on this host may hold the fixed ports for a moment (test runs of
    // other builds); a port still held after that is a failure.
    ASSERT_TRUE(WaitUntil(FixedPortsFree, 20000)) << "a fixed port stays taken";
    core = std::make_unique<CLASS_SIMULATOR_CORE_MANAGER>(nullptr, lab.program());
  }
  void TearDown() override
  {
    if (HasFailure()) {
      for (QString const& error : traces.errors())
        std::cerr << "error trace: " << error.toStdString() << '\n';
    }
    clients.clear();
    core.reset();
  }

  bool Start(QString const& session, bool isNew, QString const& sessionName = QString())
  {
    return core->InitSimulation(lab.partition(), lab.session(session), lab.platform(), LabInstall::kPlatformName,
                                LabInstall::kPlatformVersion, isNew, sessionName.isEmpty() ? session : sessionName);
  }
  // Starts and launches a simulation, as the gateway's start request does.
  bool Run(QString const& session, bool isNew)
  {
    if (!Start(session, isNew))
      return false;
    core->LaunchSimulation(isNew);
    return true;
  }

  TcpTestClient& Connect(quint16 port)
  {
    clients.push_back(std::make_unique<TcpTestClient>());
    EXPECT_TRUE(clients.back()->Connect(port)) << "port " << port;
    return *clients.back();
  }
  // Connects one client to each server except the policy server and waits until every
  // client has been counted; their buffers are emptied.
  void ConnectAll()
  {
    kyp = &Connect(kKyp);
    ASSERT_TRUE(WaitForLine(*kyp, "ICC0,1"));
    kpl = &Connect(kKpl);
    ASSERT_TRUE(WaitForLine(*kpl, "KCC0,1"));
    plumox = &Connect(kPlumox);
    ASSERT_TRUE(WaitForLine(*plumox, "WCC0,1"));
    ASSERT_TRUE(WaitForLine(*kyp, "WCC0,1"));
    Drain();
  }
  // ConnectAll, then a second client of the first KYP port, counted by every server.
  TcpTestClient* ConnectAllAndASecondKyp()
  {
    ConnectAll();
    if (HasFatalFailure())
      return nullptr;
    TcpTestClient& second = Connect(kKyp);
    bool const counted = WaitForLine(second, "ICC0,2") && WaitForLine(*plumox, "ICC0,2");
    EXPECT_TRUE(counted);
    Drain();
    return counted ? &second : nullptr;
  }
  // Sends a read of VOL and waits until every client has its answer: what was sent before
  // has then been received by everyone.
  void Sync()
  {
    kyp->Send("VOL\n");
    for (TcpTestClient* client : {kyp, kpl})
      EXPECT_TRUE(WaitUntil([client] { return client->Received().contains("VOL"); }));
    EXPECT_TRUE(WaitUntil([this] { return plumox->Received().contains("VOL"); }));
  }
  void Drain()
  {
    for (auto const& client : clients)
      client->Take();
  }
  static QList<QByteArray> Lines(TcpTestClient& client, QByteArray const& terminator = kCrLf)
  {
    return SplitLines(client.Received(), terminator);
  }
  // Waits until the client has received the line, ended by CR LF or (Plumox) by a NUL byte.
  static bool WaitForLine(TcpTestClient& client, QByteArray const& line)
  {
    return WaitUntil([&] {
      return SplitLines(client.Received(), kCrLf).contains(line) || SplitLines(client.Received(), kNul).contains(line);
    });
  }

  LabInstall lab;
  TraceCapture traces;
  std::unique_ptr<CLASS_SIMULATOR_CORE_MANAGER> core;
  std::vector<std::unique_ptr<TcpTestClient>> clients;
  TcpTestClient* kyp = nullptr;
  TcpTestClient* kpl = nullptr;
  TcpTestClient* plumox = nullptr;
};
} // namespace

TEST_F(Simulation, ReadsAndWritesAreAnsweredToEveryClient)
{
  ASSERT_TRUE(Run("Lab new", true));
  TcpTestClient* const secondKyp = ConnectAllAndASecondKyp();
  ASSERT_NE(secondKyp, nullptr);
  TcpTestClient& second = *secondKyp;

  // The write's answer, and the level that the sequencer WATCH sets from it, reach every
  // client of every server; the Plumox server ends its lines with a NUL byte.
  kyp->Send("VOL50\n");
  for (TcpTestClient* client : {kyp, &second, kpl, plumox})
    ASSERT_TRUE(WaitForLine(*client, "VOL50"));
  QList<QByteArray> const expected{"LVL50", "VOL50"};
  EXPECT_EQ(Lines(*kyp), expected);
  EXPECT_EQ(Lines(second), expected);
  EXPECT_EQ(Lines(*kpl), expected);
  EXPECT_EQ(Lines(*plumox, kNul), expected);
  Drain();

  // A write from a control panel of a variable it is not served: the others see it, the
  // control panels do not (their next lines are those of VOL).
  kpl->Send("BAL5\n");
  ASSERT_TRUE(WaitForLine(*kyp, "BAL5"));
  kpl->Send("VOL51\n");
  ASSERT_TRUE(WaitForLine(*kpl, "VOL51"));
  EXPECT_EQ(Lines(*kpl), (QList<QByteArray>{"LVL51", "VOL51"}));
  Drain();

  // A read through the Plumox server is answered to everyone as well.
  plumox->Send("VOL\n");
  ASSERT_TRUE(WaitForLine(*kyp, "VOL51"));
  ASSERT_TRUE(WaitForLine(*plumox, "VOL51"));
  ASSERT_TRUE(WaitForLine(*kpl, "VOL51"));
}

TEST_F(Simulation, ErrorLinesReachTheirClients)
{
  ASSERT_TRUE(Run("Lab new", true));
  ConnectAll();

  // An unknown keyword is answered by the server that received it; the model's errors go
  // to every server: value out of range, index out of range, wrong number of indexes.
  kyp->Send("XYZ\nBAL99\nGRD9,1,5\nGRD1,5\n");
  Sync();
  EXPECT_EQ(Lines(*kyp), (QList<QByteArray>{"E10", "E13", "E11", "E12", "VOL15"}));
  EXPECT_EQ(Lines(*kpl), (QList<QByteArray>{"E13", "E11", "E12", "VOL15"}));
  EXPECT_EQ(Lines(*plumox, kNul), (QList<QByteArray>{"E13", "E11", "E12", "VOL15"}));
}

// A second record of a name: the name still finds the first record, but the protocol knows
// the variable by the second record's keywords only, as the trace says.
TEST_F(Simulation, ASecondRecordOfANameGivesTheFirstRecordItsKeywords)
{
  QString const variables = lab.platform() + "/Variables/GENERIC_VAR.json";
  QByteArray content = ReadFile(variables);
  int const end = content.lastIndexOf(']');
  ASSERT_GT(end, 0);
  content.insert(end, R"(, { "VarID": 2, "VarName": "BAL", "VarGroup": "AUDIO", "VarCmd": "BLX", "VarRes": "BLR",
      "KPL": "NO", "SameFilter": "NO", "IntAcc": "RW", "ExtAcc": "RW", "HasCache": "YES",
      "Data": { "Type_Size": "8", "Min": 0, "Max": 20, "DefaultValue": 3 } }
)");
  ASSERT_TRUE(WriteFile(variables, content));
  ASSERT_TRUE(Run("Lab new", true));
  EXPECT_TRUE(traces.hasError("Variable BAL is described more than once; the first record is used, with the last "
                              "record's protocol keywords"));
  ConnectAll();

  // The first record's keyword is unknown; the second's reads the first record (10, not 3).
  kyp->Send("BAL\nBLX\nBLX7\nBLX\n");
  Sync();
  EXPECT_EQ(Lines(*kyp), (QList<QByteArray>{"E10", "BLR10", "BLR7", "BLR7", "VOL15"}));
}

TEST_F(Simulation, ConnectedControllersAreCountedPerPort)
{
  ASSERT_TRUE(Run("Lab new", true));
  TcpTestClient& panel = Connect(kKpl);
  ASSERT_TRUE(WaitForLine(panel, "KCC0,1"));
  TcpTestClient& first = Connect(kKyp);
  ASSERT_TRUE(WaitForLine(first, "ICC0,1"));
  TcpTestClient& second = Connect(kKyp);
  ASSERT_TRUE(WaitForLine(second, "ICC0,2"));
  Drain();
  // INTERFACE_CONNECTED_CONTROLLERS stops at its maximum (2) and is still reported.
  auto third = std::make_unique<TcpTestClient>();
  ASSERT_TRUE(third->Connect(kKyp));
  ASSERT_TRUE(WaitForLine(*third, "ICC0,2"));
  third.reset();
  ASSERT_TRUE(WaitForLine(first, "ICC0,1"));
  EXPECT_EQ(Lines(first), (QList<QByteArray>{"ICC0,2", "ICC0,1"}));
  // A Plumox client counts on WEBSERVER_CONNECTED_CONTROLLERS, reported to every server.
  TcpTestClient& web = Connect(kPlumox);
  ASSERT_TRUE(WaitForLine(web, "WCC0,1"));
  ASSERT_TRUE(WaitForLine(first, "WCC0,1"));
  // A policy client counts nowhere.
  TcpTestClient& policy = Connect(kPolicy);
  first.Send("ICC\n");
  ASSERT_TRUE(WaitForLine(first, "ICC1")); // a read of the counter names no index
  EXPECT_TRUE(policy.Received().isEmpty());
  // The control panels never saw the counters they are not served.
  EXPECT_EQ(Lines(panel), QList<QByteArray>{});

  // At its minimum a counter stays there.
  Drain();
  core->slot_CommunicationStatusChanged(KYP_TCP_SERVER_CLIENT_REMOVED, kKpl);
  core->slot_CommunicationStatusChanged(KYP_TCP_SERVER_CLIENT_REMOVED, kKpl);
  ASSERT_TRUE(WaitUntil([&] { return Lines(panel).size() == 2; }));
  EXPECT_EQ(Lines(panel), (QList<QByteArray>{"KCC0,0", "KCC0,0"}));
}

TEST_F(Simulation, ScriptBehaviourAndRawOutputReachTheClients)
{
  ASSERT_TRUE(Start("Lab new", true));
  ConnectAll();
  // The device's initialisation: the creation script's writes, then the global state.
  core->LaunchSimulation(true);
  ASSERT_TRUE(WaitForLine(*plumox, "DGS255"));
  ASSERT_TRUE(WaitForLine(*kyp, "DGS255"));
  ASSERT_TRUE(WaitForLine(*kpl, "DGS255"));
  EXPECT_EQ(Lines(*kyp), (QList<QByteArray>{"SER4242", "BOT1", "DGS255"}));
  EXPECT_EQ(Lines(*kpl), QList<QByteArray>{"DGS255"});
  Drain();

  // ECHO's script sends raw text to each port before its write is answered.
  kyp->Send("ECH7\n");
  ASSERT_TRUE(WaitForLine(*plumox, "ECH7"));
  ASSERT_TRUE(WaitForLine(*kyp, "ECH7"));
  EXPECT_EQ(Lines(*kyp), (QList<QByteArray>{"RAW 7", "ECH7"}));
  EXPECT_EQ(Lines(*plumox, kNul), (QList<QByteArray>{"RAWPLX 7", "ECH7"}));
  Sync();
  EXPECT_EQ(Lines(*kpl), (QList<QByteArray>{"RAWKPL 7", "VOL15"}));
  Drain();

  // A Plumox command waits in the codec script's queue until the codec runs. Every chunk
  // also goes through the KYP decoding: the line "helloBAL" is answered "E10" once both
  // chunks have been handed on.
  plumox->Send(QByteArray("hello") + kNul);
  plumox->Send("BAL\n");
  ASSERT_TRUE(WaitForLine(*plumox, "E10"));
  EXPECT_FALSE(plumox->Received().contains("PLX"));
  kyp->Send("POL1\n");
  ASSERT_TRUE(WaitForLine(*plumox, "POL1"));
  EXPECT_EQ(Lines(*plumox, kNul), (QList<QByteArray>{"E10", "PLX hello", "PLX BAL\n", "POL1"}));
}

TEST_F(Simulation, APlatformOutsideTheTarnivoxFamilyHasNoPlumoxCodec)
{
  ASSERT_TRUE(
      core->InitSimulation(lab.partition(), lab.session("Lab new"), lab.platform(), "Lab", "1.0", true, "Lab new"));
  core->LaunchSimulation(true);
  ConnectAll();
  // The command is dropped: writing the codec's trigger finds nothing queued.
  plumox->Send(QByteArray("hello") + kNul);
  plumox->Send("BAL\n");
  ASSERT_TRUE(WaitForLine(*plumox, "E10"));
  kyp->Send("POL1\n");
  ASSERT_TRUE(WaitForLine(*plumox, "POL1"));
  EXPECT_EQ(Lines(*plumox, kNul), (QList<QByteArray>{"E10", "POL1"}));
}

TEST_F(Simulation, StopClosesEveryServerAndRemovesTheLinks)
{
  QSignalSpy closed(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersClosed);
  ASSERT_TRUE(Run("Lab new", true));
  EXPECT_TRUE(core->GetSimulationRunning());
  ConnectAll();
  TcpTestClient& policy = Connect(kPolicy);

  EXPECT_TRUE(core->StopSimulation());
  EXPECT_FALSE(core->GetSimulationRunning());
  EXPECT_EQ(closed.size(), 1);
  for (TcpTestClient* client : {kyp, kpl, plumox, &policy})
    EXPECT_TRUE(client->WaitForDisconnection());
  for (quint16 port : {kKyp, kKpl, kPlumox, kPolicy})
    EXPECT_TRUE(Closed(port)) << "port " << port;
  EXPECT_TRUE(core->GetDataController()->GetVariablesContainer()->GetVariables()->isEmpty());
  EXPECT_TRUE(core->GetProtocolMap().isEmpty());
  EXPECT_EQ(lab.linkCalls(), (QStringList{"Tarnivox_Lab|1.0|Lab new", "Tarnivox_Lab|1.0|Lab new|Delete"}));

  // A stop while idle changes nothing.
  EXPECT_TRUE(core->StopSimulation());
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(lab.linkCalls().size(), 2);
}

TEST_F(Simulation, ASecondSimulationRunsLikeTheFirst)
{
  QSignalSpy launched(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersLaunched);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Run("Lab new", true));
    EXPECT_EQ(launched.size(), run);
    clients.clear();
    ConnectAll();
    // Fresh values, and the creation script could write SERIAL again: the second
    // simulation initialises its scripts as the first did.
    kyp->Send("VOL\nSER\n");
    ASSERT_TRUE(WaitForLine(*kyp, "SER4242"));
    EXPECT_EQ(Lines(*kyp), (QList<QByteArray>{"VOL15", "SER4242"}));
    kyp->Send("VOL80\n");
    ASSERT_TRUE(WaitForLine(*kyp, "VOL80"));
    EXPECT_TRUE(core->StopSimulation());
  }
  EXPECT_FALSE(traces.hasError("is described more than once"));
}

TEST_F(Simulation, ASavedSessionStartsWithItsSavedValues)
{
  struct Case {
    char const* session;
    QList<QByteArray> values;
  };
  // "Lab own files" has no Conf folder of its own: the platform's Conf.json is used.
  Case const cases[] = {{"Lab saved", {"VOL33", "BAL4"}}, {"Lab own files", {"VOL15", "BAL7"}}};
  for (Case const& row : cases) {
    SCOPED_TRACE(row.session);
    ASSERT_TRUE(Run(row.session, false));
    clients.clear();
    ConnectAll();
    kyp->Send("VOL\nBAL\n");
    ASSERT_TRUE(WaitForLine(*kyp, "BAL" + row.values.last().mid(3)));
    EXPECT_EQ(Lines(*kyp), row.values);
    EXPECT_TRUE(core->StopSimulation());
  }
  EXPECT_FALSE(traces.hasError("Error(s) during recovery device configuration"));
}

// A session's files are its own: one reached through a link laid in the session folder (at
// the file's name, or as one of its sub-folders) is never read, so no other file's values
// or description come into the simulation. The installation may link its files into place.
TEST_F(Simulation, ASessionsFilesAreNeverReadThroughALink)
{
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  struct Case {
    char const* label;
    QString linked; // moved outside, a link to it left in its place
    char const* session;
    bool isNew;
    bool started;
    char const* traced;   // ends an error trace; empty: no error trace
    int sessionOnly;      // SESSION_ONLY's value (-1: no such variable)
    unsigned int balance; // BAL: 10 by default, 4 saved in "Lab saved", 7 in the platform's Conf.json
  };
  QString const ownFiles = lab.session("Lab own files");
  Case const cases[] = {
      {"a session's description file", ownFiles + "/Variables/GENERIC_VAR.json", "Lab own files", true, false,
       "GENERIC_VAR.json' is a link: it is not read", -1, 0},
      {"a session's Variables folder", ownFiles + "/Variables", "Lab own files", true, true,
       "/Variables is a link: it is not read, and the platform's is used", -1, 10},
      {"a saved session's Conf folder: the platform's values", lab.session("Lab saved") + "/Conf", "Lab saved", false,
       true, "/Conf is a link: it is not read, and the platform's is used", -1, 7},
      {"the platform's description file", lab.platform() + "/Variables/GENERIC_VAR.json", "Lab own files", true, true,
       "", 6, 10},
      {"the platform's Conf.json", lab.platform() + "/Conf/Conf.json", "Lab own files", false, true, "", 6, 7},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    QString const away = outside.path() + "/" + QFileInfo(row.linked).fileName();
    ASSERT_TRUE(QFile::rename(row.linked, away));
    ASSERT_TRUE(QFile::link(away, row.linked));
    traces.clear();
    EXPECT_EQ(Start(row.session, row.isNew), row.started);
    if (*row.traced == '\0')
      EXPECT_TRUE(traces.errors().filter(" is a link").isEmpty()) << traces.errors().join('\n').toStdString();
    else
      EXPECT_TRUE(traces.hasError(row.traced)) << traces.errors().join('\n').toStdString();
    if (row.started && core->GetSimulationRunning()) {
      CLASS_VARIABLES_CONTAINER* const variables = core->GetDataController()->GetVariablesContainer();
      CLASS_VARS* const sessionOnly = variables->FindVariableByName("SESSION_ONLY");
      EXPECT_EQ(sessionOnly == nullptr ? -1 : sessionOnly->LinearGet(SRC_INTERNAL_REF, 0, QString()).toInt(),
                row.sessionOnly);
      CLASS_VARS* const balance = variables->FindVariableByName("BAL");
      EXPECT_EQ(balance == nullptr ? 0u : balance->LinearGet(SRC_INTERNAL_REF, 0, QString()).toUInt(), row.balance);
    }
    EXPECT_TRUE(core->StopSimulation());
    ASSERT_TRUE(QFile::remove(row.linked));
    ASSERT_TRUE(QFile::rename(away, row.linked));
  }
}

TEST_F(Simulation, ValuesSavedAtTheStopComeBackAtTheNextStart)
{
  ASSERT_TRUE(Run("Lab new", true));
  ConnectAll();
  kyp->Send("VOL66\nBAL3\n");
  ASSERT_TRUE(WaitForLine(*kyp, "BAL3"));
  // What the gateway's stop does before the core stops: save the session's values.
  CLASS_EXPORT_VARIABLES exporter(lab.program(), core->GetDataController()->GetVariablesManager());
  ASSERT_TRUE(exporter.ExportExternalVariables(lab.session("Lab new") + "/Conf/Conf.json"));
  EXPECT_TRUE(core->StopSimulation());

  ASSERT_TRUE(Run("Lab new", false));
  clients.clear();
  TcpTestClient& client = Connect(kKyp);
  client.Send("VOL\nBAL\nLVL\n");
  ASSERT_TRUE(WaitForLine(client, "LVL66"));
  QList<QByteArray> values = Lines(client);
  // The saved values include the connected-controllers count of the first simulation.
  values.erase(
      std::remove_if(values.begin(), values.end(), [](QByteArray const& line) { return line.startsWith("ICC"); }),
      values.end());
  EXPECT_EQ(values, (QList<QByteArray>{"VOL66", "BAL3", "LVL66"}));
}

TEST_F(Simulation, ASavedSessionWithoutConfFailsToStart)
{
  ASSERT_TRUE(QFile::remove(lab.platform() + "/Conf/Conf.json"));
  EXPECT_FALSE(Start("Lab own files", false));
  EXPECT_TRUE(traces.hasError("The file " + lab.platform() + "/Conf/Conf.json doesn't exists!"));
  // A new session needs no Conf.json at all.
  EXPECT_TRUE(Start("Lab own files", true));
}

TEST_F(Simulation, AFailedStartLeavesNothingBehind)
{
  QTcpServer squatter;
  QString const triggers = lab.platform() + "/Triggers/Triggers.json";
  QByteArray savedTriggers;
  struct Case {
    char const* name;
    std::function<void()> breakIt;
    std::function<void()> repair;
    QString platform;
    char const* reported;
    bool linked; // the failure came after the link script had run
  };
  auto const rewriteTriggers = [&](QByteArray const& content) { ASSERT_TRUE(WriteFile(triggers, content)); };
  Case const cases[] = {
      {"unknown device", [] {}, [] {}, lab.program() + "/Platforms/No_Such_Platform",
       "Launch of the simulation disrupted!", false},
      {"missing Triggers.json", [&] { ASSERT_TRUE(QFile::rename(triggers, triggers + ".away")); },
       [&] { ASSERT_TRUE(QFile::rename(triggers + ".away", triggers)); }, lab.platform(),
       "Launch of the simulation disrupted!", false},
      {"trigger of an unknown script",
       [&] {
         QFile file(triggers);
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         savedTriggers = file.readAll();
         file.close();
         rewriteTriggers(R"({ "files": [ { "file": "NO_SUCH", "triggers": [ { "name": "X", "type": "Flag" } ] } ] })");
       },
       [&] { rewriteTriggers(savedTriggers); }, lab.platform(),
       "Unrecognized lua sequencer name (NO_SUCH) during recovery triggers.", false},
      {"policy port taken", [&] { ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kPolicy)); },
       [&] { squatter.close(); }, lab.platform(), "The server on port 843 could not be opened", true},
      {"control-panel port taken", [&] { ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kKpl)); },
       [&] { squatter.close(); }, lab.platform(), "The server on port 10600 could not be opened", true},
  };
  QSignalSpy launched(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersLaunched);
  QSignalSpy verdicts(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersClosed);
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    row.breakIt();
    traces.clear();
    int const linkCallsBefore = lab.linkCalls().size();
    EXPECT_FALSE(core->InitSimulation(lab.partition(), lab.session("Lab new"), row.platform, LabInstall::kPlatformName,
                                      LabInstall::kPlatformVersion, true, "Lab new"));
    EXPECT_TRUE(traces.hasError(row.reported));
    EXPECT_FALSE(core->GetSimulationRunning());
    EXPECT_EQ(launched.size(), 0);
    // Closed, unlinked and cleared again.
    for (quint16 port : {kKyp, kKpl, kPlumox, kPolicy}) {
      bool const squatted = squatter.isListening() && squatter.serverPort() == port;
      EXPECT_TRUE(squatted || Closed(port)) << "port " << port;
    }
    QStringList const linkCalls{"Tarnivox_Lab|1.0|Lab new", "Tarnivox_Lab|1.0|Lab new|Delete"};
    EXPECT_EQ(lab.linkCalls().mid(linkCallsBefore), row.linked ? linkCalls : QStringList());
    EXPECT_TRUE(core->GetDataController()->GetVariablesContainer()->GetVariables()->isEmpty());
    EXPECT_TRUE(core->GetDataController()->GetLuaContainer()->GetLuaFile().isEmpty());
    EXPECT_TRUE(core->GetProtocolMap().isEmpty());

    // The corrected start succeeds.
    row.repair();
    ASSERT_TRUE(Run("Lab new", true));
    EXPECT_EQ(launched.size(), 1);
    clients.clear();
    ConnectAll();
    kyp->Send("SER\n");
    ASSERT_TRUE(WaitForLine(*kyp, "SER4242"));
    EXPECT_FALSE(traces.hasError("is described more than once"));
    EXPECT_TRUE(core->StopSimulation());
    launched.clear();
  }
  EXPECT_EQ(verdicts.size(), static_cast<int>(std::size(cases))); // one per successful stop only
}

TEST_F(Simulation, ServerReportsGiveVerdictsOnlyWhenEveryKypServerHasReported)
{
  using Status = QMap<int, int>;
  struct Case {
    char const* name;
    std::vector<std::pair<DWord, DWord>> reports; // status, port
    int launched, closed, mixed;
    Status after;
  };
  Status const fresh{{kKyp, 2}, {kKpl, 2}};
  Case const cases[] = {
      {"one port twice", {{1, kKyp}, {1, kKyp}}, 0, 0, 0, {{kKyp, 1}, {kKpl, 2}}},
      {"the Plumox server's reports do not count", {{1, kPlumox}, {0, kPlumox}}, 0, 0, 0, fresh},
      {"all open", {{1, kKyp}, {1, kKpl}}, 1, 0, 0, fresh},
      {"all closed", {{0, kKyp}, {0, kKpl}}, 0, 1, 0, fresh},
      {"mixed, ending with a closed report", {{1, kKyp}, {0, kKpl}}, 0, 0, 0, fresh},
      {"mixed, ending with an open report", {{0, kKpl}, {1, kKyp}}, 0, 0, 1, fresh},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QSignalSpy launched(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersLaunched);
    ASSERT_TRUE(Run("Lab new", true));
    // The start's own reports gave exactly one verdict and left the map fresh.
    EXPECT_EQ(launched.size(), 1);
    EXPECT_EQ(core->GetServersStatus(), fresh);
    launched.clear();
    QSignalSpy closed(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersClosed);
    QSignalSpy mixed(core.get(), &CLASS_SIMULATOR_CORE_MANAGER::AllServersWillBeClosedForSecurity);

    for (auto const& [status, port] : row.reports)
      core->slot_CommunicationStatusChanged(status, port);
    EXPECT_EQ(launched.size(), row.launched);
    EXPECT_EQ(closed.size(), row.closed);
    EXPECT_EQ(mixed.size(), row.mixed);
    EXPECT_EQ(core->GetServersStatus(), row.after);
    EXPECT_TRUE(core->StopSimulation());
  }
}

TEST_F(Simulation, TheLinkScriptGetsEachArgumentVerbatim)
{
  QString const hostile = QStringLiteral("Lab\"; touch pwned; echo '$(id)");
  ASSERT_TRUE(Start("Lab new", true, hostile));
  EXPECT_TRUE(core->StopSimulation());
  EXPECT_EQ(lab.linkCalls(), (QStringList{"Tarnivox_Lab|1.0|" + hostile, "Tarnivox_Lab|1.0|" + hostile + "|Delete"}));
  EXPECT_FALSE(QFile::exists(lab.program() + "/pwned"));

  // A failing script is recorded and changes nothing; a missing one starts without links.
  QFile script(lab.program() + "/vaDadedozir_startup.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("exit 3\n");
  script.close();
  ASSERT_TRUE(Start("Lab new", true));
  EXPECT_TRUE(traces.hasError("ended with exit code 3"));
  EXPECT_TRUE(core->StopSimulation());
  // One that cannot start (an interpreter line without the execute bit) is recorded too.
  ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("#!/bin/sh\nexit 0\n");
  script.close();
  ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  ASSERT_TRUE(Start("Lab new", true));
  EXPECT_TRUE(traces.hasError("could not be started"));
  EXPECT_TRUE(core->StopSimulation());
  ASSERT_TRUE(script.remove());
  ASSERT_TRUE(Start("Lab new", true));
  EXPECT_TRUE(traces.hasError("No Plumox found for this platform (Tarnivox_Lab - 1.0) !"));
  EXPECT_TRUE(core->GetSimulationRunning());
}

// The link script runs as a shell would run it by name: its interpreter line chooses the
// interpreter, and it works in the program's current folder.
TEST_F(Simulation, TheLinkScriptRunsWithItsOwnInterpreterInTheCurrentFolder)
{
  QString const log = lab.program() + "/bash.log";
  QFile script(lab.program() + "/vaDadedozir_startup.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("#!/bin/bash\nargs=(\"$@\")\nif [[ ${#args[@]} -ge 3 && ${args[0]} == Tarnivox* ]]; then\n"
               "  printf '%s|%s\\n' \"${args[*]}\" \"$(pwd -P)\" >> '" +
               log.toUtf8() + "'\nfi\n");
  script.close();
  ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  ASSERT_TRUE(Start("Lab new", true));
  EXPECT_TRUE(core->StopSimulation());
  QFile written(log);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QString const here = QDir::current().canonicalPath();
  EXPECT_EQ(QString::fromUtf8(written.readAll()),
            "Tarnivox_Lab 1.0 Lab new|" + here + "\nTarnivox_Lab 1.0 Lab new Delete|" + here + "\n");
  EXPECT_FALSE(traces.errors().join('\n').contains("link script")) << traces.errors().join('\n').toStdString();
}

TEST_F(Simulation, ClosingOnePortClosesEveryServer)
{
  ASSERT_TRUE(Run("Lab new", true));
  core->CloseServerByPortNumber(kKyp);
  for (quint16 port : {kKyp, kKpl, kPlumox, kPolicy})
    EXPECT_TRUE(Closed(port)) << "port " << port;
  EXPECT_TRUE(core->GetSimulationRunning()); // the gateway decides what comes next
  EXPECT_TRUE(core->StopSimulation());
  ASSERT_TRUE(Run("Lab new", true));
  EXPECT_TRUE(CanConnect(kKyp));
}

namespace
{
// The bytes as a C++ string literal, to read a transcript or record a new one.
std::string CLiteral(QByteArray const& bytes)
{
  std::string text;
  for (char const c : bytes) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n\"\n\"";
    else if (c == '"' || c == '\\')
      text += std::string("\\") + c;
    else if (c >= ' ' && c <= '~')
      text += c;
    else
      text += QString::asprintf("\\%03o", unsigned(static_cast<unsigned char>(c))).toStdString();
  }
  return text;
}
} // namespace

// Requests of every shape from several clients of both KYP ports, answered to every client of
// every server: the bytes each client receives are compared whole with a transcript recorded
// from the program, so that work on the request and answer path cannot change one of them.
TEST_F(Simulation, RequestsOfEveryShapeGetTheirRecordedAnswers)
{
  ASSERT_TRUE(Run("Lab new", true));
  TcpTestClient* const secondKyp = ConnectAllAndASecondKyp();
  ASSERT_NE(secondKyp, nullptr);
  TcpTestClient& second = *secondKyp;

  struct Step {
    TcpTestClient* sender;
    QList<QByteArray> chunks; // sent one by one, each given time to arrive alone
  };
  Step const steps[] = {
      {kyp, {"VOL\n"}},
      {kyp, {"VOL42\n"}},
      {&second, {"VOL43\r\n"}},
      {kyp, {"BAL\nBAL7\nBAL99\n"}},
      {&second, {"GRD1,2,5\nGRD1,2\nGRD9,1,5\nGRD1,5\nGRD1,2,7,8\nGRD3,1,\nGRD01,2,3\n"}},
      {kyp, {"XYZ\n\n\nVOL1{comment}\n{only a comment}\n"}},
      {kyp, {"12,VOL5\n", "VOL\"7\"\n", "VOL\\9\n", "VOL007\n"}},
      {&second, {"VO", "L3", "3\n"}},
      {kpl, {"BAL4\nVOL20\nLVL\n"}},
      {kyp, {QByteArray("VO\0L21\n", 7), "BOT\nBOT1\nSER\nSER5\n"}},
      {kyp, {"ECH5\n"}},
      {kyp, {"VOL1000\nVOLabc\nVOL\xc3\xa9\nVOL5,\xc3\xa9\nGRD\xc3\xa9,1,2\n"}},
      {kpl, {"GRD2,1,9\nKCC\nICC\n"}},
  };
  int marker = 0;
  for (Step const& step : steps) {
    for (QByteArray const& chunk : step.chunks) {
      step.sender->Send(chunk);
      QTest::qWait(20);
    }
    // Everything the step asked for has been answered once the marker's answer is back.
    QByteArray const line = "POL" + QByteArray::number(++marker);
    step.sender->Send(line + "\n");
    ASSERT_TRUE(WaitForLine(*kyp, line)) << line.constData();
  }
  kyp->Send("VOL99\n");
  for (TcpTestClient* client : {kyp, &second, kpl, plumox})
    ASSERT_TRUE(WaitForLine(*client, "VOL99"));

  struct Received {
    char const* who;
    TcpTestClient* client;
    QByteArray expected;
  };
  // The two clients of the KYP port get the same lines.
  QByteArray const kypLines = "VOL15\r\n"
                              "POL1\r\n"
                              "LVL42\r\n"
                              "VOL42\r\n"
                              "POL2\r\n"
                              "LVL43\r\n"
                              "VOL43\r\n"
                              "POL3\r\n"
                              "BAL10\r\n"
                              "BAL7\r\n"
                              "E13\r\n"
                              "POL4\r\n"
                              "GRD1,2,5\r\n"
                              "E12\r\n"
                              "E11\r\n"
                              "E12\r\n"
                              "E12\r\n"
                              "GRD3,1,0\r\n"
                              "GRD1,2,3\r\n"
                              "POL5\r\n"
                              "E10\r\n"
                              "LVL1\r\n"
                              "VOL1\r\n"
                              "POL6\r\n"
                              "E12\r\n"
                              "E10\r\n"
                              "LVL1\r\n"
                              "E13\r\n"
                              "LVL7\r\n"
                              "VOL7\r\n"
                              "POL7\r\n"
                              "LVL33\r\n"
                              "VOL33\r\n"
                              "POL8\r\n"
                              "BAL4\r\n"
                              "LVL20\r\n"
                              "VOL20\r\n"
                              "LVL20\r\n"
                              "POL9\r\n"
                              "LVL21\r\n"
                              "VOL21\r\n"
                              "BOT1\r\n"
                              "BOT1\r\n"
                              "SER4242\r\n"
                              "SER4242\r\n"
                              "POL10\r\n"
                              "RAW 5\r\n"
                              "ECH5\r\n"
                              "POL11\r\n"
                              "LVL21\r\n"
                              "E13\r\n"
                              "E10\r\n"
                              "LVL21\r\n"
                              "E13\r\n"
                              "E12\r\n"
                              "GRD0,1,2\r\n"
                              "POL12\r\n"
                              "GRD2,1,9\r\n"
                              "KCC1\r\n"
                              "ICC2\r\n"
                              "POL13\r\n"
                              "LVL99\r\n"
                              "VOL99\r\n";
  Received const transcripts[] = {
      {"first KYP client", kyp, kypLines},
      {"second KYP client", &second, kypLines},
      {"control panel", kpl,
       "VOL15\r\n"
       "LVL42\r\n"
       "VOL42\r\n"
       "LVL43\r\n"
       "VOL43\r\n"
       "E13\r\n"
       "E12\r\n"
       "E11\r\n"
       "E12\r\n"
       "E12\r\n"
       "LVL1\r\n"
       "VOL1\r\n"
       "E12\r\n"
       "LVL1\r\n"
       "E13\r\n"
       "LVL7\r\n"
       "VOL7\r\n"
       "LVL33\r\n"
       "VOL33\r\n"
       "LVL20\r\n"
       "VOL20\r\n"
       "LVL20\r\n"
       "LVL21\r\n"
       "VOL21\r\n"
       "RAWKPL 5\r\n"
       "LVL21\r\n"
       "E13\r\n"
       "LVL21\r\n"
       "E13\r\n"
       "E12\r\n"
       "KCC1\r\n"
       "LVL99\r\n"
       "VOL99\r\n"},
      // Its lines end with a NUL byte: the literal keeps its whole size.
      {"Plumox client", plumox,
       QByteArrayLiteral("VOL15\000"
                         "POL1\000"
                         "LVL42\000"
                         "VOL42\000"
                         "POL2\000"
                         "LVL43\000"
                         "VOL43\000"
                         "POL3\000"
                         "BAL10\000"
                         "BAL7\000"
                         "E13\000"
                         "POL4\000"
                         "GRD1,2,5\000"
                         "E12\000"
                         "E11\000"
                         "E12\000"
                         "E12\000"
                         "GRD3,1,0\000"
                         "GRD1,2,3\000"
                         "POL5\000"
                         "LVL1\000"
                         "VOL1\000"
                         "POL6\000"
                         "E12\000"
                         "LVL1\000"
                         "E13\000"
                         "LVL7\000"
                         "VOL7\000"
                         "POL7\000"
                         "LVL33\000"
                         "VOL33\000"
                         "POL8\000"
                         "BAL4\000"
                         "LVL20\000"
                         "VOL20\000"
                         "LVL20\000"
                         "POL9\000"
                         "LVL21\000"
                         "VOL21\000"
                         "BOT1\000"
                         "BOT1\000"
                         "SER4242\000"
                         "SER4242\000"
                         "POL10\000"
                         "RAWPLX 5\000"
                         "ECH5\000"
                         "POL11\000"
                         "LVL21\000"
                         "E13\000"
                         "LVL21\000"
                         "E13\000"
                         "E12\000"
                         "GRD0,1,2\000"
                         "POL12\000"
                         "GRD2,1,9\000"
                         "KCC1\000"
                         "ICC2\000"
                         "POL13\000"
                         "LVL99\000"
                         "VOL99\000")},
  };
  for (Received const& transcript : transcripts) {
    SCOPED_TRACE(transcript.who);
    QByteArray const received = transcript.client->Received();
    EXPECT_EQ(received, transcript.expected) << "received: \"" << CLiteral(received) << "\"";
  }
}
