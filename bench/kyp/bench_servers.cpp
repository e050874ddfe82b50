/*
 * Two benchmark servers run on the caller's Qt event loop. EchoLineServer answers loopback clients
 * line by line. KypBenchHarness puts a KYP server in front of a hash of unsigned values, storing
 * writes and answering every command with the variable's current value. Each one is built, then
 * Listen is called, then Port gives the port to load.
 */
#include "bench_servers.h"

#include <QTcpSocket>

bool EchoLineServer::Listen()
{
  connect(&m_server, &QTcpServer::newConnection, this, &EchoLineServer::Accept);
  // Port 0 lets the system pick a free port, which Port reads back.
  return m_server.listen(QHostAddress::LocalHost, 0);
}

void EchoLineServer::Accept()
{
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      QByteArray& pending = m_pending[socket];
      pending += socket->readAll();
      QByteArray answer;
      int start = 0;
      // Example: pending "A\nB\nC" gives the answer "A\r\nB\r\n" and keeps "C" for the next read.
      for (int end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
        answer += pending.mid(start, end - start) + "\r\n";
      pending.remove(0, start);
      if (!answer.isEmpty()) {
        socket->write(answer);
        socket->flush();
      }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_pending.remove(socket);
      // deleteLater, because the socket is still emitting this signal.
      socket->deleteLater();
    });
  }
}

KypBenchHarness::KypBenchHarness(int variables)
{
  QMap<QString, ProtocolData> map;
  for (int i = 0; i < variables; ++i) {
    QString const name = QStringLiteral("BENCH_VARIABLE_%1").arg(i);
    QString const keyword = QString::fromLatin1(Keyword(i));
    map.insert(name, ProtocolData(keyword, keyword, false));
    m_values.insert(name, 25);
  }
  m_server = std::make_unique<CLASS_SIMULATOR_KYP_TCP_SERVER>(0, PROT2CHAR_TERM_CR_LF, map, false);
  connect(m_server.get(), &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommandManager, this, &KypBenchHarness::Command);
}

bool KypBenchHarness::Listen()
{
  return m_server->InitAndOpenTCPServer();
}

// Example: 27 gives "VBB". From 676 on the names repeat, so 676 gives "VAA" again.
QByteArray KypBenchHarness::Keyword(int variable)
{
  // Keywords hold no digit; two capital letters after "V" give 676 variables.
  return QByteArray("V") + char('A' + variable / 26 % 26) + char('A' + variable % 26);
}

void KypBenchHarness::Command(QString const& name, QStringList const& index, Bool read, QVariant const& value)
{
  // Writes store the value read as unsigned, and an unknown name reads back 0. Reads and writes
  // both answer with the stored value.
  if (!read)
    m_values[name] = value.toString().toUInt();
  std::vector<DWord> positions;
  for (QString const& position : index)
    positions.push_back(position.toUInt());
  m_server->SLOT_ValueGetSet(name, positions, QVariant(m_values.value(name)));
}
