/*
 * Drives the real program for the end-to-end tests. Prepare builds an installation from a fixture
 * and copies the executable into it. Start waits for the fixed ports, launches the program with an
 * adjusted environment, waits for its launch text and connects a FrontEndClient. The session
 * helpers send JSON commands through Exchange and compare the returned timeline with the expected
 * reply ids. Terminate or Kill ends the run. m_output collects the merged output across Start,
 * Terminate, Kill and output(). Free functions read /proc figures and query the KYP port.
 */
#include "program_under_test.h"

#include "support/fixed_ports.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>

// Counts the entries of /proc/<pid>/fd and /proc/<pid>/task and parses VmRSS and VmHWM from
// status. A missing process gives 0 descriptors and 0 threads, while the memory figures stay at
// -1.
ProcessFigures ReadProcessFigures(qint64 pid)
{
  ProcessFigures figures;
  QString const proc = "/proc/" + QString::number(pid);
  figures.descriptors = QDir(proc + "/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
  figures.threads = QDir(proc + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  QFile status(proc + "/status");
  if (status.open(QIODevice::ReadOnly)) {
    for (QByteArray const& line : status.readAll().split('\n')) {
      // simplified collapses tabs and runs of spaces, so "VmRSS:\t  1234 kB" splits into "VmRSS:",
      // "1234" and "kB", and 1234 is taken.
      QList<QByteArray> const fields = line.simplified().split(' ');
      if (fields.size() >= 2 && fields[0] == "VmRSS:")
        figures.residentKb = fields[1].toLongLong();
      else if (fields.size() >= 2 && fields[0] == "VmHWM:")
        figures.peakKb = fields[1].toLongLong();
    }
  }
  return figures;
}

ProgramUnderTest::ProgramUnderTest() = default;

ProgramUnderTest::~ProgramUnderTest()
{
  // The front-end connection is closed before the process is killed.
  m_frontEnd.reset();
  Kill();
}

bool ProgramUnderTest::Prepare(QString const& fixture)
{
  QString const program = m_install.install() + "/Varudududu";
  // The && chain short-circuits: the fixture is copied only into a valid installation, and the
  // executable only after the fixture. Because QFile::copy will not overwrite, Prepare works once
  // per object.
  return m_install.isValid() &&
         CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/" + fixture, m_install.partition()) &&
         QFile::copy(VDD_PROGRAM, program);
}

bool ProgramUnderTest::Start()
{
  // Waits for both the fixed ports and the front-end port. On a timeout, the message is left in
  // m_output so that output() explains the failure.
  if (!WaitUntil([] { return FixedPortsFree() && PortsFree({kFixedFrontEndPort}); }, 20000)) {
    m_output = "a fixed port stays taken";
    return false;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("kyVARUDUDUDU", m_install.install());
  // The program's private working folders land inside the installation, where a test
  // sees what a run leaves behind.
  QDir().mkpath(temporaryFolder());
  environment.insert("TMPDIR", temporaryFolder());
  // Under AddressSanitizer freed memory waits in a quarantine (256 MB by default) and
  // stays resident; a small one lets the memory figures show real growth only.
  QString const asan = environment.value("ASAN_OPTIONS");
  // Any existing options are kept and the quarantine setting is appended after a colon; for
  // example, "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=4".
  environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "quarantine_size_mb=4");
  m_process.setProcessEnvironment(environment);
  m_process.setWorkingDirectory(workingFolder());
  // Standard output and standard error are merged, so readAll sees the launch text whichever
  // stream carries it.
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // Output from an earlier run must not satisfy the launch check below.
  m_output.clear();
  m_process.start(m_install.install() + "/Varudududu", QStringList());
  if (!m_process.waitForStarted(10000))
    return false;
  // Polling stops at either launch text or when the process exits. The timeout result is ignored
  // because the check that follows decides.
  WaitUntil(
      [&] {
        m_output += m_process.readAll();
        return m_output.contains("KY Simulator is launched") || m_output.contains("We can not run KY Simulator") ||
               m_process.state() == QProcess::NotRunning;
      },
      30000);
  if (!m_output.contains("KY Simulator is launched"))
    return false;
  // A fresh client is made for each start; Exchange and the session helpers dereference it, so
  // they need a successful Start.
  m_frontEnd = std::make_unique<FrontEndClient>();
  return m_frontEnd->Connect(kFixedFrontEndPort, 10000);
}

bool ProgramUnderTest::Terminate()
{
  // Also returns false when the process has already ended, for example after a crash.
  m_frontEnd.reset();
  if (!IsRunning())
    return false;
  ::kill(static_cast<pid_t>(Pid()), SIGTERM);
  if (!m_process.waitForFinished(30000))
    return false;
  // Output written between the last read and the exit is kept.
  m_output += m_process.readAll();
  return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void ProgramUnderTest::Kill()
{
  if (!IsRunning())
    return;
  m_process.kill();
  m_process.waitForFinished(10000);
  m_output += m_process.readAll();
}

QString ProgramUnderTest::output()
{
  m_output += m_process.readAll();
  QString text = QString::fromUtf8(m_output);
  // The crash note is added only to the returned text and not to m_output, so repeated calls do
  // not pile it up.
  if (!IsRunning() && m_process.exitStatus() == QProcess::CrashExit)
    text += "\n[the program crashed; exit code " + QString::number(m_process.exitCode()) + "]";
  return text;
}

// Clear drops earlier messages so the timeline holds only the replies to this command. The result
// of WaitForMessages is ignored; a shortfall shows up when callers compare the timeline.
// Settle(80) lets replies beyond count arrive, so unexpected extra replies also make the
// comparison fail.
QStringList ProgramUnderTest::Exchange(QByteArray const& command, int count, int timeoutMs)
{
  m_frontEnd->Clear();
  m_frontEnd->Send(command);
  m_frontEnd->WaitForMessages(count, timeoutMs);
  Settle(80);
  return Timeline(*m_frontEnd);
}

bool ProgramUnderTest::AddDemoFolders(std::initializer_list<char const*> folders)
{
  // Sources come from the source tree's demo installation. The first folder that fails to copy
  // ends the loop, and folders already copied stay in place.
  QString const demo = QStringLiteral(VDD_SOURCE_DIR "/demo/kyVARUDUDUDU/");
  QString const install = partition() + "/kyVARUDUDUDU/";
  for (char const* folder : folders) {
    if (!CopyTreeForTest(demo + folder, install + folder))
      return false;
  }
  return true;
}

bool ProgramUnderTest::CreateDemoSession(QJsonObject const& create)
{
  // True only when the timeline is exactly the single entry simu_sessions.
  return Exchange(QJsonDocument(create).toJson(QJsonDocument::Compact), 1) == QStringList{"simu_sessions"};
}

bool ProgramUnderTest::AddDemoSwitchDevice()
{
  return AddDemoFolders({"Devices/KYSWITCH_84_02.00.00", "Platforms/KYSWITCH_02.00.00"});
}

bool ProgramUnderTest::CreateDemoSwitchSession(QString const& name)
{
  return CreateDemoSession({{"id", "simu_sessions"},
                            {"action", "create"},
                            {"name", name},
                            {"device_id", "KS84"},
                            {"platform_id", "KYSWITCH"},
                            {"version", "02.00.00"},
                            {"lastModified", "2024-03-01T00:00:00Z"},
                            {"slot_id_array", QJsonArray{"SLOT_A", "SLOT_B"}},
                            {"options_id_array", QJsonArray{"HDMI4", "SDI4"}}});
}

bool ProgramUnderTest::AddDemoTarnivoxDevice()
{
  // The uploads folder is created only after both folders were copied.
  return AddDemoFolders({"Devices/TARNIVOX_MINI_02.00.00", "Platforms/Tarnivox_Mini_02.00.00"}) &&
         QDir().mkpath(partition() + "/html/assets/FileBackups/Uploads");
}

bool ProgramUnderTest::CreateDemoTarnivoxSession(QString const& name)
{
  return CreateDemoSession({{"id", "simu_sessions"},
                            {"action", "create"},
                            {"name", name},
                            {"device_id", "TVXMINI"},
                            {"platform_id", "Tarnivox_Mini"},
                            {"version", "02.00.00"},
                            {"lastModified", "2024-03-01T00:00:00Z"},
                            {"slot_id_array", QJsonArray{"SLOT_A"}},
                            {"options_id_array", QJsonArray{"AUDIO2"}}});
}

bool ProgramUnderTest::AddDemoDaxDevice()
{
  return AddDemoFolders({"Devices/QEL_DAX_01.00.00", "Platforms/QEL_DAX_01.00.00"}) &&
         QDir().mkpath(partition() + "/html/exports") && QDir().mkpath(partition() + "/html/uploads");
}

bool ProgramUnderTest::CreateDemoDaxSession(QString const& name)
{
  return CreateDemoSession({{"id", "simu_sessions"},
                            {"action", "create"},
                            {"name", name},
                            {"device_id", "DAX4K"},
                            {"platform_id", "QEL_DAX"},
                            {"version", "01.00.00"},
                            {"lastModified", "2024-03-01T00:00:00Z"},
                            {"slot_id_array", QJsonArray()},
                            {"options_id_array", QJsonArray()}});
}

bool ProgramUnderTest::StartSession(QString const& name)
{
  QJsonObject const command{{"id", "simu_start"}, {"session", name}};
  QStringList const started{"simu_state 0", "simu_start", "simu_state 1"};
  // Test runs of other builds on this host may hold a simulation port for a moment; a start
  // refused then is tried once more when the ports are free again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The result is ignored; the command is sent even if a port is still taken.
    WaitUntil(FixedPortsFree, 20000);
    if (Exchange(QJsonDocument(command).toJson(QJsonDocument::Compact), 3) == started)
      return true;
    // If the ports are free after a refusal, the refusal was not caused by port contention, so
    // there is no retry. For example, a failed first attempt while a port is busy leads to a wait
    // of up to 20 s and one more try.
    if (FixedPortsFree())
      return false;
  }
  return false;
}

bool ProgramUnderTest::StopSession()
{
  // A stop is expected to report state 2, the stop, state 3 and then the session list, in that
  // order.
  return Exchange(R"({"id":"simu_stop"})", 4) ==
         QStringList({"simu_state 2", "simu_stop", "simu_state 3", "simu_sessions"});
}

bool ProgramUnderTest::CreateSlotlessSession(QString const& name, QString const& deviceId, QString const& platformId,
                                             QString const& version)
{
  return CreateDemoSession({{"id", "simu_sessions"},
                            {"action", "create"},
                            {"name", name},
                            {"device_id", deviceId},
                            {"platform_id", platformId},
                            {"version", version},
                            {"lastModified", "2024-03-01T00:00:00Z"},
                            {"slot_id_array", QJsonArray()},
                            {"options_id_array", QJsonArray()}});
}

bool ProgramUnderTest::CreateSession(QString const& name)
{
  QJsonObject const command{{"id", "simu_sessions"},
                            {"action", "create"},
                            {"name", name},
                            {"device_id", "SW_MINI"},
                            {"platform_id", "Switcher"},
                            {"version", "2.0"},
                            {"lastModified", "2024-03-01T00:00:00Z"},
                            {"slot_id_array", QJsonArray{"SLOT_IN", "SLOT_OUT"}},
                            {"options_id_array", QJsonArray{"OPT_SDI", "OPT_SDI"}}};
  // Success also requires the session's information file on disk, not only the reply.
  return Exchange(QJsonDocument(command).toJson(QJsonDocument::Compact), 1) == QStringList{"simu_sessions"} &&
         QFile::exists(sessionFolder(name) + "/SessionInformationsFile.json");
}

bool ProgramUnderTest::StillAnswers(int timeoutMs)
{
  // The deadline starts before connecting, so connection time counts against the budget. For
  // example, with 10000 ms and a 3000 ms connect, WaitForId gets about 7000 ms. The connect itself
  // is capped at 5 s.
  QDeadlineTimer const deadline(timeoutMs);
  FrontEndClient probe;
  if (!probe.Connect(kFixedFrontEndPort, qMin(timeoutMs, 5000)))
    return false;
  probe.Send(R"({"id":"simu_version"})");
  return probe.WaitForId("simu_version", static_cast<int>(deadline.remainingTime()));
}

int ProgramUnderTest::SessionsNumber(int timeoutMs)
{
  if (Exchange(R"({"id":"simu_sessions","name":"","action":"state"})", 1, timeoutMs) != QStringList{"simu_sessions"})
    return -1;
  // -1 covers both a wrong reply and a missing or non-integer sessions_number.
  return m_frontEnd->At(0).value("sessions_number").toInt(-1);
}

QByteArray KypAsk(TcpTestClient& client, QByteArray const& line, QByteArray const& prefix, int timeoutMs)
{
  client.Take();
  client.Send(line);
  QByteArray answer;
  WaitUntil(
      [&] {
        for (QByteArray const& received : client.Received().split('\n')) {
          // Only a line ending in '\r' counts, so a line still arriving is not taken. For example,
          // "VOL33\r" with prefix "VOL" gives "33". After a timeout, answer stays a null array.
          if (received.endsWith('\r') && received.startsWith(prefix)) {
            answer = received.mid(prefix.size()).chopped(1);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return answer;
}

int ReadDemoVolume()
{
  TcpTestClient kyp;
  if (!kyp.Connect(kFixedKypPort))
    return -1;
  QByteArray const answer = KypAsk(kyp, "VOL\n", "VOL");
  // A null answer, which means no reply in time, gives -1. A non-numeric reply gives 0 from toInt.
  return answer.isNull() ? -1 : answer.toInt();
}
