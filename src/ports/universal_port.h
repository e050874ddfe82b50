#pragma once

#include "utils/short_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Base of the value classes that configure one kind of port. Settings are copied in and
// out of a port, never shared.
class CLASS_UNIVERSALPORT_SETTINGS
{
public:
  virtual ~CLASS_UNIVERSALPORT_SETTINGS() = default;
};

// A transport-neutral communication port. Received bytes reach the owner either at once
// through SIGNAL_NewDataAvailable (signal mode) or through per-client queues that the owner
// polls (polling mode); the mode is fixed at construction.
//
// A client is named by its identifier "<peer address>_<peer port>"; the empty identifier
// addresses every client in SendData and the earliest-connected client when polling.
template <class Connection> class PortClientLifeCycle;

class CLASS_UNIVERSALPORT : public QObject
{
  Q_OBJECT

  // The client life cycle of the server kinds counts their clients.
  template <class Connection> friend class PortClientLifeCycle;

public:
  CLASS_UNIVERSALPORT(bool signalMode, QObject* parent);

  virtual void GetData(QByteArray* data, int size, QString const& client) = 0;
  virtual QString const& GetMessageStatus() const;
  virtual DWord GetConnectionCount() const;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool SendData(QByteArray const& data, QString const& client = QString()) = 0;
  virtual bool HasDataAvailable(QString const& client) = 0;
  virtual void ConsumeData(int size, QString const& client) = 0;

  bool IsSignalMode() const { return m_signalMode; }

signals:
  void SIGNAL_NewDataAvailable(QByteArray const& data, QString const& portInfo = QString());
  void SIGNAL_StatusChanged(QString const& status);
  void SIGNAL_ConnectionCounterChanged(DWord connectionCounter);

protected:
  // Stores the text and emits SIGNAL_StatusChanged.
  void SetStatus(QString const& status);
  // Stores the count and emits SIGNAL_ConnectionCounterChanged.
  void SetConnectionCount(DWord count);

private:
  QString m_status = QStringLiteral("Undefined");
  bool const m_signalMode;
  DWord m_connectionCount = 0;
};
