#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

// A KYP load client on plain non-blocking sockets, run in a thread of its own so that it
// never shares an event loop with the server it measures. Each connection sends its own
// request lines (cycled) N times with at most W requests outstanding and counts the answer
// lines that begin with its own keyword (a KYP server sends every answer to every client).
// Listening connections send nothing and only drain what the server sends them.
struct LoadSettings {
  quint16 port = 0;
  QList<QByteArray> keywords; // one per sending connection
  // Per sending connection, the lines it sends in turn; empty: the keyword alone.
  QList<QList<QByteArray>> requestLines;
  int listeners = 0;
  int requests = 0; // per sending connection
  int window = 1;   // outstanding requests per sending connection
};

struct LoadResult {
  bool ok = false;
  double seconds = 0;
  long long answered = 0;
  long long errorLines = 0;
  std::vector<double> latenciesUs; // sorted
  double LinesPerSecond() const { return seconds > 0 ? answered / seconds : 0; }
  double Percentile(double p) const;
};

LoadResult RunLoad(LoadSettings const& settings);
