#pragma once

#include "protocols/kyp_server.h"
#include "protocols/meta_types.h"
#include "support/tcp_test_client.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A port number that was free a moment ago, so that status reports carry a real number.
inline quint16 FreePort()
{
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// The protocol map of a small device.
inline QMap<QString, ProtocolData> SmallDeviceMap()
{
  QMap<QString, ProtocolData> map;
  map.insert("AUDIO_VOLUME", ProtocolData("VOL", "VOL", true));
  map.insert("BALANCE", ProtocolData("BAL", "BAL", false));
  map.insert("SOURCE_NAME", ProtocolData("SRC", "SRCNAME", false));
  return map;
}

// One request signalled by a server.
struct RecordedCommand {
  QString name;
  QStringList index;
  bool read;
  QString value;
  bool operator==(RecordedCommand const& other) const
  {
    return name == other.name && index == other.index && read == other.read && value == other.value;
  }
};

inline std::ostream& operator<<(std::ostream& out, RecordedCommand const& command)
{
  return out << command.name.toStdString() << " [" << command.index.join(",").toStdString() << "] "
             << (command.read ? "read " : "write ") << '"' << command.value.toStdString() << '"';
}

// Records what a server signals; records are declared before the server so that the
// server, destroyed first, never reports into a destroyed record.
template <class Server> struct ServerRecorder {
  void Attach(Server* server)
  {
    QObject::connect(server, &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommandManager, server,
                     [this](QString const& name, QStringList const& index, Bool read, QVariant const& value) {
                       EXPECT_EQ(value.userType(), QMetaType::QString); // values always travel as text
                       commands.push_back({name, index, read, value.toString()});
                     });
    QObject::connect(server, &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommunicationStatusChanged, server,
                     [this](KYP_TCP_SERVER_STATUS status, SDWord port) {
                       statuses.push_back({status, port});
                     });
  }
  std::vector<RecordedCommand> commands;
  std::vector<std::pair<int, int>> statuses;
};

// The KYP server fed without sockets, through its port's own notice of new bytes (the seam
// the fuzz target uses): decoding runs inside the call, and the error answers are
// recorded here instead of being sent.
class KypDecodingServer : public CLASS_SIMULATOR_KYP_TCP_SERVER
{
public:
  explicit KypDecodingServer(QMap<QString, ProtocolData> const& map)
      : CLASS_SIMULATOR_KYP_TCP_SERVER(0, PROT2CHAR_TERM_CR_LF, map, false)
  {
  }
  void Receive(QByteArray const& chunk, QString const& client = QStringLiteral("127.0.0.1_40000"))
  {
    emit Port()->SIGNAL_NewDataAvailable(chunk, client);
  }
  void SLOT_ValueError(QString const& error) override { errors << error; }

  QStringList errors;
};

template <class Server> struct ServerFixture : ::testing::Test {
  void SetUp() override { RegisterSimulatorMetaTypes(); }

  // Connects a client and waits until the server has counted it.
  TcpTestClient& AddClient(quint16 localPort = 0)
  {
    clients.push_back(std::make_unique<TcpTestClient>());
    std::size_t const before = recorder.statuses.size();
    EXPECT_TRUE(clients.back()->Connect(portNumber, localPort));
    EXPECT_TRUE(WaitUntil([&] { return recorder.statuses.size() > before; }));
    return *clients.back();
  }
  bool WaitForCommands(std::size_t count)
  {
    return WaitUntil([&] { return recorder.commands.size() >= count; });
  }

  quint16 portNumber = FreePort();
  ServerRecorder<Server> recorder;
  std::vector<std::unique_ptr<TcpTestClient>> clients;
  std::unique_ptr<Server> server;
};
