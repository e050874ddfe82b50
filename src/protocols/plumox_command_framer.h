#pragma once

#include <QByteArray>
#include <QVector>

// Cuts one client's stream into Plumox commands. A command ends at its NUL (the NUL is not
// part of it). Text that reaches an LF before any NUL is a KYP request line and is a
// command of its own, its line end included. Pending text is bounded like a KYP receive
// buffer: more than 1,025 bytes without an end are dropped.
class PlumoxCommandFramer
{
public:
  static constexpr int kMaxPendingBytes = 1025;

  struct Command {
    QByteArray text;
    bool isKypLine = false; // ended at an LF, which it includes
  };

  // Appends one chunk and adds the commands it completed to `commands`, in order. Returns
  // false when the pending text overflowed and was dropped.
  bool Feed(QByteArray const& chunk, QVector<Command>* commands);

  QByteArray const& Pending() const { return m_pending; }

private:
  QByteArray m_pending;
};
