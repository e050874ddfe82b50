#include "protocols/plumox_command_server.h"

#include "protocols/plumox_command_framer.h"
#include "traces/traces.h"

#include <QPointer>
#include <QTimer>

CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(int portNumber,
                                                                             _PROT2CHAR_TERM_MODE terminatorMode,
                                                                             bool kpl, QObject* parent)
    : CLASS_SIMULATOR_KYP_TCP_SERVER(portNumber, terminatorMode, kpl, parent), m_pingTimer(new QTimer(this))
{
  m_pingTimer->setInterval(kPingPeriodMs);
  // The base connected its KYP decoding first, so it sees each chunk before we forward it.
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_NewDataReceivedCLASS_SIMULATOR_PLUMOX_COMMAND_SERVERTraitment);
  connect(m_pingTimer, &QTimer::timeout, this, &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_SendPingPong);
  // The count is stored before the base reports the change to the main thread, so that an
  // answer to that report finds the new client counted.
  using Self = CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER;
  disconnect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, this, &Self::SLOT_ConnectionCounterChanged);
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, this,
          [this](DWord count) { m_clientCount.storeRelease(static_cast<int>(count)); });
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, this, &Self::SLOT_ConnectionCounterChanged);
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
    QByteArray const& newData, QString const& /*portInfo*/)
{
  QPointer<CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER> const alive(this);
  // The KYP decoding saw the chunk first: when it refused the client (browser traffic),
  // nothing of what it sent is forwarded either.
  if (LastChunkRefused())
    return true;
  PlumoxCommandFramer::ForEachCommand(newData, [&](int start, int length) {
    if (!alive)
      return; // a receiver closed the server: the rest of the chunk goes nowhere
    int const inFlight = m_callsInFlight.loadRelaxed();
    if (inFlight >= kMaxCallsInFlight) {
      if (!m_floodReported)
        KY_TRACE_ERROR("More than " + QString::number(kMaxCallsInFlight) +
                       " Plumox commands wait to be taken; further commands are dropped until they are");
      m_floodReported = true;
      return;
    }
    // Reported again only once the receiver has caught up completely.
    if (inFlight == 0)
      m_floodReported = false;
    m_callsInFlight.fetchAndAddRelaxed(1);
    emit SIGNAL_CallLuaFile(QStringLiteral("LuaRequest"), QString::fromUtf8(newData.constData() + start, length),
                            QString(), QString());
  });
  return true;
}

void CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SLOT_SendPingPong()
{
  if (m_pingCounter > 60)
    m_pingCounter = 0;
  SendData(QByteArray("{PgFwd||0|") + QByteArray::number(m_pingCounter) + QByteArray("|}"));
  ++m_pingCounter;
}
