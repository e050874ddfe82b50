// KYP load benchmark: C connections to 127.0.0.1, each sending N request lines with at most
// W outstanding; reports lines per second and latency percentiles. Without --port it runs
// an in-process line-echo server and an in-process KYP server (wired to a small model) one
// after the other, and prints the KYP/echo ratio. With --port it loads that port only.
#include "bench_servers.h"
#include "load_client.h"
#include "protocols/meta_types.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <thread>

namespace
{

// Runs the load client in its own thread while the server's event loop runs here.
LoadResult Measure(quint16 port, int connections, int requests, int window)
{
  LoadSettings settings;
  settings.port = port;
  for (int i = 0; i < connections; ++i)
    settings.keywords.append(KypBenchHarness::Keyword(i));
  settings.requests = requests;
  settings.window = window;
  LoadResult result;
  std::thread client([&] {
    result = RunLoad(settings);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  client.join();
  return result;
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
  parser.addOptions({connectionsOption, requestsOption, windowOption, portOption, onlyOption});
  parser.process(app);

  int const requests = parser.value(requestsOption).toInt();
  int const window = parser.value(windowOption).toInt();
  std::printf("requests per connection %d, window %d\n", requests, window);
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
