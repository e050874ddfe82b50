/*
 * Both operations walk the chunks from the head, counting the requested size down across chunk
 * borders.
 */
#include "ports/port_client_table.h"

namespace PortChunkQueue
{

void Read(QQueue<QByteArray> const& queue, int size, QByteArray* out)
{
  if (size < 0) {
    for (QByteArray const& chunk : queue)
      out->append(chunk);
    return;
  }
  int remaining = size;
  for (QByteArray const& chunk : queue) {
    if (remaining <= 0)
      return;
    // Example: chunks of 3 and 4 bytes with size 5 copy all 3 bytes, then the first 2 of the
    // second chunk.
    if (chunk.size() > remaining) {
      out->append(chunk.left(remaining));
      return;
    }
    out->append(chunk);
    remaining -= chunk.size();
  }
}

void Consume(QQueue<QByteArray>& queue, int size)
{
  if (size < 0) {
    queue.clear();
    return;
  }
  int remaining = size;
  while (remaining > 0 && !queue.isEmpty()) {
    // With the same chunks and size 5, the first chunk is dequeued and 2 bytes are cut from the
    // head of the second, which keeps its last 2.
    if (remaining < queue.head().size()) {
      queue.head().remove(0, remaining);
      return;
    }
    remaining -= queue.dequeue().size();
  }
}

} // namespace PortChunkQueue
