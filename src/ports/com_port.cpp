/*
 * Drives a serial line through a QSerialPort that the port owns. SetConfiguration pushes the
 * settings to the line. Open and Close move the connection count between 1 and 0 and set a
 * matching status text. Each readyRead notice becomes one chunk handed to the shared single-peer
 * delivery. Line errors arrive through errorOccurred and leave as names looked up in
 * SerialPortError.
 */
#include "ports/com_port.h"

#include "traces/traces.h"

// Keyed by the numeric value of QSerialPort::SerialPortError; a code missing from the table comes
// out of value() as an empty string.
QHash<quint32, QString> const SerialPortError = {
    {0, QStringLiteral("NoError")},
    {1, QStringLiteral("DeviceNotFoundError")},
    {2, QStringLiteral("PermissionError")},
    {3, QStringLiteral("OpenError")},
    {4, QStringLiteral("ParityError")},
    {5, QStringLiteral("FramingError")},
    {6, QStringLiteral("BreakConditionError")},
    {7, QStringLiteral("WriteError")},
    {8, QStringLiteral("ReadError")},
    {9, QStringLiteral("ResourceError")},
    {10, QStringLiteral("UnsupportedOperationError")},
    {11, QStringLiteral("UnknownError")},
    {12, QStringLiteral("TimeoutError")},
    {13, QStringLiteral("NotOpenError")},
};

CLASS_UNIVERSALPORT_SETTINGS_COM::CLASS_UNIVERSALPORT_SETTINGS_COM(QString const& comPortName, quint32 baudRate,
                                                                   QSerialPort::DataBits const& dataBits,
                                                                   QSerialPort::FlowControl const& flowControl,
                                                                   QSerialPort::Parity const& parity,
                                                                   QSerialPort::StopBits const& stopBits)
    : m_comPortName(comPortName), m_baudRate(baudRate), m_dataBits(dataBits), m_flowControl(flowControl),
      m_parity(parity), m_stopBits(stopBits)
{
}

// The QSerialPort is parented to the port, so Qt deletes it with the port; its two notices are
// connected once here and stay connected until the destructor.
CLASS_UNIVERSALPORT_COM::CLASS_UNIVERSALPORT_COM(bool signalMode, QObject* parent)
    : SinglePeerPortBase(signalMode, parent), m_port(new QSerialPort(this))
{
  connect(m_port, &QSerialPort::readyRead, this, &CLASS_UNIVERSALPORT_COM::ReceiveDataFromPort);
  connect(m_port, &QSerialPort::errorOccurred, this, &CLASS_UNIVERSALPORT_COM::ReceiveErrorFromPort);
}

CLASS_UNIVERSALPORT_COM::~CLASS_UNIVERSALPORT_COM()
{
  // The line's own notices must not reach a port that is half destroyed.
  disconnect(m_port, nullptr, this, nullptr);
  // Close also empties the receive queue, resets the count to 0 and the status to Closed, even for
  // a line that was never opened.
  Close();
}

bool CLASS_UNIVERSALPORT_COM::SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_COM const& settings)
{
  // The settings are stored before the line is asked to accept them, so GetConfiguration returns
  // them even after a refusal.
  m_settings = settings;
  // setPortName reports no failure, so the name is never the cause of a refusal.
  m_port->setPortName(m_settings.GetComPortName());
  QString refused;
  // The checks run in order and stop at the first refusal, leaving later settings unapplied;
  // example: refused data bits leave flow control, parity and stop bits at their earlier values on
  // the line.
  if (!m_port->setBaudRate(static_cast<qint32>(m_settings.GetBaudRate()), QSerialPort::AllDirections))
    refused = QStringLiteral("Baudrate failed for : ") + QString::number(m_settings.GetBaudRate());
  else if (!m_port->setDataBits(m_settings.GetDataBits()))
    refused = QStringLiteral("DataBits failed for : ") + QString::number(m_settings.GetDataBits());
  else if (!m_port->setFlowControl(m_settings.GetFlowControl()))
    refused = QStringLiteral("FlowControl failed for : ") + QString::number(m_settings.GetFlowControl());
  else if (!m_port->setParity(m_settings.GetParity()))
    refused = QStringLiteral("Parity failed for : ") + QString::number(m_settings.GetParity());
  else if (!m_port->setStopBits(m_settings.GetStopBits()))
    refused = QStringLiteral("StopBits failed for : ") + QString::number(m_settings.GetStopBits());
  if (refused.isEmpty())
    return true;
  KY_TRACE_ERROR(refused);
  // A refusal closes the line, which drops queued chunks and sets the count to 0.
  Close();
  return false;
}

void CLASS_UNIVERSALPORT_COM::GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_COM* settings) const
{
  if (settings)
    *settings = m_settings;
}

bool CLASS_UNIVERSALPORT_COM::Open()
{
  if (!m_port->open(QIODevice::ReadWrite)) {
    KY_TRACE_ERROR(QStringLiteral("Failed to open port com : ") + m_port->portName());
    return false;
  }
  // Reached only after a successful open; a failed open leaves count and status as they were.
  SetConnectionCount(1);
  SetStatus(QStringLiteral("Open"));
  return true;
}

void CLASS_UNIVERSALPORT_COM::Close()
{
  m_port->close();
  // Unread polled chunks are dropped with the line.
  ClearReceived();
  SetConnectionCount(0);
  SetStatus(QStringLiteral("Closed"));
}

bool CLASS_UNIVERSALPORT_COM::SendData(QByteArray const& data, QString const& /*client*/)
{
  if (!m_port->isOpen()) {
    KY_TRACE_ERROR(QStringLiteral("Can't send port is not open : ") + m_port->portName());
    return false;
  }
  // True only when write accepted the whole buffer in one call; a partial write or write's -1 both
  // give false.
  return m_port->write(data) == data.size();
}

void CLASS_UNIVERSALPORT_COM::ReceiveDataFromPort()
{
  // A notice with nothing available delivers no empty chunk.
  if (m_port->bytesAvailable() <= 0)
    return;
  QByteArray const chunk = m_port->readAll();
  Deliver(chunk);
}

void CLASS_UNIVERSALPORT_COM::ReceiveErrorFromPort(QSerialPort::SerialPortError error)
{
  // The enum is cast to its numeric value to find its name.
  emit SIGNAL_ErrorFromPort(SerialPortError.value(static_cast<quint32>(error)));
}
