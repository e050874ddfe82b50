#include "protocols/kyp_server.h"

#include <QPointer>

namespace {

QByteArray CutAtNul(QByteArray bytes)
{
  int const nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
  return bytes;
}

} // namespace

CLASS_SIMULATOR_KYP_TCP_SERVER::CLASS_SIMULATOR_KYP_TCP_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode,
                                                               QMap<QString, ProtocolData> const& kypData, bool kpl,
                                                               QObject* parent)
    : CLASS_SIMULATOR_KYP_TCP_SERVER(portNumber, terminatorMode, kpl, parent)
{
  SetKypData(kypData);
}

CLASS_SIMULATOR_KYP_TCP_SERVER::CLASS_SIMULATOR_KYP_TCP_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode,
                                                               bool kpl, QObject* parent)
    : QObject(parent), m_port(new CLASS_UNIVERSALPORT_TCP_SERVER(true, this)), m_kpl(kpl), m_portNumber(portNumber),
      m_terminatorMode(terminatorMode)
{
  Wire();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::Wire()
{
  connect(m_port, &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_NewMessageReceived);
  connect(m_port, &CLASS_UNIVERSALPORT::SIGNAL_StatusChanged, this, &CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_StatusChanged);
  connect(m_port, &CLASS_UNIVERSALPORT::SIGNAL_ConnectionCounterChanged, this,
          &CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ConnectionCounterChanged);
}

CLASS_SIMULATOR_KYP_TCP_SERVER::~CLASS_SIMULATOR_KYP_TCP_SERVER()
{
  // Closing reports to our own slots; they must not run once this object is gone.
  m_port->disconnect(this);
  m_port->Close();
}

bool CLASS_SIMULATOR_KYP_TCP_SERVER::InitAndOpenTCPServer()
{
  m_settings = CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(5, QHostAddress(QHostAddress::LocalHost),
                                                       static_cast<quint16>(m_portNumber), false, false, true);
  m_port->SetConfiguration(m_settings);
  return m_port->Open();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::Close() { m_port->Close(); }

void CLASS_SIMULATOR_KYP_TCP_SERVER::SetKypData(QMap<QString, ProtocolData> const& kypData)
{
  m_kypData = kypData;
  m_nameByCommand.clear();
  // The map walks in name order: the first name seen for a keyword keeps it.
  for (auto it = m_kypData.constBegin(); it != m_kypData.constEnd(); ++it)
    if (!m_nameByCommand.contains(it->GetCommand()))
      m_nameByCommand.insert(it->GetCommand(), it.key());
}

QString CLASS_SIMULATOR_KYP_TCP_SERVER::GetVariableNameByCommand(QString const& command) const
{
  return m_nameByCommand.value(command);
}

bool CLASS_SIMULATOR_KYP_TCP_SERVER::GetVariableResponseByName(QString const& name, QString& response) const
{
  auto const it = m_kypData.constFind(name);
  if (it == m_kypData.constEnd())
    return false;
  response = it->GetResponse();
  return true;
}

bool CLASS_SIMULATOR_KYP_TCP_SERVER::GetVariableKPLByName(QString const& name) const
{
  auto const it = m_kypData.constFind(name);
  return it != m_kypData.constEnd() && it->GetKPL();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::ErrorManagement(int errorCode)
{
  switch (errorCode) {
  case -10:
    SLOT_ValueError(QStringLiteral("E10"));
    break;
  case -12:
    SLOT_ValueError(QStringLiteral("E12"));
    break;
  default:
    SLOT_ValueError(QStringLiteral("KY99"));
    break;
  }
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_NewMessageReceived(QByteArray const& data, QString const& portInfo)
{
  NewDataReceived(data, portInfo);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::NewDataReceived(QByteArray const& data, QString const& client)
{
  // Cut every line first: the receivers of our signals may answer, close the port or
  // drop buffers before we get control back.
  QVector<KypLine> const lines = m_receiveBuffers[client].Feed(data);
  QPointer<CLASS_SIMULATOR_KYP_TCP_SERVER> const alive(this);
  for (KypLine const& line : lines) {
    if (line.kind == KypLine::Request)
      MessageManager(line);
    else
      ErrorManagement(-10);
    if (!alive)
      return;
  }
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::MessageManager(KypLine const& line)
{
  QString const name = GetVariableNameByCommand(line.command);
  if (name.isEmpty()) {
    ErrorManagement(-10);
    return;
  }
  KypRequest const request = ParseKypRequest(line.line, line.commandStart, line.command.size());
  emit SIGNAL_CommandManager(name, request.indexes, request.read, QVariant(request.value));
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueRequest(QByteArray const& message)
{
  QByteArray line = message;
  switch (m_terminatorMode) {
  case PROT2CHAR_TERM_CR_LF:
    line.append("\r\n", 2);
    break;
  case PROT2CHAR_TERM_LF:
    line.append('\n');
    break;
  case PROT2CHAR_TERM_NUL:
    line.append('\0');
    break;
  }
  m_port->SendData(line);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueGetSet(QString const& variableName, std::vector<DWord> const& index,
                                                      QVariant const& value)
{
  QString response;
  if (!GetVariableResponseByName(variableName, response))
    return;
  if (m_kpl && !GetVariableKPLByName(variableName))
    return;
  for (DWord position : index)
    response += QString::number(position) + QLatin1Char(',');
  if (value.userType() == QMetaType::QString)
    response += QLatin1Char('"') + value.toString() + QLatin1Char('"');
  else
    response += value.toString();
  SLOT_ValueRequest(CutAtNul(response.toUtf8()));
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueError(QString const& error)
{
  SLOT_ValueRequest(CutAtNul(error.toUtf8()));
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_RawData(QString const& message) { SLOT_ValueRequest(message.toUtf8()); }

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_StatusChanged(QString const& status)
{
  emit SIGNAL_CommunicationStatusChanged(status == QLatin1String("Open") ? KYP_TCP_SERVER_OPEN : KYP_TCP_SERVER_CLOSED,
                                         m_settings.GetServerPort());
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ConnectionCounterChanged(DWord connectionCounter)
{
  if (connectionCounter < m_lastConnectionCount) {
    // A client left: its partial line goes with it.
    QStringList const& connected = m_port->GetClientIdentifiers();
    for (auto it = m_receiveBuffers.begin(); it != m_receiveBuffers.end();)
      it = connected.contains(it.key()) ? std::next(it) : m_receiveBuffers.erase(it);
  }
  DWord const previous = m_lastConnectionCount;
  m_lastConnectionCount = connectionCounter;
  if (connectionCounter < previous)
    emit SIGNAL_CommunicationStatusChanged(KYP_TCP_SERVER_CLIENT_REMOVED, m_settings.GetServerPort());
  else if (connectionCounter > previous)
    emit SIGNAL_CommunicationStatusChanged(KYP_TCP_SERVER_CLIENT_ADDED, m_settings.GetServerPort());
}
