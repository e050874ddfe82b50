#pragma once

// Connections as port scanners and health checks make them: connected with a blocking call
// and left at once, in one of the ways a TCP connection can end.

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

#include <vector>

enum class Departure {
  Close,               // an orderly close
  ShutdownBothWays,    // both directions shut down, then closed
  ResetWithUnreadData, // what the server sent is left unread: the close resets the connection
  ResetAtOnce,         // reset before the server has sent (or even accepted) anything
};

// A connection to 127.0.0.1:port, completed by the kernel before the server accepts it;
// -1 when it fails or is not completed within a second (the server's queue of connections
// not yet accepted is full).
inline int ConnectShortLived(quint16 port)
{
  int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  pollfd writable{fd, POLLOUT, 0};
  int error = 0;
  socklen_t errorSize = sizeof error;
  bool const connected = (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                          (errno == EINPROGRESS && ::poll(&writable, 1, 1000) == 1 &&
                           ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0));
  if (!connected) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Ends a connection. ResetWithUnreadData first waits (at most `waitMs`) for something from
// the server, which is then left unread.
inline void LeaveShortLived(int fd, Departure how, int waitMs = 1000)
{
  switch (how) {
  case Departure::Close:
    break;
  case Departure::ShutdownBothWays:
    ::shutdown(fd, SHUT_RDWR);
    break;
  case Departure::ResetWithUnreadData:
  case Departure::ResetAtOnce: {
    if (how == Departure::ResetWithUnreadData) {
      pollfd readable{fd, POLLIN, 0};
      ::poll(&readable, 1, waitMs);
    }
    linger const reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    break;
  }
  }
  ::close(fd);
}

// Connections that arrive together (those that could be made).
inline std::vector<int> ConnectBurst(quint16 port, int connections)
{
  std::vector<int> fds;
  for (int i = 0; i < connections; ++i) {
    int const fd = ConnectShortLived(port);
    if (fd >= 0)
      fds.push_back(fd);
  }
  return fds;
}

// Connections that leave together.
inline void LeaveBurst(std::vector<int> const& fds, Departure how, int waitMs = 1000)
{
  for (int const fd : fds)
    LeaveShortLived(fd, how, waitMs);
}
