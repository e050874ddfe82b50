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
//
// A walk over every client may make some of them leave: a flush to a client that has gone
// reports its disconnection at once, from inside the walk. Such a departure is handled once
// the outermost walk has ended, so that every client first gets the line of the walk, and
// only then the lines that the departure causes (the new count of connected clients, say).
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
  //
  // `wire` connects the connection's notices to the port. It runs once the connection is
  // registered and before it is counted: whoever hears of the new count may send to every
  // client at once, and a client that has already gone reports its departure during that
  // very send, which must reach the port.
  template <class Wire> bool Admit(Connection* connection, unsigned int maxClients, Wire wire)
  {
    if (maxClients != 0 && m_port->GetConnectionCount() >= maxClients) {
      connection->abort();
      connection->deleteLater();
      return false;
    }
    m_table.Add(connection, connection->peerAddress().toString() + "_" + QString::number(connection->peerPort()));
    wire(connection);
    m_port->SetConnectionCount(m_port->GetConnectionCount() + 1);
    return true;
  }

  // The registered connection behind a notice, or nullptr.
  Connection* Lookup(QObject* sender, QString* identifier) const { return m_table.Lookup(sender, identifier); }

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
  // forgotten, at once or when the walk in progress has ended.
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
    Leave(connection);
  }

  // Forgets a registered client: identifier, table entry, closing, deferred deletion, count.
  void Forget(Connection* connection)
  {
    m_leavers.removeOne(connection);
    m_table.Remove(connection);
    ClosePortConnection(connection);
    connection->deleteLater();
    if (m_port->GetConnectionCount() > 0)
      m_port->SetConnectionCount(m_port->GetConnectionCount() - 1);
  }

  // Closes a registered client's connection at once, dropping its unsent bytes; it is
  // forgotten now, or when the walk in progress has ended.
  void Drop(Connection* connection)
  {
    connection->abort(); // normally reports the departure at once
    if (!IsRegistered(connection))
      return;
    Leave(connection);
  }

  // Calls the function for every registered client that has not left; departures during the
  // walk are handled after it (see above).
  template <class Function> void ForEach(Function function)
  {
    ++m_walkDepth;
    m_table.ForEach([&](Connection* connection) {
      if (!m_leavers.contains(connection))
        function(connection);
    });
    if (--m_walkDepth == 0)
      ForgetLeavers();
  }

  bool IsRegistered(Connection* connection) const { return m_table.Lookup(connection) != nullptr; }
  Connection* Find(QString const& identifier) const { return m_table.FindByIdentifier(identifier); }
  QList<Connection*> Connections() const { return m_table.Connections(); }
  QStringList const& Identifiers() const { return m_table.Identifiers(); }

  // Forgets every client still registered; the port then reports its count of 0 itself.
  void Clear()
  {
    m_leavers.clear();
    m_table.Clear();
  }

  // The polling operations of the port (see PortClientTable).
  void Read(QByteArray* out, int size, QString const& client) const
  {
    if (out)
      m_table.Read(out, size, client);
  }
  bool HasData(QString const& client) const { return m_table.HasData(client); }
  void Consume(int size, QString const& client) { m_table.Consume(size, client); }

private:
  // A registered client is forgotten now, or when the walk in progress has ended.
  void Leave(Connection* connection)
  {
    if (m_walkDepth > 0) {
      if (!m_leavers.contains(connection))
        m_leavers.append(connection);
      return;
    }
    Forget(connection);
  }

  void ForgetLeavers()
  {
    while (!m_leavers.isEmpty()) {
      Connection* const connection = m_leavers.takeFirst();
      if (IsRegistered(connection))
        Forget(connection); // may walk again: the leavers of that walk join the list
    }
  }

  CLASS_UNIVERSALPORT* const m_port;
  QString const m_unknownSender;
  PortClientTable<Connection> m_table;
  int m_walkDepth = 0;
  QList<Connection*> m_leavers; // left during a walk; registered until the walk ends
};
