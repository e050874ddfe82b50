#include "support/tcp_test_client.h"
#include "support/temp_install.h"

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

// The real program, copied into a throw-away installation (it reads version.ini from its
// own folder), started and stopped as an operator would.
struct ProgramTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(install.isValid()); }
  void TearDown() override
  {
    // Only a process still running is killed, and the wait is bounded to 5 s so a hung program
    // cannot stall the suite.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  void Start(char const* versionIni)
  {
    QString const program = install.install() + "/Varudududu";
    // QFile::copy does not overwrite an existing file, so Start can succeed only once per test.
    ASSERT_TRUE(QFile::copy(VDD_PROGRAM, program));
    // A null text leaves the installation without version.ini, which the SIGINT test relies on to
    // see the placeholder version.
    if (versionIni) {
      QFile file(install.install() + "/version.ini");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(versionIni);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("kyVARUDUDUDU", install.install());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(install.root());
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  // True once a front-end can open a WebSocket on 127.0.0.1:11000.
  bool WaitForFrontEndPort()
  {
    // A new connection is opened only from the unconnected state, so a handshake in progress is
    // left to finish; a refused attempt falls back to unconnected and is retried on a later call
    // of the lambda.
    return WaitUntil(
        [&] {
          if (frontEnd.state() == QAbstractSocket::ConnectedState)
            return true;
          if (frontEnd.state() == QAbstractSocket::UnconnectedState)
            frontEnd.open(QUrl("ws://127.0.0.1:11000"));
          return false;
        },
        30000);
  }

  // Ends the program with a signal; true when it exited normally with code 0.
  bool StopWith(int signalNumber)
  {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    // On a timeout, output is left as it was, because standard error is read only after the
    // process has exited.
    if (!process.waitForFinished(15000))
      return false;
    output = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QString Log(char const* name) const
  {
    QFile file(install.install() + "/Logs/Varudududu/" + name);
    // A missing log yields an empty string, so the contains checks fail instead of erroring.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  TempInstall install;
  QProcess process;
  QWebSocket frontEnd;
  QString output;
};

QStringList ExpectedBrowserAddresses()
{
  QStringList addresses;
  for (QNetworkInterface const& networkInterface : QNetworkInterface::allInterfaces())
    for (QNetworkAddressEntry const& entry : networkInterface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip() != QHostAddress::LocalHost)
        addresses.append(entry.ip().toString());
  return addresses;
}

TEST_F(ProgramTest, StartsListensLogsAndEndsCleanlyOnSigterm)
{
  QStringList const addresses = ExpectedBrowserAddresses();
  if (addresses.isEmpty())
    GTEST_SKIP() << "this host has no non-loopback IPv4 address";
  Start("version=01.02.03\n");
  ASSERT_TRUE(WaitForFrontEndPort()) << process.readAllStandardError().toStdString();
  // The checks after the short pause only require that the process is still running after this
  // message.
  frontEnd.sendTextMessage("{\"id\":\"simu_anything\"}");
  Settle(100);
  EXPECT_EQ(process.state(), QProcess::Running);

  ASSERT_TRUE(StopWith(SIGTERM)) << output.toStdString();
  QStringList const lines = output.split('\n');
  int const version = lines.indexOf("Simulator version: v01.02.03");
  ASSERT_EQ(version, 12) << output.toStdString(); // three blank lines, six of art, three blank
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(lines[i].isEmpty(), i < 3 || i >= 9) << i;
  EXPECT_EQ(lines[version + 1], "");
  // Address i is expected at lines version+2+2i and version+3+2i, so the second address is at 16
  // and 17. QStringList::value returns an empty string past the end, so a short output fails the
  // check instead of crashing.
  for (int i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(lines.value(version + 2 + 2 * i), "You can connect your web browser at: " + addresses[i]);
    EXPECT_EQ(lines.value(version + 3 + 2 * i), "We recommend Google Chrome for the best viewing experience.");
  }

  QString const info = Log("CURRENT_INFO.log");
  EXPECT_TRUE(info.contains("PROGRAM START")) << info.toStdString();
  EXPECT_TRUE(info.contains("][MAIN][M]Simulator version: v01.02.03")) << info.toStdString();
  EXPECT_TRUE(QFile::exists(install.install() + "/Logs/Varudududu/CURRENT_ERROR.log"));

  // The front-end port went with the program.
  EXPECT_TRUE(WaitUntil([&] { return frontEnd.state() == QAbstractSocket::UnconnectedState; }));
  // The program has exited, so this connection is expected to be refused or to time out within 1
  // s.
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, 11000);
  EXPECT_FALSE(probe.waitForConnected(1000));
}

TEST_F(ProgramTest, WithoutVersionFileAndEndedBySigint)
{
  if (ExpectedBrowserAddresses().isEmpty())
    GTEST_SKIP() << "this host has no non-loopback IPv4 address";
  Start(nullptr);
  ASSERT_TRUE(WaitForFrontEndPort());
  ASSERT_TRUE(StopWith(SIGINT)) << output.toStdString();
  EXPECT_TRUE(output.contains("\nSimulator version: vXX.XX.XX\n")) << output.toStdString();
}

TEST_F(ProgramTest, RunsOnWhenTheFrontEndPortIsTaken)
{
  if (ExpectedBrowserAddresses().isEmpty())
    GTEST_SKIP() << "this host has no non-loopback IPv4 address";
  QTcpServer occupant;
  // The port is taken on loopback before Start, so the program's web server cannot bind it.
  ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 11000));
  Start("version=1\n");
  ASSERT_TRUE(WaitUntil([&] { return Log("CURRENT_ERROR.log").contains("Failed to configure Web Server"); }, 30000));
  EXPECT_TRUE(
      Log("CURRENT_ERROR.log").contains("Failed to configure Web Server with Address : 127.0.0.1 Port : 11000"));
  // The program must keep running without the front-end port and still exit with code 0.
  Settle(200);
  EXPECT_EQ(process.state(), QProcess::Running);
  EXPECT_TRUE(StopWith(SIGTERM)) << output.toStdString();
}

} // namespace
