/*
 * Tests the serial port class against a socat pseudo-terminal pair: the port opens one end, and a
 * QSerialPort peer in the fixture opens the other, so bytes written on either side are read on the
 * other. Each test builds a port in one of two modes. In signal mode, received chunks are emitted.
 * In polling mode, they are queued for HasDataAvailable, GetData and ConsumeData. A recorder logs
 * every count, status, chunk and error the port reports. SetUp runs before Build, so a missing
 * socat skips the test before any port exists.
 */
#include "ports/com_port.h"
#include "single_peer_port_recorder.h"
#include "support/trace_capture.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Two linked pseudo-terminals made by socat: what is written to one is read on the other.
class PtyPair
{
public:
  // Returns false when socat is not on the path or the temporary directory could not be made, and
  // SetUp turns that into a skipped test. Otherwise it is true only once socat has started and
  // both links exist.
  bool Start()
  {
    QString const socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty() || !m_dir.isValid())
      return false;
    // Each address asks socat for a pseudo-terminal in raw mode with echo off, so bytes cross
    // unchanged and are not sent back. Each one is linked under the temporary directory as "first"
    // or "second".
    m_process.start(socat, {"pty,raw,echo=0,link=" + First(), "pty,raw,echo=0,link=" + Second()});
    return m_process.waitForStarted(5000) &&
           WaitUntil([this] { return QFileInfo::exists(First()) && QFileInfo::exists(Second()); });
  }
  ~PtyPair()
  {
    // Asks socat to end and kills it if it has not finished within 3000 ms; the last wait reaps
    // the killed process.
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
      m_process.kill();
    m_process.waitForFinished(3000);
  }
  QString First() const { return m_dir.filePath("first"); }
  QString Second() const { return m_dir.filePath("second"); }

private:
  QTemporaryDir m_dir;
  QProcess m_process;
};

// Gives 8 data bits, no parity, one stop bit and no flow control on the named device, at 115200
// baud unless another rate is given.
CLASS_UNIVERSALPORT_SETTINGS_COM SettingsFor(QString const& name, quint32 baudRate = 115200)
{
  return CLASS_UNIVERSALPORT_SETTINGS_COM(name, baudRate, QSerialPort::Data8, QSerialPort::NoFlowControl,
                                          QSerialPort::NoParity, QSerialPort::OneStop);
}

struct ComPortFixture : ::testing::Test {
  void SetUp() override
  {
    // GTEST_SKIP in SetUp stops the test before its body runs, so no test touches the pty paths
    // without socat.
    if (!pty.Start())
      GTEST_SKIP() << "socat is needed for the pseudo-terminal pair";
    peer.setPortName(pty.Second());
    ASSERT_TRUE(peer.open(QIODevice::ReadWrite));
    // Collects every byte the port writes, in arrival order, however the pty splits them.
    QObject::connect(&peer, &QSerialPort::readyRead, [this] { peerReceived += peer.readAll(); });
  }
  void Build(bool signalMode)
  {
    // Makes a new port each time and watches it before any call, so the recorder sees its first
    // signal; true emits chunks as they arrive, false queues them.
    port = std::make_unique<CLASS_UNIVERSALPORT_COM>(signalMode, nullptr);
    record.Watch(port.get());
  }
  void PeerSend(QByteArray const& bytes)
  {
    peer.write(bytes);
    peer.flush();
  }

  PtyPair pty;
  QSerialPort peer;
  QByteArray peerReceived;
  SinglePeerPortRecorder record;
  // Declared last, so the port is destroyed before the recorder, the peer and the pseudo-terminal
  // pair it uses.
  std::unique_ptr<CLASS_UNIVERSALPORT_COM> port;
};

TEST_F(ComPortFixture, UnconfiguredPortHasNoDeviceAndFailsToOpen)
{
  Build(true);
  TraceCapture traces;
  // With no device name configured, Open fails and the trace ends with the empty name after "com :
  // ".
  EXPECT_FALSE(port->Open());
  EXPECT_TRUE(traces.hasError("Failed to open port com : "));
  EXPECT_EQ(port->GetMessageStatus(), "Undefined");
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  // A failed Open emits neither a status nor a count.
  EXPECT_TRUE(record.counts.empty());

  // Starts from another name, so the empty name read back proves GetConfiguration overwrote it
  // with the port's defaults.
  CLASS_UNIVERSALPORT_SETTINGS_COM settings(SettingsFor("ignored"));
  port->GetConfiguration(&settings);
  EXPECT_EQ(settings.GetComPortName(), "");
  EXPECT_EQ(settings.GetBaudRate(), 115200u);
  EXPECT_EQ(settings.GetDataBits(), QSerialPort::Data8);
  EXPECT_EQ(settings.GetFlowControl(), QSerialPort::NoFlowControl);
  EXPECT_EQ(settings.GetParity(), QSerialPort::NoParity);
  EXPECT_EQ(settings.GetStopBits(), QSerialPort::OneStop);
}

