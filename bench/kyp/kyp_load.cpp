// KYP load benchmark: C connections to 127.0.0.1, each sending N request lines with at most
// W outstanding; reports lines per second and latency percentiles. Without --port it runs
// an in-process line-echo server and an in-process KYP server (wired to a small model) one
// after the other, and prints the KYP/echo ratio. With --port it loads that port only.
// With --program-port it measures a running program (scripts/bench-kyp starts the demo):
// one sender, alone and with listening clients, reads and then writes, each case as
// alternating echo/program pairs, and prints the median of each figure.
#include "bench_servers.h"
#include "load_client.h"
#include "protocols/meta_types.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace
{

// Runs the load client in its own thread while the server's event loop runs here.
LoadResult Measure(LoadSettings const& settings)
{
  LoadResult result;
  std::thread client([&] {
    result = RunLoad(settings);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  client.join();
  return result;
}

LoadResult Measure(quint16 port, int connections, int requests, int window)
{
  LoadSettings settings;
  settings.port = port;
  for (int i = 0; i < connections; ++i)
    settings.keywords.append(KypBenchHarness::Keyword(i));
  settings.requests = requests;
  settings.window = window;
  return Measure(settings);
}

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  std::size_t const n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One case against the echo floor and the program: `pairs` alternating runs (echo first,
// then the program), the medians of the rates and of the per-pair ratios. The echo sends
// each answer to its sender only; the program sends it to every client.
bool ProgramCase(char const* what, quint16 echoPort, quint16 programPort, QByteArray const& keyword,
                 QList<QByteArray> const& lines, int listeners, int requests, int window, int pairs)
{
  LoadSettings settings;
  settings.keywords = {keyword};
  settings.requestLines = {lines};
  settings.listeners = listeners;
  settings.requests = requests;
  settings.window = window;
  std::vector<double> echoRates, programRates, ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    settings.port = echoPort;
    LoadResult const echo = Measure(settings);
    settings.port = programPort;
    LoadResult const program = Measure(settings);
    if (!echo.ok || !program.ok || program.errorLines > 0) {
      std::printf("%-6s L=%d  FAILED (echo %s, program %s, error lines %lld)\n", what, listeners,
                  echo.ok ? "ok" : "failed", program.ok ? "ok" : "failed", program.errorLines);
      return false;
    }
    echoRates.push_back(echo.LinesPerSecond());
    programRates.push_back(program.LinesPerSecond());
    ratios.push_back(program.LinesPerSecond() / echo.LinesPerSecond());
  }
  std::printf("%-6s L=%d  echo %9.0f lines/s  program %9.0f lines/s  ratio %.2f  (pairs:", what, listeners,
              Median(echoRates), Median(programRates), Median(ratios));
  for (double ratio : ratios)
    std::printf(" %.2f", ratio);
  std::printf(")\n");
  std::fflush(stdout);
  return true;
}

void Report(char const* what, int connections, LoadResult const& r)
{
  if (!r.ok) {
    std::printf("%-5s C=%d  FAILED\n", what, connections);
    return;
  }
  std::printf("%-5s C=%d  %10.0f lines/s  p50 %7.1f us  p90 %7.1f us  p99 %7.1f us  max %8.1f us  errors %lld\n", what,
              connections, r.LinesPerSecond(), r.Percentile(50), r.Percentile(90), r.Percentile(99),
              r.latenciesUs.empty() ? 0.0 : r.latenciesUs.back(), r.errorLines);
}

} // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  RegisterSimulatorMetaTypes();
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption const connectionsOption("connections", "Connection counts, comma-separated.", "C", "1,5");
  QCommandLineOption const requestsOption("requests", "Request lines per connection.", "N", "100000");
  QCommandLineOption const windowOption("window", "Outstanding requests per connection.", "W", "32");
  QCommandLineOption const portOption("port", "Load this port only (keywords VAA, VAB, ...).", "PORT");
  QCommandLineOption const onlyOption("only", "Run one in-process server only: echo or kyp.", "SERVER");
  QCommandLineOption const programOption("program-port", "Measure the program's KYP port against the echo.", "PORT");
  QCommandLineOption const keywordOption("keyword", "With --program-port: the answers' keyword.", "KEYWORD", "VOLUME");
  QCommandLineOption const readOption("read", "With --program-port: the read line.", "LINE", "VOLUME1,");
  QCommandLineOption const writeOption("write", "With --program-port: write lines sent in turn, ';'-separated.",
                                       "LINES", "VOLUME1,40;VOLUME1,41");
  QCommandLineOption const listenersOption("listeners", "With --program-port: listening clients, comma-separated.", "L",
                                           "0,4");
  QCommandLineOption const pairsOption("pairs", "With --program-port: echo/program pairs per figure.", "P", "3");
  QCommandLineOption const casesOption("cases", "With --program-port: reads, writes or both, comma-separated.", "CASES",
                                       "reads,writes");
  parser.addOptions({connectionsOption, requestsOption, windowOption, portOption, onlyOption, programOption,
                     keywordOption, readOption, writeOption, listenersOption, pairsOption, casesOption});
  parser.process(app);

  int const requests = parser.value(requestsOption).toInt();
  int const window = parser.value(windowOption).toInt();
  std::printf("requests per connection %d, window %d\n", requests, window);
  if (parser.isSet(programOption)) {
    EchoLineServer echo;
    if (!echo.Listen())
      return 1;
    quint16 const programPort = quint16(parser.value(programOption).toUInt());
    QByteArray const keyword = parser.value(keywordOption).toUtf8();
    QList<QByteArray> writes;
    for (QString const& line : parser.value(writeOption).split(';', Qt::SkipEmptyParts))
      writes.append(line.toUtf8());
    int const pairs = std::max(1, parser.value(pairsOption).toInt());
    bool ok = true;
    QStringList const cases = parser.value(casesOption).split(',');
    for (QString const& count : parser.value(listenersOption).split(',')) {
      if (cases.contains("reads"))
        ok = ProgramCase("reads", echo.Port(), programPort, keyword, {parser.value(readOption).toUtf8()}, count.toInt(),
                         requests, window, pairs) &&
             ok;
      if (cases.contains("writes"))
        ok = ProgramCase("writes", echo.Port(), programPort, keyword, writes, count.toInt(), requests, window, pairs) &&
             ok;
    }
    return ok ? 0 : 1;
  }
  for (QString const& count : parser.value(connectionsOption).split(',')) {
    int const connections = count.toInt();
    if (parser.isSet(portOption)) {
      std::thread client([&] {
        LoadSettings settings;
        settings.port = quint16(parser.value(portOption).toUInt());
        for (int i = 0; i < connections; ++i)
          settings.keywords.append(KypBenchHarness::Keyword(i));
        settings.requests = requests;
        settings.window = window;
        Report("load", connections, RunLoad(settings));
      });
      client.join();
      continue;
    }
    EchoLineServer echo;
    KypBenchHarness kyp(connections);
    if (!echo.Listen() || !kyp.Listen())
      return 1;
    QString const only = parser.value(onlyOption);
    LoadResult echoResult;
    LoadResult kypResult;
    if (only != "kyp") {
      echoResult = Measure(echo.Port(), connections, requests, window);
      Report("echo", connections, echoResult);
    }
    if (only != "echo") {
      kypResult = Measure(kyp.Port(), connections, requests, window);
      Report("kyp", connections, kypResult);
    }
    if (echoResult.ok && kypResult.ok)
      std::printf("ratio kyp/echo C=%d: %.2f\n", connections, kypResult.LinesPerSecond() / echoResult.LinesPerSecond());
  }
  return 0;
}
