/*
 * Turns SIGTERM and SIGINT into an event-loop signal through a socket pair: the handler writes the
 * signal number as one byte into one end, and a QSocketNotifier on the other end calls ReadSignal.
 * The pair and the saved handlers are file-level state, so only one watcher is active at a time.
 */
#include "app/unix_signal_watcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousInt;

void OnSignal(int signalNumber)
{
  // The handler can interrupt code between a system call and its errno check, so errno is restored
  // before returning.
  int const savedErrno = errno;
  unsigned char const byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] ssize_t const written = ::write(signalPipe[0], &byte, 1);
  errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent) : QObject(parent)
{
  // A pair already open means another watcher is active; this one then stays inactive, as it does
  // when the pair cannot be created.
  if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
    return; // one watcher per process
  ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
  m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::ReadSignal);

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
  // Handlers come back before the sockets close, so a late signal cannot write into a closed
  // descriptor; the descriptors return to -1 so a later watcher can open a new pair.
  if (!m_notifier)
    return;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  delete m_notifier;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void UnixSignalWatcher::ReadSignal()
{
  unsigned char byte = 0;
  // One byte per activation, carrying the signal number.
  if (::read(signalPipe[1], &byte, 1) == 1)
    emit TerminationRequested(byte);
}