TEST_F(ComPortFixture, SignalModeCarriesBytesBothWays)
{
  Build(true);
  ASSERT_TRUE(port->SetConfiguration(SettingsFor(pty.First(), 9600)));
  ASSERT_TRUE(port->Open());
  EXPECT_EQ(port->GetMessageStatus(), "Open");
  EXPECT_EQ(port->GetConnectionCount(), 1u);

  PeerSend("hello");
  // Waits on the joined size because the pty may deliver "hello" as several chunks.
  ASSERT_TRUE(WaitUntil([this] { return record.chunks.join().size() >= 5; }));
  EXPECT_EQ(record.chunks.join(), "hello");
  for (QString const& client : record.clients)
    EXPECT_TRUE(client.isEmpty()); // one peer, no client identifier
  // Signal mode keeps no queue, so nothing stays available once the chunks were emitted.
  EXPECT_FALSE(port->HasDataAvailable(QString()));

  EXPECT_TRUE(port->SendData("world"));
  ASSERT_TRUE(WaitUntil([this] { return peerReceived.size() >= 5; }));
  EXPECT_EQ(peerReceived, "world");

  port->Close();
  EXPECT_EQ(port->GetMessageStatus(), "Closed");
  // One count is reported when the port opened and one when it closed.
  EXPECT_EQ(record.counts, (std::vector<DWord>{1, 0}));
  EXPECT_EQ(record.statuses, QStringList({"Open", "Closed"}));
}

TEST_F(ComPortFixture, PollingModeQueuesChunksUntilConsumedAndCloseEmptiesThem)
{
  Build(false);
  ASSERT_TRUE(port->SetConfiguration(SettingsFor(pty.First())));
  ASSERT_TRUE(port->Open());
  EXPECT_FALSE(port->HasDataAvailable(QString()));
  PeerSend("abc");
  ASSERT_TRUE(WaitUntil([this] { return port->HasDataAvailable(QString()); }));
  QByteArray out;
  // With -1 every queued byte is copied. The identifier plays no part for a single-peer port, and
  // copying removes nothing, as the read after ConsumeData shows.
  port->GetData(&out, -1, "whoever");
  EXPECT_EQ(out, "abc");
  EXPECT_TRUE(record.chunks.isEmpty());
  // Removes "ab" of "abc", leaving "c" for the next read.
  port->ConsumeData(2, QString());
  out.clear();
  port->GetData(&out, -1, QString());
  EXPECT_EQ(out, "c");
  port->Close();
  // Unlike the TCP client port, closing drops whatever was still queued.
  EXPECT_FALSE(port->HasDataAvailable(QString()));
}

TEST_F(ComPortFixture, SendingOnAClosedPortFailsWithItsName)
{
  Build(true);
  ASSERT_TRUE(port->SetConfiguration(SettingsFor(pty.First())));
  TraceCapture traces;
  EXPECT_FALSE(port->SendData("x"));
  // The trace may name the device by its file name or by its full path, so either form passes.
  EXPECT_TRUE(traces.hasError("Can't send port is not open : " + QFileInfo(pty.First()).fileName()) ||
              traces.hasError("Can't send port is not open : " + pty.First()));
}

TEST_F(ComPortFixture, RefusedBaudRateIsTracedAndClosesThePort)
{
  Build(true);
  ASSERT_TRUE(port->SetConfiguration(SettingsFor(pty.First())));
  ASSERT_TRUE(port->Open());
  TraceCapture traces;
  // Baud rate 0 is refused by the line. The other values differ from the open settings, so the
  // copy read back below shows they were stored too.
  CLASS_UNIVERSALPORT_SETTINGS_COM refused(pty.First(), 0, QSerialPort::Data7, QSerialPort::NoFlowControl,
                                           QSerialPort::EvenParity, QSerialPort::TwoStop);
  EXPECT_FALSE(port->SetConfiguration(refused));
  EXPECT_TRUE(traces.hasError("Baudrate failed for : 0"));
  EXPECT_EQ(port->GetMessageStatus(), "Closed");
  EXPECT_EQ(port->GetConnectionCount(), 0u);
  // The port's copy holds every new value even though the line took none of them.
  CLASS_UNIVERSALPORT_SETTINGS_COM copy;
  port->GetConfiguration(&copy);
  EXPECT_EQ(copy.GetParity(), QSerialPort::EvenParity);
  EXPECT_EQ(copy.GetBaudRate(), 0u);
}

TEST(ComPortErrors, ErrorCodesLeaveByNameAndUnknownCodesAsEmptyText)
{
  QStringList errors;
  // Built without the fixture, so no pseudo-terminal is needed: the slot is called directly.
  CLASS_UNIVERSALPORT_COM port(true, nullptr);
  QObject::connect(&port, &CLASS_UNIVERSALPORT_COM::SIGNAL_ErrorFromPort,
                   [&errors](QString const& error) { errors.append(error); });
  // invokeMethod with a direct connection runs the slot by name before it returns, so each error
  // name is in the list by the time the loop ends.
  for (int code : {0, 9, 13, 15}) // 15: within the enumeration's range, in no row
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &port, "ReceiveErrorFromPort", Qt::DirectConnection,
        Q_ARG(QSerialPort::SerialPortError, static_cast<QSerialPort::SerialPortError>(code))));
  EXPECT_EQ(errors, QStringList({"NoError", "ResourceError", "NotOpenError", ""}));
}

} // namespace
