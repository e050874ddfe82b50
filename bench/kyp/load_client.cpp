/*
 * Generates load from a single thread with poll. RunLoad connects every sender and listener to the
 * loopback port. It then loops: it tops up each sender's window, polls, drains the listeners,
 * writes queued requests and matches answer lines against each sender's send times. A run is ok
 * only when every sender has all its answers. A closed connection, a poll failure or five seconds
 * without an answer end it early.
 */
#include "load_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  QByteArray keyword;
  QList<QByteArray> requests; // cycled, each ended with LF
  int nextRequest = 0;
  QByteArray output; // bytes not yet written
  QByteArray input;  // bytes of an unfinished line
  int sent = 0;
  int answered = 0;
  // Send times in order. Each matching answer takes the oldest, so answers are taken to come back
  // in request order.
  std::deque<Clock::time_point> sentAt;
};

int ConnectTo(quint16 port)
{
  int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // TCP_NODELAY keeps small request lines from waiting on earlier ones. The socket becomes
  // non-blocking only after the blocking connect.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

} // namespace

double LoadResult::Percentile(double p) const
{
  if (latenciesUs.empty())
    return 0;
  // Needs sorted latencies. Example: with 1000 values, p 99 picks index 990; p 100 would give 1000
  // and is clamped to 999.
  std::size_t const index = std::min(latenciesUs.size() - 1, static_cast<std::size_t>(p / 100.0 * latenciesUs.size()));
  return latenciesUs[index];
}

LoadResult RunLoad(LoadSettings const& settings)
{
  LoadResult result;
  std::vector<Connection> connections(settings.keywords.size());
  for (int i = 0; i < settings.keywords.size(); ++i) {
    connections[i].fd = ConnectTo(settings.port);
    connections[i].keyword = settings.keywords[i];
    // Lines for sender i come from requestLines[i] when it is given and not empty; otherwise the
    // keyword alone is sent.
    QList<QByteArray> const lines = i < settings.requestLines.size() && !settings.requestLines[i].isEmpty()
                                        ? settings.requestLines[i]
                                        : QList<QByteArray>{settings.keywords[i]};
    for (QByteArray const& line : lines)
      connections[i].requests.append(line + "\n");
    if (connections[i].fd < 0) {
      std::fprintf(stderr, "cannot connect to port %u\n", settings.port);
      return result;
    }
  }
  std::vector<int> listeners;
  for (int i = 0; i < settings.listeners; ++i) {
    listeners.push_back(ConnectTo(settings.port));
    if (listeners.back() < 0) {
      std::fprintf(stderr, "cannot connect to port %u\n", settings.port);
      return result;
    }
  }
  // Let the server register every client before the clock starts.
  ::usleep(100000);
  result.latenciesUs.reserve(std::size_t(settings.requests) * connections.size());

  Clock::time_point const start = Clock::now();
  Clock::time_point lastProgress = start;
  std::vector<pollfd> polls(connections.size() + listeners.size());
  for (std::size_t i = 0; i < listeners.size(); ++i)
    polls[connections.size() + i] = pollfd{listeners[i], POLLIN, 0};
  char buffer[65536];
  for (;;) {
    bool done = true;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection& c = connections[i];
      // Checked before topping up, so the loop ends on the pass after the last answer.
      done = done && c.answered == settings.requests;
      // Top the window up, all new requests in one write.
      Clock::time_point const now = Clock::now();
      // Example with 100 requests and a window of 32: the first pass queues 32, and after 5
      // answers the next pass queues 5 more. Send times are taken when a request is queued, so
      // latency includes time spent in the output buffer.
      while (c.sent < settings.requests && c.sent - c.answered < settings.window) {
        c.output += c.requests.at(c.nextRequest);
        c.nextRequest = (c.nextRequest + 1) % c.requests.size();
        c.sentAt.push_back(now);
        ++c.sent;
      }
      // POLLOUT is requested only while bytes are waiting, so poll does not wake at once for a
      // writable socket.
      polls[i] = pollfd{c.fd, short(POLLIN | (c.output.isEmpty() ? 0 : POLLOUT)), 0};
    }
    if (done)
      break;
    // The 1 s timeout lets the stall check below run while nothing arrives.
    if (::poll(polls.data(), polls.size(), 1000) < 0 && errno != EINTR)
      return result;
    for (std::size_t i = 0; i < listeners.size(); ++i) {
      if (polls[connections.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) {
        // What listeners receive is discarded; only their closing fails the run.
        ssize_t const got = ::recv(listeners[i], buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          std::fprintf(stderr, "listener %zu closed by the server\n", i);
          return result;
        }
      }
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection& c = connections[i];
      if ((polls[i].revents & POLLOUT) && !c.output.isEmpty()) {
        ssize_t const written = ::send(c.fd, c.output.constData(), c.output.size(), MSG_NOSIGNAL);
        if (written > 0)
          c.output.remove(0, int(written));
      }
      if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t const got = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          std::fprintf(stderr, "connection %zu closed by the server\n", i);
          return result;
        }
        if (got < 0)
          continue;
        c.input.append(buffer, int(got));
        Clock::time_point const now = Clock::now();
        int lineStart = 0;
        for (int end; (end = c.input.indexOf('\n', lineStart)) >= 0; lineStart = end + 1) {
          char const* line = c.input.constData() + lineStart;
          // Lines beginning with "E1" or "KY99" count as error lines, whichever connection they
          // arrive on.
          if (std::strncmp(line, "E1", 2) == 0 || std::strncmp(line, "KY99", 4) == 0)
            ++result.errorLines;
          // A line is this sender's answer when it is longer than the keyword and starts with it.
          // Lines for other senders, and lines with no request outstanding, are skipped.
          if (end - lineStart > c.keyword.size() && std::memcmp(line, c.keyword.constData(), c.keyword.size()) == 0 &&
              !c.sentAt.empty()) {
            result.latenciesUs.push_back(std::chrono::duration<double, std::micro>(now - c.sentAt.front()).count());
            c.sentAt.pop_front();
            ++c.answered;
            ++result.answered;
            lastProgress = now;
          }
        }
        c.input.remove(0, lineStart);
      }
    }
    // Only matched answers move lastProgress, so error lines or other senders' lines do not keep a
    // stalled run going.
    if (Clock::now() - lastProgress > std::chrono::seconds(5)) {
      std::fprintf(stderr, "no answer for 5 s, giving up\n");
      return result;
    }
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (Connection& c : connections)
    ::close(c.fd);
  for (int fd : listeners)
    ::close(fd);
  // Sorted for Percentile and for the maximum read from the back.
  std::sort(result.latenciesUs.begin(), result.latenciesUs.end());
  result.ok = true;
  return result;
}
