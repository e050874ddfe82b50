#pragma once

// Not constructed by the program: only the serial, TCP client and UDP ports derive from it (docs/architecture.md).

#include "ports/port_client_table.h"
#include "ports/universal_port.h"

#include <QByteArray>
#include <QQueue>

// What the single-peer kinds of port share (serial line, TCP client, UDP): one receive
// queue, one chunk per read, polled with the same rules as the server ports' per-client
// queues; in signal mode nothing is queued. The client argument of the polling operations
// is not used. It adds no signal, slot or virtual operation of its own.
class SinglePeerPortBase : public CLASS_UNIVERSALPORT
{
public:
  void GetData(QByteArray* data, int size, QString const& /*client*/) override
  {
    if (!IsSignalMode() && data)
      PortChunkQueue::Read(m_chunks, size, data);
  }
  bool HasDataAvailable(QString const& /*client*/) override { return !IsSignalMode() && !m_chunks.isEmpty(); }
  void ConsumeData(int size, QString const& /*client*/) override
  {
    if (!IsSignalMode())
      PortChunkQueue::Consume(m_chunks, size);
  }

protected:
  SinglePeerPortBase(bool signalMode, QObject* parent) : CLASS_UNIVERSALPORT(signalMode, parent) {}

  // A chunk read from the peer: emitted at once in signal mode, else queued.
  void Deliver(QByteArray const& chunk)
  {
    if (IsSignalMode())
      emit SIGNAL_NewDataAvailable(chunk);
    else
      m_chunks.enqueue(chunk);
  }
  void ClearReceived() { m_chunks.clear(); }

private:
  QQueue<QByteArray> m_chunks;
};
