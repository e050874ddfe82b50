// The gateway client as the run script uses it (scripts/simu start --create) against a
// stand-in gateway that answers as the front-end gateway does: the client must find the demo device, create the session
// with valid cards only when it is missing, start it, and tell success from failure.

#include "demo_install.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketServer>

namespace
{
QJsonObject ReadObject(QString const& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Prefers the absolute interpreter path when that file exists and otherwise leaves the name
// "python3" to the process's PATH lookup.
QString Python()
{
  // Debian's interpreter carries the websockets module that scripts/setup installs.
  return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Records and answers every text message from every connected client, and broadcasts each reply to
// all of them. A test sets sessions and start before RunClient, then reads requests afterwards.
class StandInGateway : public QObject
{
public:
  // The descriptor is read once. If the file cannot be opened or parsed, ReadObject gives an empty
  // object, and the device list then carries one empty device.
  StandInGateway() : m_server("stand-in", QWebSocketServer::NonSecureMode)
  {
    // The device list carries, per device, the descriptor's own members.
    QJsonObject const device =
        ReadObject(kDemoSource + "/kyVARUDUDUDU/Devices/KYSWITCH_84_02.00.00/DeviceDescriptor.json");
    m_devices.append(device);
    // Port 0 lets the system pick a free port; url() reads it back through serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
    // Each accepted socket is kept in m_clients so that Send reaches it; its messages all go to
    // Answer.
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
      QWebSocket* client = m_server.nextPendingConnection();
      m_clients.append(client);
      connect(client, &QWebSocket::textMessageReceived, this, [this](QString const& text) { Answer(text); });
    });
  }

  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }

  // Chooses how simu_state and simu_start are answered; the other ids answer the same way in every
  // mode.
  enum class Start { Succeeds, Fails, RunsAlready };

  // Names listed in each update_sessions_info; a "create" request appends its name, with no
  // duplicate check.
  QStringList sessions;
  Start start = Start::Succeeds;
  // Every parsed request in arrival order; Requests() and the tests index into it, e.g. at(2) for
  // the create.
  QList<QJsonObject> requests;

private:
  void Send(QJsonObject const& message)
  {
    for (QWebSocket* client : m_clients)
      client->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
  }

  void SendSessions()
  {
    QJsonArray list;
    for (QString const& name : sessions)
      list.append(QJsonObject{{"name", name}});
    Send({{"id", "simu_sessions"},
          {"action", "update_sessions_info"},
          {"sessions", list},
          {"sessions_number", list.size()}});
  }

  // Unknown ids are recorded in requests but get no answer at all.
  void Answer(QString const& text)
  {
    QJsonObject const request = QJsonDocument::fromJson(text.toUtf8()).object();
    requests.append(request);
    QString const id = request.value("id").toString();
    if (id == "simu_devices") {
      Send({{"id", "simu_devices"}, {"devices", m_devices}});
    } else if (id == "simu_sessions") {
      if (request.value("action") == "create")
        sessions.append(request.value("name").toString());
      SendSessions();
    } else if (id == "simu_state") {
      // Succeeds and Fails answer state "3" with no session; RunsAlready answers "1" for session
      // "Demo", after which the second test expects no simu_start.
      QJsonObject state{{"id", "simu_state"}, {"state", "3"}};
      if (start == Start::RunsAlready) {
        state["state"] = "1";
        state["session"] = "Demo";
      }
      Send(state);
    } else if (id == "simu_start") {
      // As the gateway answers: the start's states first, then the servers' report.
      QJsonObject state{{"id", "simu_state"}, {"session", request.value("session")}, {"state", "0"}};
      Send(state);
      if (start == Start::Fails)
        Send({{"code", 2}, {"id", "simu_error"}, {"message", "All servers will be closed for security"}});
      // Fails sends state "0", then a simu_error with code 2, then "3". The other modes end on
      // "1", and only Succeeds adds the final simu_start report.
      state["state"] = start == Start::Fails ? "3" : "1";
      Send(state);
      if (start == Start::Succeeds)
        Send({{"id", "simu_start"}, {"state", "All servers launched"}});
    }
  }

