#pragma once

// Not constructed by the program: the serial port kind, kept with its tests (docs/architecture.md).

#include "ports/single_peer_port_base.h"

#include <QHash>
#include <QSerialPort>

class CLASS_UNIVERSALPORT_SETTINGS_COM : public CLASS_UNIVERSALPORT_SETTINGS
{
public:
  CLASS_UNIVERSALPORT_SETTINGS_COM() = default;
  CLASS_UNIVERSALPORT_SETTINGS_COM(QString const& comPortName, quint32 baudRate, QSerialPort::DataBits const& dataBits,
                                   QSerialPort::FlowControl const& flowControl, QSerialPort::Parity const& parity,
                                   QSerialPort::StopBits const& stopBits);

  QString const& GetComPortName() const { return m_comPortName; }
  quint32 GetBaudRate() const { return m_baudRate; }
  QSerialPort::DataBits GetDataBits() const { return m_dataBits; }
  QSerialPort::FlowControl GetFlowControl() const { return m_flowControl; }
  QSerialPort::Parity GetParity() const { return m_parity; }
  QSerialPort::StopBits GetStopBits() const { return m_stopBits; }

  // The device name has no setter: it is given to the constructor.
  void SetBaudRate(quint32 value) { m_baudRate = value; }
  void SetDataBits(QSerialPort::DataBits value) { m_dataBits = value; }
  void SetFlowControl(QSerialPort::FlowControl value) { m_flowControl = value; }
  void SetParity(QSerialPort::Parity value) { m_parity = value; }
  void SetStopBits(QSerialPort::StopBits value) { m_stopBits = value; }

private:
  QString m_comPortName;
  quint32 m_baudRate = 115200;
  QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
  QSerialPort::FlowControl m_flowControl = QSerialPort::NoFlowControl;
  QSerialPort::Parity m_parity = QSerialPort::NoParity;
  QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
};

// Serial error codes to their enumerator names, as passed on by SIGNAL_ErrorFromPort.
extern QHash<quint32, QString> const SerialPortError;

// The serial line kind of port: one peer, one receive queue. The line's own errors are
// not traced; they leave by name through SIGNAL_ErrorFromPort.
class CLASS_UNIVERSALPORT_COM : public SinglePeerPortBase
{
  Q_OBJECT

public:
  CLASS_UNIVERSALPORT_COM(bool signalMode, QObject* parent);
  ~CLASS_UNIVERSALPORT_COM() override;

  // Applies the settings to the line at once; false (traced, port closed) at the first
  // setting the line refuses.
  bool SetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_COM const& settings);
  void GetConfiguration(CLASS_UNIVERSALPORT_SETTINGS_COM* settings) const;

  bool Open() override;
  void Close() override;
  bool SendData(QByteArray const& data, QString const& client = QString()) override;

  void ReceiveDataFromPort();

signals:
  void SIGNAL_ErrorFromPort(QString const& Error);

private slots:
  void ReceiveErrorFromPort(QSerialPort::SerialPortError error);

private:
  QSerialPort* m_port;
  CLASS_UNIVERSALPORT_SETTINGS_COM m_settings;
};
