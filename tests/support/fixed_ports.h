#pragma once

// The fixed ports of the program (KYP, control-panel KYP, Plumox, policy, front-end).
// Other programs on this host (test runs of other builds) may hold them for a moment, so
// tests that bind them first wait until each one is free.

#include <QHostAddress>
#include <QTcpServer>

#include <initializer_list>

constexpr quint16 kFixedKypPort = 10500;
constexpr quint16 kFixedKplPort = 10600;
constexpr quint16 kFixedPlumoxPort = 4521;
constexpr quint16 kFixedPolicyPort = 843;
constexpr quint16 kFixedFrontEndPort = 11000;

// True when each port can be listened on right now.
inline bool PortsFree(std::initializer_list<quint16> ports)
{
  for (quint16 port : ports) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, port))
      return false;
  }
  return true;
}

// True when each port of a simulation can be listened on right now.
inline bool FixedPortsFree()
{
  return PortsFree({kFixedKypPort, kFixedKplPort, kFixedPlumoxPort, kFixedPolicyPort});
}
