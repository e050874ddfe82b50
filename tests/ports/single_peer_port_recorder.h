/*
 * Collects, in order, everything a single-peer port signals, so tests can compare whole sequences.
 * Watch must be called before the port acts. Each connection uses the port as its context, so it
 * ends when the port is destroyed. The error signal is taken from the concrete Port type.
 */
#pragma once

#include "ports/universal_port.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <vector>

// Records what a single-peer port reports: counts, statuses, chunks and error names.
struct SinglePeerPortRecorder {
  template <class Port> void Watch(Port* port)
  {
    QObject::connect(port, &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, port,
                     [this](DWord count) { counts.push_back(count); });
    QObject::connect(port, &CLASS_UNIVERSALPORT::SIGNAL_StatusChanged, port,
                     [this](QString const& status) { statuses.append(status); });
    QObject::connect(port, &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, port,
                     [this](QByteArray const& data, QString const& client) {
                       chunks.append(data);
                       clients.append(client);
                     });
    QObject::connect(port, &Port::SIGNAL_ErrorFromPort, port, [this](QString const& error) { errors.append(error); });
  }

  std::vector<DWord> counts;
  QStringList statuses;
  // Holds one entry per emitted chunk; the client that came with it sits at the same index in
  // clients.
  QList<QByteArray> chunks;
  QStringList clients;
  QStringList errors;
};
