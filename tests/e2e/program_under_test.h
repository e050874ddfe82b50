#pragma once

// The real program in a throw-away copy of the gateway fixture installation: started,
// driven through its front-end port, measured through /proc, ended by a signal.

#include "gateway/front_end_client.h"
#include "support/temp_install.h"

#include <QJsonObject>
#include <QProcess>

#include <initializer_list>

#include <memory>

// What /proc says of a running process.
struct ProcessFigures {
  int descriptors = -1;
  int threads = -1;
  qint64 residentKb = -1; // VmRSS
  qint64 peakKb = -1;     // VmHWM
};
ProcessFigures ReadProcessFigures(qint64 pid);

class ProgramUnderTest
{
public:
  ProgramUnderTest();
  ~ProgramUnderTest();

  // Copies a fixture partition (a folder under tests/fixtures) and the executable; false
  // when the installation could not be made.
  bool Prepare(QString const& fixture = QStringLiteral("gateway"));
  // Starts the program (once the fixed ports are free) and connects the front-end; false
  // with the program's output in output() when it did not come up.
  bool Start();
  // SIGTERM; true when the program ended with code 0.
  bool Terminate();
  void Kill();
  bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
  qint64 Pid() const { return m_process.processId(); }
  ProcessFigures Figures() const { return ReadProcessFigures(Pid()); }
  QString output();

  // Sends one command and returns the timeline of what came back (at least `count`
  // messages, then a short quiet while).
  QStringList Exchange(QByteArray const& command, int count, int timeoutMs = 15000);
  // Starts and stops a session as the front-end does; true on the expected replies.
  bool StartSession(QString const& name);
  bool StopSession();
  // A new session of the fixture's device.
  bool CreateSession(QString const& name);
  // A new session "name" of a device without card slots (the fixtures' lab devices).
  bool CreateSlotlessSession(QString const& name, QString const& deviceId, QString const& platformId,
                             QString const& version = QStringLiteral("1.0"));
  // Adds the demo's KySwitch device (platform "KYSWITCH"), whose variables count the
  // connected clients of each KYP port; call before Start.
  bool AddDemoSwitchDevice();
  // A new session "name" of that device; call once started.
  bool CreateDemoSwitchSession(QString const& name);
  // Adds the demo's Tarnivox device (platform "Tarnivox_Mini") and its uploads folder to a
  // prepared installation; call before Start.
  bool AddDemoTarnivoxDevice();
  // A new session "name" of that device; call once started.
  bool CreateDemoTarnivoxSession(QString const& name);
  // Adds the demo's DAX device (platform "QEL_DAX") and its export and upload folders below
  // the partition's html folder, which the program then needs as its device web root.
  bool AddDemoDaxDevice();
  // A new session "name" of that device; call once started.
  bool CreateDemoDaxSession(QString const& name);
  // True when a new front-end connection gets the version within the time.
  bool StillAnswers(int timeoutMs = 10000);
  int SessionsNumber(int timeoutMs = 15000);

  FrontEndClient& frontEnd() { return *m_frontEnd; }
  QString partition() const { return m_install.partition(); }
  // The program's TMPDIR: a folder of the installation unless another was set before Start.
  QString temporaryFolder() const
  {
    return m_temporaryFolder.isEmpty() ? m_install.root() + "/tmp" : m_temporaryFolder;
  }
  void SetTemporaryFolder(QString const& folder) { m_temporaryFolder = folder; }
  // The program's current folder: the folder above the partition.
  QString workingFolder() const { return m_install.root(); }
  QString sessionFolder(QString const& name) const { return partition() + "/resources/Sessions/" + name; }

private:
  // Copies the demo's device and platform folders into the installation.
  bool AddDemoFolders(std::initializer_list<char const*> folders);
  // Creates a session of a demo device; true on the front-end's reply.
  bool CreateDemoSession(QJsonObject const& create);

  TempInstall m_install;
  QString m_temporaryFolder;
  QProcess m_process;
  QByteArray m_output;
  std::unique_ptr<FrontEndClient> m_frontEnd;
};

// Reads a KYP answer: sends the line and waits for a received line that starts with the
// prefix; returns the rest of that line, or a null array.
class TcpTestClient;
QByteArray KypAsk(TcpTestClient& client, QByteArray const& line, QByteArray const& prefix, int timeoutMs = 5000);

// The demo's VOL, read over a connection of its own to port 10500; -1 when it cannot be read.
int ReadDemoVolume();
