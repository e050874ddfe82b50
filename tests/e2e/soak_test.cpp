// Cycles of a whole simulation through the real program: start, clients that read and
// write at full speed while others connect and leave abruptly and port scans come and go
// (after which the count of KYP clients must be the true one), stop; then the rest of a
// session's life: every session downloaded as an archive, the session deleted and the
// archive uploaded back under another file name, and the logs exported. Every value written last must come back
// after the next start (so through the archive) and after a restart of the program, and
// no descriptor, thread or memory may grow from cycle to cycle.
//
// The short form runs with the suite; a long run takes its sizes from the environment:
//   VDD_SOAK_CYCLES, VDD_SOAK_CLIENTS (steady clients, at most 4), VDD_SOAK_CHURNERS,
//   VDD_SOAK_REQUESTS (per steady client and cycle), VDD_SOAK_SECONDS (load per cycle),
//   VDD_SOAK_SCANS (connections that leave at once, per cycle),
//   VDD_SOAK_RSS_TOLERANCE_KB (growth allowed once memory has settled, see ExpectSteady).

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/short_lived_connection.h"
#include "support/tcp_test_client.h"
#include "support/temp_install.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{

int Parameter(char const* name, int fallback, int minimum = 1)
{
  bool ok = false;
  int const value = qEnvironmentVariableIntValue(name, &ok);
  return ok && value >= minimum ? value : fallback;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The program is built as this test is. Without sanitizers, memory after a stop moves by a
// few kilobytes a cycle once settled (pages of the allocator and of the libraries touched
// for the first time), so a growth of a megabyte over the rest of a run is a leak. Under
// AddressSanitizer the figure is mostly the sanitizer's own allocator: its quarantine keeps
// freed blocks and each size class maps more room as the quarantine's mix changes, so the
// resident size creeps for a hundred cycles or more while the program's live heap stays
// flat; there the check only catches a gross growth.
qint64 ResidentToleranceKb()
{
  return Parameter("VDD_SOAK_RSS_TOLERANCE_KB", kAddressSanitizer ? 16 * 1024 : 1024);
}

struct SoakSizes {
  int cycles = Parameter("VDD_SOAK_CYCLES", 4);
  int clients = std::min(4, Parameter("VDD_SOAK_CLIENTS", 4));
  int churners = Parameter("VDD_SOAK_CHURNERS", 2, 0);
  int requests = Parameter("VDD_SOAK_REQUESTS", 400);
  int seconds = Parameter("VDD_SOAK_SECONDS", 3);
  int scans = Parameter("VDD_SOAK_SCANS", 300, 0);
};

// What one cycle did and what /proc showed after its stop.
struct CycleFigures {
  qint64 requests = 0;
  int archives = 0;
  int peakDescriptors = 0; // sampled while the clients worked
  ProcessFigures afterStop;
};

void Print(char const* soak, size_t cycle, std::vector<CycleFigures> const& cycles)
{
  qint64 requests = 0;
  int archives = 0;
  for (CycleFigures const& each : cycles) {
    requests += each.requests;
    archives += each.archives;
  }
  CycleFigures const& last = cycles.back();
  std::cout << soak << " cycle " << cycle << ": " << last.requests << " requests (" << requests << " so far), "
            << last.archives << " archives (" << archives << " so far), descriptors " << last.afterStop.descriptors
            << " (" << last.peakDescriptors << " at most under load), threads " << last.afterStop.threads << ", VmRSS "
            << last.afterStop.residentKb << " kB, VmHWM " << last.afterStop.peakKb << " kB\n";
}

// The cycle from which memory is judged: the first ones warm up (the script engine, the
// trace files, the allocator's pools and caches), and the allocator keeps settling by a
// kilobyte or two a cycle for a hundred cycles or so; a leak grows as fast in the last
// three quarters of a run as in the first.
size_t SettledCycle(size_t cycles)
{
  return std::max<size_t>(1, cycles / 4);
}

// From the second cycle on no descriptor or thread may be added (one may be on its way out
// at the moment of the reading: a socket whose deletion is still queued); from the settled
// cycle on the resident memory may not grow beyond the tolerance.
void ExpectSteady(char const* soak, std::vector<CycleFigures> const& cycles)
{
  if (cycles.size() < 3)
    return;
  ProcessFigures const& first = cycles[1].afterStop;
  size_t const settled = SettledCycle(cycles.size());
  ProcessFigures const& base = cycles[settled].afterStop;
  qint64 const toleranceKb = ResidentToleranceKb();
  for (size_t cycle = 2; cycle < cycles.size(); ++cycle) {
    ProcessFigures const& figures = cycles[cycle].afterStop;
    EXPECT_LE(figures.descriptors, first.descriptors + 1) << soak << " cycle " << cycle;
    EXPECT_LE(figures.threads, first.threads + 1) << soak << " cycle " << cycle;
    if (cycle > settled) {
      EXPECT_LE(figures.residentKb, base.residentKb + toleranceKb)
          << soak << " cycle " << cycle << ": VmRSS grew from " << base.residentKb << " kB after cycle " << settled;
    }
  }
  qint64 const growth = cycles.back().afterStop.residentKb - base.residentKb;
  size_t const later = cycles.size() - 1 - settled;
  std::cout << soak << ": VmRSS " << base.residentKb << " kB after cycle " << settled << ", "
            << cycles.back().afterStop.residentKb << " kB after cycle " << cycles.size() - 1 << " ("
            << (growth >= 0 ? "+" : "") << growth << " kB"
            << (later > 0 ? ", " + std::to_string(growth / static_cast<qint64>(later)) + " kB a cycle" : std::string())
            << "; tolerance " << toleranceKb << " kB" << (kAddressSanitizer ? ", AddressSanitizer" : "") << ")\n";
}

// One saved variable per writer: the request that reads it, the one that writes a value
// and the start of every answer about it. Each writer owns its variable, so the last value
// it wrote is the one the model must hold.
struct Owned {
  QByteArray read;
  QByteArray writePrefix;
  QByteArray answer;
  int low;
  int high;
};
Owned const kOwned[] = {
    {"VOL\n", "VOL", "VOL", 0, 100},
    {"RTE1,\n", "RTE1,", "RTE1,", 1, 4},
    {"RTE2,\n", "RTE2,", "RTE2,", 1, 4},
};
constexpr int kWriters = 3;
constexpr int kBatch = 20;

// The last value each writer leaves in a cycle: a different one every cycle.
int LastValue(int writer, int cycle)
{
  Owned const& owned = kOwned[writer];
  return owned.low + (cycle * 7 + writer + 1) % (owned.high - owned.low + 1);
}

// A steady client: a writer alternates writes and reads of its own variable, a reader
// reads READY; both keep a batch in flight and count the answers that are theirs.
class SteadyClient
{
public:
  explicit SteadyClient(int role) : m_role(role) {}

  bool Connect() { return m_client.Connect(kFixedKypPort); }
  // Sends the next batch once the last one has been answered; false when done.
  bool Step(int requests)
  {
    Count();
    if (m_sent >= requests)
      return false;
    if (m_answered < m_sent)
      return true;
    QByteArray batch;
    for (int i = 0; i < kBatch && m_sent < requests; ++i, ++m_sent) {
      if (m_role >= kWriters) {
        batch += "RDY\n";
      } else if (m_sent % 2 == 1) {
        batch += kOwned[m_role].read;
      } else {
        Owned const& owned = kOwned[m_role];
        int const value = owned.low + (m_sent / 2) % (owned.high - owned.low + 1);
        batch += owned.writePrefix + QByteArray::number(value) + '\n';
      }
    }
    m_client.Send(batch);
    return true;
  }
  // True once every request sent so far has had its answer.
  bool Settled()
  {
    Count();
    return m_answered >= m_sent;
  }
  int Sent() const { return m_sent; }
  void Reset() { m_sent = m_answered = 0; }
  TcpTestClient& Client() { return m_client; }

private:
  void Count()
  {
    QByteArray const prefix = m_role < kWriters ? kOwned[m_role].answer : QByteArray("RDY");
    QByteArray& received = const_cast<QByteArray&>(m_client.Received());
    int const end = received.lastIndexOf('\n');
    if (end < 0)
      return;
    for (QByteArray const& line : received.left(end).split('\n')) {
      if (line.startsWith(prefix) && line.size() > prefix.size() && QChar(line.at(prefix.size())).isDigit())
        ++m_answered;
    }
    received.remove(0, end + 1);
  }

  int m_role;
  TcpTestClient m_client;
  int m_sent = 0;
  int m_answered = 0;
};

// A client that comes and goes: it connects to one KYP port or the other, may send a
// request or half a line, and leaves with a reset.
class Churner
{
public:
  explicit Churner(int seed) : m_turn(seed) {}

  void Step()
  {
    if (!m_socket) {
      m_socket = std::make_unique<QTcpSocket>();
      m_socket->connectToHost(QHostAddress::LocalHost, m_turn % 2 ? kFixedKplPort : kFixedKypPort);
      m_timer.start();
      return;
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
      static QByteArray const sends[] = {"", "RDY\n", "RTE1", "VOL5", "\xff\xfe{\n"};
      m_socket->write(sends[m_turn % 5]);
      m_socket->flush();
      Finish();
    } else if (m_socket->state() == QAbstractSocket::UnconnectedState || m_timer.elapsed() > 1000) {
      Finish(); // refused (every slot taken) or never answered
    }
  }
  int Connections() const { return m_connections; }

private:
  void Finish()
  {
    if (m_socket->state() == QAbstractSocket::ConnectedState)
      ++m_connections;
    m_socket->abort();
    m_socket.reset();
    ++m_turn;
  }

  int m_turn;
  int m_connections = 0;
  std::unique_ptr<QTcpSocket> m_socket;
  QElapsedTimer m_timer;
};

// Port scans and health checks: bursts of connections to one KYP port or the other that
// leave at once, each burst in another way.
class Scanner
{
public:
  explicit Scanner(int total) : m_left(total) {}

  // Makes the next burst; false when all were made.
  bool Step()
  {
    static Departure const ways[] = {Departure::Close, Departure::ShutdownBothWays, Departure::ResetWithUnreadData,
                                     Departure::ResetAtOnce};
    if (m_left <= 0)
      return false;
    int const size = std::min(m_left, 6);
    LeaveBurst(ConnectBurst(m_turn % 3 ? kFixedKypPort : kFixedKplPort, size), ways[m_turn % 4], 0);
    m_left -= size;
    m_made += size;
    ++m_turn;
    return true;
  }
  int Connections() const { return m_made; }

private:
  int m_left;
  int m_made = 0;
  int m_turn = 0;
};

// Waits until the count of KYP clients that the program reports to one of them is `count`
// (scanners that have just left may still be counted for a moment).
bool KypClientCountBecomes(TcpTestClient& client, int count)
{
  return WaitUntil([&] { return KypAsk(client, "ICC\n", "ICC", 500) == QByteArray::number(count); }, 10000);
}

// Reads back each writer's variable; the values in writer order, -1 for no answer.
std::vector<int> ReadBack()
{
  std::vector<int> values;
  TcpTestClient reader;
  if (!reader.Connect(kFixedKypPort))
    return {-1, -1, -1};
  for (Owned const& owned : kOwned) {
    QByteArray const answer = KypAsk(reader, owned.read, owned.answer);
    values.push_back(answer.isNull() ? -1 : answer.toInt());
  }
  return values;
}

std::vector<int> Expected(int cycle)
{
  std::vector<int> values;
  for (int writer = 0; writer < kWriters; ++writer)
    values.push_back(LastValue(writer, cycle));
  return values;
}

// The session downloaded in an archive, deleted, and uploaded back from that archive under
// another file name (as a user renames a download); then the logs exported. Returns the
// number of archives made or taken (3), 0 on a failure.
int ArchiveLife(ProgramUnderTest& program, QString const& session)
{
  QString const html = program.partition() + "/html";
  if (program.Exchange(R"({"id":"simu_sessions","name":"","action":"download"})", 1) !=
      QStringList{"simu_sessions_archive"})
    return 0;
  QString const archive = program.frontEnd().At(0).value("archiveName").toString();
  EXPECT_TRUE(QFileInfo(html + "/downloads/" + archive).isFile()) << archive.toStdString();

  QJsonObject const remove{{"id", "simu_sessions"}, {"name", session}, {"action", "delete"}};
  program.Exchange(QJsonDocument(remove).toJson(QJsonDocument::Compact), 1);
  EXPECT_FALSE(QFileInfo::exists(program.sessionFolder(session)));

  program.frontEnd().Clear();
  if (!QFile::rename(html + "/downloads/" + archive, html + "/uploads/uploaded_" + archive) ||
      !program.frontEnd().WaitForId("simu_sessions_archive", 30000))
    return 0;
  QString const report = program.frontEnd().At(0).value("archiveName").toString();
  EXPECT_EQ(report, "The import of sessions has been successfully completed.");
  EXPECT_TRUE(QFileInfo(program.sessionFolder(session)).isDir());

  if (program.Exchange(R"({"id":"simu_downloadLogs"})", 1) != QStringList{"simu_downloadLogs"})
    return 0;
  QString const logs = program.frontEnd().At(0).value("fileName").toString();
  EXPECT_TRUE(!logs.isEmpty() && QFileInfo(html + "/downloads/" + logs).isFile()) << logs.toStdString();
  return 3;
}

TEST(Soak, CyclesOfLoadKeepValuesAndResourcesSteady)
{
  SoakSizes const sizes;
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  // Watched from the start.
  ASSERT_TRUE(QDir().mkpath(program.partition() + "/html/uploads") &&
              QDir().mkpath(program.partition() + "/html/downloads"));
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateSession("Soak"));

  std::vector<CycleFigures> cycles;
  int peakDescriptors = 0;
  qint64 totalRequests = 0;
  int totalChurns = 0;
  int totalScans = 0;
  int totalArchives = 0;
  for (int cycle = 0; cycle < sizes.cycles; ++cycle) {
    CycleFigures figures;
    ASSERT_TRUE(program.StartSession("Soak"))
        << "cycle " << cycle << ": " << Timeline(program.frontEnd()).join(", ").toStdString();
    if (cycle > 0) {
      ASSERT_EQ(ReadBack(), Expected(cycle - 1)) << "cycle " << cycle;
    }

    std::vector<std::unique_ptr<SteadyClient>> clients;
    for (int i = 0; i < sizes.clients; ++i) {
      clients.push_back(std::make_unique<SteadyClient>(i));
      ASSERT_TRUE(clients.back()->Connect()) << "client " << i;
    }
    std::vector<std::unique_ptr<Churner>> churners;
    for (int i = 0; i < sizes.churners; ++i)
      churners.push_back(std::make_unique<Churner>(i + cycle));
    Scanner scanner(sizes.scans);

    QElapsedTimer load;
    load.start();
    QElapsedTimer sample;
    sample.start();
    bool busy = true;
    while (busy && load.elapsed() < sizes.seconds * 1000) {
      busy = false;
      for (auto& client : clients)
        busy = client->Step(sizes.requests) || busy;
      for (auto& churner : churners)
        churner->Step();
      busy = scanner.Step() || busy;
      if (sample.elapsed() > 100) {
        figures.peakDescriptors = std::max(figures.peakDescriptors, program.Figures().descriptors);
        sample.restart();
      }
      QTest::qWait(1);
    }
    figures.peakDescriptors = std::max(figures.peakDescriptors, program.Figures().descriptors);
    peakDescriptors = std::max(peakDescriptors, figures.peakDescriptors);
    for (auto& churner : churners)
      totalChurns += churner->Connections();
    churners.clear();
    totalScans += scanner.Connections();
    for (size_t i = 0; i < clients.size(); ++i) {
      ASSERT_TRUE(WaitUntil([&] { return clients[i]->Settled(); }, 15000))
          << "cycle " << cycle << ": client " << i << " lost answers of " << clients[i]->Sent() << " requests"
          << (program.IsRunning() ? "" : program.output().toStdString());
    }

    // The writers' last values, each confirmed by a read of its own.
    for (int writer = 0; writer < kWriters && writer < sizes.clients; ++writer) {
      Owned const& owned = kOwned[writer];
      TcpTestClient& client = clients[writer]->Client();
      client.Take();
      QByteArray const value = QByteArray::number(LastValue(writer, cycle));
      client.Send(owned.writePrefix + value + '\n' + owned.read);
      // The write's answer and the read's both carry the value.
      EXPECT_TRUE(WaitUntil([&] { return client.Received().count(owned.answer + value + "\r\n") >= 2; }))
          << "cycle " << cycle << " writer " << writer << ": " << client.Received().right(200).toStdString();
    }
    // The churners and scanners have gone: the steady clients alone are counted.
    EXPECT_TRUE(KypClientCountBecomes(clients[0]->Client(), sizes.clients))
        << "cycle " << cycle << ": " << KypAsk(clients[0]->Client(), "ICC\n", "ICC").toStdString();
    for (auto const& client : clients)
      figures.requests += client->Sent();
    figures.requests += kWriters * 2;
    totalRequests += figures.requests;
    clients.clear();

    ASSERT_TRUE(program.StopSession()) << "cycle " << cycle << ": "
                                       << Timeline(program.frontEnd()).join(", ").toStdString()
                                       << (program.IsRunning() ? " running " : " ended ")
                                       << program.output().toStdString();
    figures.archives = ArchiveLife(program, QStringLiteral("Soak"));
    ASSERT_EQ(figures.archives, 3) << "cycle " << cycle << ": "
                                   << Timeline(program.frontEnd()).join(", ").toStdString();
    totalArchives += figures.archives;

    Settle(300); // sockets handed to deleteLater go on the next turns of the loop
    figures.afterStop = program.Figures();
    cycles.push_back(figures);
    Print("soak", cycle, cycles);
  }

  ASSERT_TRUE(program.StillAnswers());
  ProcessFigures const last = program.Figures();
  std::cout << "soak: " << sizes.cycles << " cycles, " << totalRequests << " requests, " << totalArchives
            << " archives, " << totalChurns << " abrupt connections, " << totalScans
            << " connections of port scans, peak descriptors " << peakDescriptors << ", VmHWM " << last.peakKb
            << " kB\n";

  ExpectSteady("soak", cycles);

  // The values of the last cycle outlive the program.
  ASSERT_TRUE(program.Terminate()) << program.output().toStdString();
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.StartSession("Soak"));
  EXPECT_EQ(ReadBack(), Expected(sizes.cycles - 1));
  EXPECT_TRUE(program.StopSession());
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// The demo's Tarnivox device in the soak's installation: per cycle a session start, a
// backup exported and imported again over KYP (BKEXPORT1, BKIMPORT1), a stop. The
// descriptors, threads and memory after each stop stay flat. VDD_SOAK_BACKUP_CYCLES sets
// the number of cycles.
TEST(Soak, BackupCyclesKeepResourcesSteady)
{
  int const cycleCount = Parameter("VDD_SOAK_BACKUP_CYCLES", 5);
  ProgramUnderTest program;
  ASSERT_TRUE(program.Prepare());
  ASSERT_TRUE(program.AddDemoTarnivoxDevice());
  QString const backups = program.partition() + "/html/assets/FileBackups/";
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  ASSERT_TRUE(program.CreateDemoTarnivoxSession("Mini"));

  std::vector<CycleFigures> cycles;
  for (int cycle = 0; cycle < cycleCount; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(program.StartSession("Mini"));
    CycleFigures figures;
    {
      TcpTestClient kyp;
      ASSERT_TRUE(kyp.Connect(kFixedKypPort));
      QByteArray const saved = QByteArray::number(10 + cycle % 50);
      ASSERT_EQ(KypAsk(kyp, "VOLUME" + saved + "\n", "VOLUME"), saved);
      KypAsk(kyp, "BKEXPORT127\n", "BKEXPORT");
      QString const name = QString::fromUtf8(KypAsk(kyp, "BKFILE\n", "BKFILE")).remove('"');
      ASSERT_TRUE(name.endsWith(".kyc")) << name.toStdString();
      // Names change by the second: an earlier upload may hold this one.
      QFile::remove(backups + "Uploads/" + name);
      ASSERT_TRUE(QFile::copy(backups + "Downloads/" + name, backups + "Uploads/" + name));
      ASSERT_EQ(KypAsk(kyp, "VOLUME99\n", "VOLUME"), "99");
      EXPECT_TRUE(KypAsk(kyp, "BKIMPORT1,\"" + name.toUtf8() + "\"\n", "BKSTATUS", 10000).startsWith("\"applied"));
      EXPECT_EQ(KypAsk(kyp, "VOLUME\n", "VOLUME"), saved);
      figures.requests = 6;
      figures.archives = 2; // exported, then imported
      figures.peakDescriptors = program.Figures().descriptors;
    }
    ASSERT_TRUE(program.StopSession()) << Timeline(program.frontEnd()).join(", ").toStdString();
    Settle(300);
    figures.afterStop = program.Figures();
    cycles.push_back(figures);
    Print("backup", cycle, cycles);
  }
  ExpectSteady("backup", cycles);
  // The working folders hold at most what the last import unpacked (the next one empties
  // them): no archive, nothing of the exports, nothing piling up from cycle to cycle.
  QString const working = program.temporaryFolder() + "/VA_Dadedozir/";
  QDirIterator leftovers(working, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  QStringList left;
  while (leftovers.hasNext())
    left << QDir(working).relativeFilePath(leftovers.next());
  left.sort();
  EXPECT_EQ(left.join(", "), "Import/Tarnivox_VarMemory/xml/VarMemory.xml, Import/package.xml");
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

} // namespace