  QWebSocketServer m_server;
  QList<QWebSocket*> m_clients;
  QJsonArray m_devices;
};

// exitCode stays -1 unless the client ended on its own, normally, within the wait.
struct ClientRun {
  int exitCode = -1;
  QString output;
};

ClientRun RunClient(StandInGateway const& gateway)
{
  QProcess client;
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(Python(), {QStringLiteral(VDD_SOURCE_DIR "/scripts/simu"), "--url", gateway.url(), "--wait", "10",
                          "--timeout", "10", "start", "--create", "Demo"});
  // The wait is 20 s, twice the client's own 10-second options. On a timeout the process is killed
  // and waited for, so QProcess is not destroyed while it still runs.
  bool const ended = WaitUntil([&client] { return client.state() == QProcess::NotRunning; }, 20000);
  if (!ended) {
    client.kill();
    client.waitForFinished();
  }
  // Merged channels make output hold stdout and stderr together; a kill or a crash yields -1.
  return {ended && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1,
          QString::fromUtf8(client.readAll())};
}

// One "id action" string per request, trimmed so that a request without an action reads as its id
// alone, e.g. "simu_devices".
QStringList Requests(StandInGateway const& gateway)
{
  QStringList ids;
  for (QJsonObject const& request : gateway.requests)
    ids << (request.value("id").toString() + " " + request.value("action").toString()).trimmed();
  return ids;
}
} // namespace

// The gateway starts with no sessions, so the client must list them, read the devices, create
// Demo, read the state and start it, in that order.
TEST(DemoSessionClient, CreatesTheMissingSessionWithValidCardsThenStartsIt)
{
  StandInGateway gateway;
  ClientRun const run = RunClient(gateway);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_EQ(Requests(gateway),
            (QStringList{"simu_sessions state", "simu_devices", "simu_sessions create", "simu_state", "simu_start"}));

  // The third request is the create; its ids must match the device the client found in the device
  // list.
  QJsonObject const create = gateway.requests.at(2);
  EXPECT_EQ(create.value("name").toString(), "Demo");
  EXPECT_EQ(create.value("device_id").toString(), "KS84");
  EXPECT_EQ(create.value("platform_id").toString(), "KYSWITCH");
  EXPECT_EQ(create.value("version").toString(), "02.00.00");
  EXPECT_EQ(create.value("slot_id_array").toArray(), (QJsonArray{"SLOT_A", "SLOT_B"}));
  EXPECT_EQ(create.value("options_id_array").toArray(), (QJsonArray{"HDMI4", "HDMI4"}));
  // The front-end's form: UTC with milliseconds; equal creation and save dates make it new.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                  .match(create.value("lastModified").toString())
                  .hasMatch())
      << create.value("lastModified").toString().toStdString();
  EXPECT_EQ(gateway.requests.at(4).value("session").toString(), "Demo");
}

TEST(DemoSessionClient, StartsASavedSessionAgainAndTellsSuccessFromFailure)
{
  using Start = StandInGateway::Start;
  struct Case {
    Start start;
    int exitCode;
    char const* message;
  };
  // Each case gets a fresh gateway that already lists Demo, so neither simu_devices nor a create
  // may appear.
  Case const cases[] = {
      {Start::Succeeds, 0, "Session Demo is running."},
      {Start::RunsAlready, 0, "Session Demo was already running."},
      {Start::Fails, 1, "All servers will be closed for security"},
  };
  for (Case const& c : cases) {
    StandInGateway gateway;
    gateway.sessions = QStringList{"Other", "Demo"};
    gateway.start = c.start;
    ClientRun const run = RunClient(gateway);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
    // The "already running" wording must appear for RunsAlready and for no other case.
    EXPECT_EQ(run.output.contains("already running"), c.start == Start::RunsAlready) << run.output.toStdString();
    // A session that runs already is not started again.
    QStringList expected{"simu_sessions state", "simu_state"};
    if (c.start != Start::RunsAlready)
      expected << "simu_start";
    EXPECT_EQ(Requests(gateway), expected);
  }
}
