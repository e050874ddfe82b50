#pragma once

#include "protocols/kyp_server.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <memory>

// The floor a KYP server is measured against: a bare line echo on the same Qt event loop.
// Each complete line goes back to its sender only, ended with CR LF.
class EchoLineServer : public QObject
{
public:
  bool Listen();
  quint16 Port() const { return m_server.serverPort(); }

private:
  void Accept();
  QTcpServer m_server;
  QHash<QTcpSocket*, QByteArray> m_pending;
};

// A KYP server wired to a tiny in-process model: a map of values that answers reads and
// stores writes, standing in for the variable model and the core manager.
class KypBenchHarness : public QObject
{
public:
  explicit KypBenchHarness(int variables);
  bool Listen();
  quint16 Port() const { return m_server->GetListeningPort(); }
  static QByteArray Keyword(int variable);

private:
  void Command(QString const& name, QStringList const& index, Bool read, QVariant const& value);
  QHash<QString, uint> m_values;
  std::unique_ptr<CLASS_SIMULATOR_KYP_TCP_SERVER> m_server;
};
