#include "protocols/plumox_command_framer.h"

bool PlumoxCommandFramer::Feed(QByteArray const& chunk, QVector<Command>* commands)
{
  m_pending.append(chunk);
  int offset = 0;
  for (int i = 0; i < m_pending.size(); ++i) {
    char const c = m_pending.at(i);
    if (c == '\0') {
      commands->append(Command{m_pending.mid(offset, i - offset), false});
      offset = i + 1;
    } else if (c == '\n') {
      commands->append(Command{m_pending.mid(offset, i + 1 - offset), true});
      offset = i + 1;
    }
  }
  m_pending.remove(0, offset);
  if (m_pending.size() > kMaxPendingBytes) {
    m_pending.clear();
    return false;
  }
  return true;
}
