#pragma once

#include "ports/port_client_life_cycle.h"
#include "ports/universal_port.h"

// What the server kinds of port share beyond the port interface: their clients' life cycle,
// and the polling operations, which read the clients' queues the same way for every kind of
// connection. It adds no signal, slot or virtual operation of its own.
template <class Connection> class ServerPortBase : public CLASS_UNIVERSALPORT
{
public:
  void GetData(QByteArray* data, int size, QString const& client) override { m_clients.Read(data, size, client); }
  bool HasDataAvailable(QString const& client) override { return m_clients.HasData(client); }
  void ConsumeData(int size, QString const& client) override { m_clients.Consume(size, client); }

protected:
  // `unknownSender` is the trace for a notice from a connection that is not registered.
  ServerPortBase(bool signalMode, QObject* parent, QString const& unknownSender)
      : CLASS_UNIVERSALPORT(signalMode, parent), m_clients(this, unknownSender)
  {
  }

  PortClientLifeCycle<Connection> m_clients;
};
