#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

// Polling reads over one client's queue of received chunks. Read copies without removing;
// Consume with the same size removes exactly what Read copied. A negative size means
// everything, 0 means nothing.
namespace PortChunkQueue
{
void Read(QQueue<QByteArray> const& queue, int size, QByteArray* out);
void Consume(QQueue<QByteArray>& queue, int size);
} // namespace PortChunkQueue

// Client bookkeeping shared by the server kinds of port: the connections with their
// identifiers, the identifiers in order of connection, and (polling mode only) one queue
// of received chunks per identifier.
//
// Connections are looked up by the QObject that sent a notice, so that a notice from an
// object that is not (or no longer) registered is recognised without ever casting it.
template <class Connection> class PortClientTable
{
public:
  explicit PortClientTable(bool pollingMode) : m_pollingMode(pollingMode) {}

  void Add(Connection* connection, QString const& identifier)
  {
    m_identifiers.append(identifier);
    m_connections.insert(connection, Entry{connection, identifier});
    if (m_pollingMode)
      m_queues.insert(identifier, QQueue<QByteArray>()); // replaces a queue left by an earlier client
  }

  // The registered connection behind a sender, or nullptr.
  Connection* Lookup(QObject* sender, QString* identifier = nullptr) const
  {
    auto const it = m_connections.constFind(sender);
    if (it == m_connections.constEnd())
      return nullptr;
    if (identifier)
      *identifier = it->identifier;
    return it->connection;
  }

  Connection* FindByIdentifier(QString const& identifier) const
  {
    for (Entry const& entry : m_connections)
      if (entry.identifier == identifier)
        return entry.connection;
    return nullptr;
  }

  QList<Connection*> Connections() const
  {
    QList<Connection*> result;
    for (Entry const& entry : m_connections)
      result.append(entry.connection);
    return result;
  }

  // The function may make connections leave: a write to a client that has gone reports
  // its disconnection at once, and whoever hears of it may write to everyone again. So the
  // walk goes over a copy and skips those that left meanwhile.
  template <class Function> void ForEach(Function function) const
  {
    for (Connection* connection : Connections())
      if (m_connections.contains(connection))
        function(connection);
  }

  QStringList const& Identifiers() const { return m_identifiers; }

  // Forgets a connection: first occurrence of its identifier, and its table entry.
  void Remove(QObject* sender)
  {
    auto const it = m_connections.find(sender);
    if (it == m_connections.end())
      return;
    m_identifiers.removeOne(it->identifier);
    m_connections.erase(it);
  }

  void Clear()
  {
    m_connections.clear();
    m_identifiers.clear();
    m_queues.clear();
  }

  bool HasQueue(QString const& identifier) const { return m_queues.contains(identifier); }
  void ClearQueue(QString const& identifier) { m_queues[identifier].clear(); }
  void Enqueue(QString const& identifier, QByteArray const& chunk) { m_queues[identifier].enqueue(chunk); }

  // The polling operations: a non-empty identifier names the client, the empty one the
  // earliest-connected client still registered. In signal mode no queue exists.
  void Read(QByteArray* out, int size, QString const& client) const
  {
    if (QQueue<QByteArray> const* queue = ResolveQueue(client))
      PortChunkQueue::Read(*queue, size, out);
  }
  bool HasData(QString const& client) const
  {
    QQueue<QByteArray> const* queue = ResolveQueue(client);
    return queue && !queue->isEmpty();
  }
  void Consume(int size, QString const& client)
  {
    if (QQueue<QByteArray>* queue = const_cast<QQueue<QByteArray>*>(ResolveQueue(client)))
      PortChunkQueue::Consume(*queue, size);
  }

private:
  struct Entry {
    Connection* connection;
    QString identifier;
  };

  QQueue<QByteArray> const* ResolveQueue(QString const& client) const
  {
    QString const identifier = client.isEmpty() ? m_identifiers.value(0) : client;
    if (identifier.isEmpty())
      return nullptr;
    auto const it = m_queues.constFind(identifier);
    return it == m_queues.constEnd() ? nullptr : &*it;
  }

  bool const m_pollingMode;
  QHash<QObject*, Entry> m_connections;
  QStringList m_identifiers;
  QHash<QString, QQueue<QByteArray>> m_queues;
};
