#include "core/plumox_outbox.h"

#include "protocols/plumox_command_server.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

void PlumoxOutbox::AddValue(QString const& variableName, std::vector<DWord> const& index, QVariant const& value)
{
  Add(Output{Kind::Value, variableName, index, value});
}

void PlumoxOutbox::AddError(QString const& error)
{
  Add(Output{Kind::Error, error, {}, {}});
}

void PlumoxOutbox::AddRaw(QString const& message)
{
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
  // With no client, the server would send the output to nobody. A client that connects
  // meanwhile gets the outputs added once its connection is counted, as it would get those
  // delivered after it was accepted.
  if (!m_server->HasClients())
    return;
  {
    QMutexLocker locker(&m_lock);
    if (!m_open) {
      m_open = std::make_shared<Batch>();
      m_unposted = m_open;
    }
    m_open->push_back(std::move(output));
  }
  if (!m_flushWired) {
    // Without an event loop in this thread nothing would post the batch: post it now.
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (dispatcher == nullptr) {
      Flush();
      return;
    }
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &PlumoxOutbox::Flush);
    m_flushWired = true;
  }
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
