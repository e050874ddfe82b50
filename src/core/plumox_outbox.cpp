#include "core/plumox_outbox.h"

#include "protocols/plumox_command_server.h"

#include <QMetaObject>

// With no client, the server would send an output to nobody: it is not even built. A
// client that connects meanwhile gets the outputs added once its connection is counted, as
// it would get those delivered after it was accepted.
void PlumoxOutbox::AddValue(QString const& variableName, std::vector<DWord> const& index, QVariant const& value)
{
  if (m_server->HasClients())
    Add(Output{Kind::Value, variableName, index, value});
}

void PlumoxOutbox::AddError(QString const& error)
{
  if (m_server->HasClients())
    Add(Output{Kind::Error, error, {}, {}});
}

void PlumoxOutbox::AddRaw(QString const& message)
{
  if (m_server->HasClients())
    Add(Output{Kind::Raw, message, {}, {}});
}

void PlumoxOutbox::Seal()
{
  {
    QMutexLocker locker(&m_lock);
    m_open.reset();
  }
  Flush();
}

void PlumoxOutbox::Flush()
{
  std::shared_ptr<Batch> posted;
  posted.swap(m_unposted);
  // The call belongs to the server: it runs in the server's thread, and goes with the server.
  if (posted)
    QMetaObject::invokeMethod(
        m_server, [this, posted] { Deliver(posted); }, Qt::QueuedConnection);
}

void PlumoxOutbox::Add(Output&& output)
{
  bool newBatch = false;
  {
    QMutexLocker locker(&m_lock);
    if (!m_open) {
      m_open = std::make_shared<Batch>();
      m_unposted = m_open;
      newBatch = true;
    }
    m_open->push_back(std::move(output));
  }
  // Posted in the adding thread: it runs once this thread has done what it is doing now,
  // so that one call to the server carries all the outputs of that work.
  if (newBatch)
    QMetaObject::invokeMethod(this, &PlumoxOutbox::Flush, Qt::QueuedConnection);
}

void PlumoxOutbox::Deliver(std::shared_ptr<Batch> const& batch)
{
  Batch outputs;
  {
    QMutexLocker locker(&m_lock);
    if (m_open == batch)
      m_open.reset();
    outputs.swap(*batch);
  }
  for (Output const& output : outputs) {
    switch (output.kind) {
    case Kind::Value:
      m_server->SLOT_ValueGetSet(output.text, output.index, output.value);
      break;
    case Kind::Error:
      m_server->SLOT_ValueError(output.text);
      break;
    case Kind::Raw:
      m_server->SLOT_RawData(output.text);
      break;
    }
  }
}
