#include "protocols/kyp_server.h"

#include "traces/traces.h"
#include "utils/utils.h"
#include "vars/vars_kind_table.h"

#include <QPointer>

namespace
{

// Keeps what comes before the first NUL byte.
void CutAtNul(QByteArray& bytes)
{
  int const nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
}

// Appends a number in decimal, as QByteArray::number writes it, without a temporary.
void AppendDecimal(QByteArray& line, qulonglong number, bool negative = false)
{
  char digits[24];
  char* first = digits + sizeof digits;
  do {
    *--first = char('0' + number % 10);
    number /= 10;
  } while (number != 0);
  if (negative)
    *--first = '-';
  line.append(first, int(digits + sizeof digits - first));
}

void AppendSigned(QByteArray& line, qlonglong number)
{
  AppendDecimal(line, number < 0 ? 0 - qulonglong(number) : qulonglong(number), number < 0);
}

// Appends a value as QVariant::toString() writes it; integers and booleans directly.
void AppendValueText(QByteArray& line, QVariant const& value)
{
  switch (value.userType()) {
  case QMetaType::Int:
    AppendSigned(line, *static_cast<int const*>(value.constData()));
    return;
  case QMetaType::UInt:
    AppendDecimal(line, *static_cast<uint const*>(value.constData()));
    return;
  case QMetaType::LongLong:
    AppendSigned(line, *static_cast<qlonglong const*>(value.constData()));
    return;
  case QMetaType::ULongLong:
    AppendDecimal(line, *static_cast<qulonglong const*>(value.constData()));
    return;
  case QMetaType::Bool:
    line += *static_cast<bool const*>(value.constData()) ? "true" : "false";
    return;
  case QMetaType::QString:
    line += static_cast<QString const*>(value.constData())->toUtf8();
    return;
  default:
    line += value.toString().toUtf8();
    return;
  }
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
  // Reserved storage survives resize(0): these buffers are refilled for every line.
  m_commandKey.reserve(64);
  m_answerLine.reserve(256);
  Wire();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::Wire()
{
  connect(m_port, &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_NewMessageReceived);
  connect(m_port, &CLASS_UNIVERSALPORT::SIGNAL_StatusChanged, this,
          &CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_StatusChanged);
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
  // Low delay on: every answer goes to every client, and with Nagle's algorithm the lines
  // sent to a client that is not itself asking wait for its delayed acknowledgement
  // (about 40 ms each).
  m_settings = CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER(5, QHostAddress(QHostAddress::LocalHost),
                                                       static_cast<quint16>(m_portNumber), false, true, true);
  m_port->SetConfiguration(m_settings);
  return m_port->Open();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::Close()
{
  m_port->Close();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SetKypData(QMap<QString, ProtocolData> const& kypData)
{
  m_kypData = kypData;
  m_nameByCommand.clear();
  m_answers.clear();
  // The map walks in name order: the first name seen for a keyword keeps it. A variable
  // described without a keyword is not served by keyword at all: otherwise a line holding
  // only a backslash (an empty keyword once the backslash is dropped) would reach it.
  for (auto it = m_kypData.constBegin(); it != m_kypData.constEnd(); ++it) {
    QByteArray const command = it->GetCommand().toUtf8();
    if (!command.isEmpty() && !m_nameByCommand.contains(command))
      m_nameByCommand.insert(command, it.key());
    m_answers.insert(it.key(), Answer{it->GetResponse().toUtf8(), it->GetKPL()});
  }
}

QString CLASS_SIMULATOR_KYP_TCP_SERVER::GetVariableNameByCommand(QString const& command) const
{
  return m_nameByCommand.value(command.toUtf8());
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
  _PROT2CHAR_ERRORCODE const code = errorCode == -10   ? PROT2CHAR_ERRORCODE_UNKNOWN_VARIABLE
                                    : errorCode == -12 ? PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT
                                                       : PROT2CHAR_ERRORCODE_NONE;
  QString const text = CLASS_UTILS::Convert_PROT2CHAR_ERRORCODEToValue(code);
  SLOT_ValueError(text.isEmpty() ? QLatin1String(kProt2CharOtherErrorText) : text);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_NewMessageReceived(QByteArray const& data, QString const& portInfo)
{
  NewDataReceived(data, portInfo);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::NewDataReceived(QByteArray const& data, QString const& client)
{
  // Cut every line first: the receivers of our signals may answer, close the port or
  // drop buffers before we get control back.
  m_lastChunkRefused = false;
  KypLines lines;
  m_receiveBuffers[client].Feed(data, &lines);
  if (lines.isEmpty())
    return;
  QPointer<CLASS_SIMULATOR_KYP_TCP_SERVER> const alive(this);
  // The answers to one chunk's requests leave together (see BeginSendBatch).
  m_port->BeginSendBatch();
  // A receiver that runs an event loop may bring the next chunk in before this one is done:
  // that one reads its requests with a reader of its own.
  KypRequestReader nestedReader;
  KypRequestReader& reader = m_decodeDepth == 0 ? m_requestReader : nestedReader;
  ++m_decodeDepth;
  for (KypLine const& line : lines.lines) {
    if (line.kind == KypLine::Http) {
      m_lastChunkRefused = true;
      RefuseBrowser(client);
      break;
    }
    if (line.kind == KypLine::Request)
      MessageManager(lines.Data(line), line, reader);
    else
      ErrorManagement(-10);
    if (!alive)
      return;
  }
  --m_decodeDepth;
  m_port->EndSendBatch();
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::RefuseBrowser(QString const& client)
{
  // Whatever the page sent (a form's body, a script's lines) stays undone: the connection
  // goes at once, with what it still had to say.
  KY_TRACE_ERROR("HTTP request from " + client + " on port " + QString::number(m_portNumber) +
                 ": browser traffic is refused, connection closed");
  m_receiveBuffers.remove(client);
  m_port->CloseClient(client);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::MessageManager(char const* bytes, KypLine const& line, KypRequestReader& reader)
{
  // The keyword is looked up through a key buffer that keeps its storage.
  m_commandKey.resize(0);
  m_commandKey.append(bytes + line.commandStart, line.commandLength);
  QString const name = m_nameByCommand.value(m_commandKey);
  if (name.isEmpty()) {
    ErrorManagement(-10);
    return;
  }
  KypRequest const& request = reader.Read(bytes, line.size, line.commandStart, line.commandLength);
  emit SIGNAL_CommandManager(name, request.indexes, request.read, QVariant(request.value));
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueRequest(QByteArray const& message)
{
  SendLine(message);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SendLine(QByteArray line)
{
  AppendTerminator(line);
  m_port->SendData(line);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::AppendTerminator(QByteArray& line) const
{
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
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueGetSet(QString const& variableName, std::vector<DWord> const& index,
                                                      QVariant const& value)
{
  // Bytes for a port without clients (and no gathering open) go nowhere: none are built.
  if (!m_port->CanDeliver())
    return;
  auto const answer = m_answers.constFind(variableName);
  if (answer == m_answers.constEnd())
    return;
  if (m_kpl && !answer->kpl)
    return;
  // Built in a buffer that keeps its storage: the port copies the bytes before anything
  // can make this server answer again.
  QByteArray& line = m_answerLine;
  line.resize(0);
  line += answer->response;
  for (DWord position : index) {
    AppendDecimal(line, position);
    line += ',';
  }
  // A text value goes between quotes; numbers and booleans as they read.
  VarsKind const* const kind = VarsKindOfValue(value);
  bool const quoted = kind != nullptr && kind->isText;
  if (quoted)
    line += '"';
  AppendValueText(line, value);
  if (quoted)
    line += '"';
  CutAtNul(line);
  AppendTerminator(line);
  m_port->SendData(line);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_ValueError(QString const& error)
{
  QByteArray line = error.toUtf8();
  CutAtNul(line);
  SendLine(line);
}

void CLASS_SIMULATOR_KYP_TCP_SERVER::SLOT_RawData(QString const& message)
{
  SendLine(message.toUtf8());
}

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
