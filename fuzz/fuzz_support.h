#pragma once

// What every fuzz target shares: the Qt application they need, a scratch folder reused
// from one input to the next, a reader that takes an input apart, and the check that
// stops a run (and names the input being replayed) when a property does not hold.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Each target file defines its entry as a plain function; the fuzzing build turns exactly
// one of them into libFuzzer's entry point, the corpus replay test calls them all by name.
#ifdef VDD_FUZZ_ENTRY
#define VDD_FUZZ_TARGET(function)                                                                                      \
  extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)                                              \
  {                                                                                                                    \
    return function(data, size);                                                                                       \
  }
#else
#define VDD_FUZZ_TARGET(function)
#endif

// Aborts with the failed condition, so that both libFuzzer and the replay test report it.
#define FUZZ_CHECK(condition)                                                                                          \
  do {                                                                                                                 \
    if (!(condition))                                                                                                  \
      FuzzCheckFailed(__FILE__, __LINE__, #condition);                                                                 \
  } while (false)

[[noreturn]] void FuzzCheckFailed(char const* file, int line, char const* condition);

// Creates the QCoreApplication once when none exists (the replay test has its own).
void FuzzEnsureApplication();

// A private folder that lives as long as the process; inputs are written beneath it.
QString FuzzScratchFolder();

// Writes bytes to a file (created or truncated); false when it cannot.
bool FuzzWriteFile(QString const& path, QByteArray const& bytes);

// Takes an input apart front to back; reads past the end give zeros and empty chunks.
class FuzzInput
{
public:
  FuzzInput(uint8_t const* data, size_t size) : m_data(data), m_size(size) {}

  bool AtEnd() const { return m_offset >= m_size; }
  uint8_t Byte() { return AtEnd() ? 0 : m_data[m_offset++]; }
  QByteArray Bytes(size_t count);
  QByteArray Rest() { return Bytes(m_size - m_offset); }

private:
  uint8_t const* m_data;
  size_t m_size;
  size_t m_offset = 0;
};

// Splits an input at every line that holds only "%%" (the form of the multi-file corpus
// files: one part per file, in a fixed order).
QList<QByteArray> FuzzSplitParts(uint8_t const* data, size_t size);

// The name printed when a replayed input fails (set by the replay test).
void FuzzSetCurrentInputName(QString const& name);
