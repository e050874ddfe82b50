#include "protocols/plumox_command_server.h"

#include <QPointer>
#include <QTimer>

CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(int portNumber,
                                                                             _PROT2CHAR_TERM_MODE terminatorMode,
                                                                             bool kpl, QObject* parent)
    : CLASS_SIMULATOR_KYP_TCP_SERVER(portNumber, terminatorMode, kpl, parent), m_pingTimer(new QTimer(this))
{
  m_pingTimer->setInterval(kPingPeriodMs);
  // Chunks go through the command framer first; only KYP lines reach the KYP decoder.
  disconnect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
             &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_NewMessageReceived);
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_NewDataReceivedCLASS_SIMULATOR_PLUMOX_COMMAND_SERVERTraitment);
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, this,
          &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::DropFramersOfGoneClients);
  connect(m_pingTimer, &QTimer::timeout, this, &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_SendPingPong);
}

void CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_CloseServer()
{
  m_pingTimer->stop();
  Close();
}

void CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_SetKypData(QMap<QString, ProtocolData> const& i_KypData)
{
  SetKypData(i_KypData);
}

bool CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_InitAndOpenTCPServer(QString const& i_PlatformName)
{
  if (i_PlatformName == QLatin1String("Tarnivox"))
    m_pingTimer->start();
  else
    m_pingTimer->stop();
  return InitAndOpenTCPServer();
}

bool CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_NewDataReceivedCLASS_SIMULATOR_PLUMOX_COMMAND_SERVERTraitment(
    QByteArray const& newData, QString const& portInfo)
{
  QVector<PlumoxCommandFramer::Command> commands;
  bool const withinLimit = m_framers[portInfo].Feed(newData, &commands);
  QPointer<CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER> const alive(this);
  for (PlumoxCommandFramer::Command const& command : commands) {
    if (command.isKypLine && !NewDataReceived(command.text, portInfo))
      return true; // refused client, or the server went away
    if (!alive)
      return true;
    emit SIGNAL_CallLuaFile(QStringLiteral("LuaRequest"), QString::fromUtf8(command.text), QString(), QString());
    if (!alive)
      return true;
  }
  if (!withinLimit)
    ErrorManagement(-10);
  return true;
}

void CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_SendPingPong()
{
  if (m_pingCounter > 60)
    m_pingCounter = 0;
  SendData(QByteArray("{PgFwd||0|") + QByteArray::number(m_pingCounter) + QByteArray("|}"));
  ++m_pingCounter;
}

void CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::DropFramersOfGoneClients()
{
  QStringList const& connected = Port()->GetClientIdentifiers();
  for (auto it = m_framers.begin(); it != m_framers.end();)
    it = connected.contains(it.key()) ? std::next(it) : m_framers.erase(it);
}
