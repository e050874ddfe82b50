#pragma once

#include "ports/port_client_table.h"

#include <QByteArray>
#include <QQueue>

// The one receive queue of a port with a single peer (serial line, TCP client, UDP): one
// chunk per read, polled with the same rules as the server ports' per-client queues.
class SinglePeerQueue
{
public:
  void Append(QByteArray const& chunk) { m_chunks.enqueue(chunk); }
  void Read(QByteArray* out, int size) const
  {
    if (out)
      PortChunkQueue::Read(m_chunks, size, out);
  }
  void Consume(int size) { PortChunkQueue::Consume(m_chunks, size); }
  bool HasData() const { return !m_chunks.isEmpty(); }
  void Clear() { m_chunks.clear(); }

private:
  QQueue<QByteArray> m_chunks;
};
