#pragma once

#include <csignal>
#include <sys/resource.h>

// Caps the size of any file this process writes, as a full disk would. The signal that
// the kernel sends on reaching the cap is ignored so that the write just fails.
class FileSizeCap
{
public:
  explicit FileSizeCap(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &m_previous);
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit const cap{bytes, m_previous.rlim_max};
    m_active = setrlimit(RLIMIT_FSIZE, &cap) == 0;
  }
  ~FileSizeCap()
  {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  FileSizeCap(FileSizeCap const&) = delete;
  FileSizeCap& operator=(FileSizeCap const&) = delete;

  bool active() const { return m_active; }

private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
  bool m_active = false;
};
