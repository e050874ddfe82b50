#pragma once

#include "ports/port_client_table.h"
#include "ports/universal_port.h"
#include "traces/traces.h"

#include <QList>

class QTcpSocket;
class QWebSocket;

// How a forgotten client's connection is closed, per kind of connection.
void ClosePortConnection(QTcpSocket* socket);
void ClosePortConnection(QWebSocket* connection);

// The life of a server port's clients, written once for every kind of connection: admission
// under the client limit, the delivery of received chunks, departures with the connection
// counter, and walks over every client.
template <class Connection> class PortClientLifeCycle
{
public:
  // `unknownSender` is the trace for a notice from a connection that is not registered.
  PortClientLifeCycle(CLASS_UNIVERSALPORT* port, QString unknownSender)
      : m_port(port), m_unknownSender(std::move(unknownSender)), m_table(!port->IsSignalMode())
  {
  }

  // Registers a new connection, named "<peer address>_<peer port>", and counts it; past the
  // limit (0: none) the connection is aborted and dropped, neither registered nor counted.
  bool Admit(Connection* connection, unsigned int maxClients)
  {
    if (maxClients != 0 && m_port->GetConnectionCount() >= maxClients) {
      connection->abort();
      connection->deleteLater();
      return false;
    }
    m_table.Add(connection, connection->peerAddress().toString() + "_" + QString::number(connection->peerPort()));
    m_port->SetConnectionCount(m_port->GetConnectionCount() + 1);
    return true;
  }

  // The registered connection behind a notice, or nullptr after the unknown-sender trace.
  Connection* Sender(QObject* sender, QString* identifier)
  {
    Connection* const connection = m_table.Lookup(sender, identifier);
    if (!connection)
      KY_TRACE_ERROR(m_unknownSender);
    return connection;
  }

  // Hands one received chunk of a registered client to the owner: at once in signal mode,
  // else into the client's queue. `take` reads the chunk; it is not called when the client
  // has no queue, so the bytes stay where they are.
  template <class Take> void Deliver(QString const& identifier, Take take)
  {
    if (m_port->IsSignalMode()) {
      emit m_port->SIGNAL_NewDataAvailable(take(), identifier);
      return;
    }
    if (!m_table.HasQueue(identifier)) {
      KY_TRACE_ERROR(QStringLiteral("Unknown Client"));
      return;
    }
    m_table.Enqueue(identifier, take());
  }

  // A connection's disconnected notice: its queue is emptied (and kept), then it is
  // forgotten.
  void Depart(QObject* sender)
  {
    QString identifier;
    Connection* const connection = Sender(sender, &identifier);
    if (!connection)
      return;
    if (!m_port->IsSignalMode()) {
      if (!m_table.HasQueue(identifier)) {
        KY_TRACE_ERROR(QStringLiteral("Unknown Client"));
        return;
      }
      m_table.ClearQueue(identifier);
    }
    Forget(connection);
  }

  // Forgets a registered client: identifier, table entry, closing, deferred deletion, count.
  void Forget(Connection* connection)
  {
    m_table.Remove(connection);
    ClosePortConnection(connection);
    connection->deleteLater();
    if (m_port->GetConnectionCount() > 0)
      m_port->SetConnectionCount(m_port->GetConnectionCount() - 1);
  }

  // Calls the function for every registered client, skipping those that leave meanwhile.
  template <class Function> void ForEach(Function function) { m_table.ForEach(function); }

  bool IsRegistered(Connection* connection) const { return m_table.Lookup(connection) != nullptr; }
  Connection* Find(QString const& identifier) const { return m_table.FindByIdentifier(identifier); }
  QList<Connection*> Connections() const { return m_table.Connections(); }
  QStringList const& Identifiers() const { return m_table.Identifiers(); }

  // Forgets every client still registered; the port then reports its count of 0 itself.
  void Clear() { m_table.Clear(); }

  // The polling operations of the port (see PortClientTable).
  void Read(QByteArray* out, int size, QString const& client) const
  {
    if (out)
      m_table.Read(out, size, client);
  }
  bool HasData(QString const& client) const { return m_table.HasData(client); }
  void Consume(int size, QString const& client) { m_table.Consume(size, client); }

private:
  CLASS_UNIVERSALPORT* const m_port;
  QString const m_unknownSender;
  PortClientTable<Connection> m_table;
};
