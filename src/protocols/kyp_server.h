#pragma once

#include "ports/tcp_server_port.h"
#include "protocols/kyp_line_decoder.h"
#include "protocols/protocol_data.h"
#include "utils/short_types.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QVariant>

#include <vector>

// Terminator appended to every line a server sends; any other value appends nothing (the
// fixed underlying type makes every int a valid value).
enum _PROT2CHAR_TERM_MODE : int {
  PROT2CHAR_TERM_CR_LF = 0,
  PROT2CHAR_TERM_LF = 1,
  PROT2CHAR_TERM_NUL = 2,
};

// First argument of SIGNAL_CommunicationStatusChanged.
enum KYP_TCP_SERVER_STATUS {
  KYP_TCP_SERVER_CLOSED = 0,         // the port's status changed to anything but "Open"
  KYP_TCP_SERVER_OPEN = 1,           // the port's status changed to "Open"
  KYP_TCP_SERVER_CLIENT_ADDED = 2,   // one client more
  KYP_TCP_SERVER_CLIENT_REMOVED = 3, // one client less
};
Q_DECLARE_METATYPE(KYP_TCP_SERVER_STATUS)

// Serves the device's KYP text protocol on one loopback TCP port: request lines from the
// clients become SIGNAL_CommandManager requests, and the answers handed back through the
// slots go out as lines to every client of the port.
//
// Each client has its own receive buffer, so a partial line of one client never joins
// another client's bytes; a buffer is dropped when its client leaves.
class CLASS_SIMULATOR_KYP_TCP_SERVER : public QObject
{
  Q_OBJECT

public:
  CLASS_SIMULATOR_KYP_TCP_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode,
                                 QMap<QString, ProtocolData> const& kypData, bool kpl, QObject* parent = nullptr);
  CLASS_SIMULATOR_KYP_TCP_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode, bool kpl,
                                 QObject* parent = nullptr);
  ~CLASS_SIMULATOR_KYP_TCP_SERVER() override;

  // Listens on 127.0.0.1 at the port number, 5 clients at most, low delay, flushing what
  // is sent.
  bool InitAndOpenTCPServer();
  virtual void Close();

  int GetPortNumber() const { return m_portNumber; }
  bool GetKPL() const { return m_kpl; }
  void SetKypData(QMap<QString, ProtocolData> const& kypData);
  void SetDelimiter(_PROT2CHAR_TERM_MODE terminatorMode) { m_terminatorMode = terminatorMode; }
  void SendData(QByteArray const& message) { SLOT_ValueRequest(message); }
  // The server's own numbering of the errors it answers itself: -10 and -12 are the
  // protocol's "E10" and "E12" (the table beside _PROT2CHAR_ERRORCODE in utils/utils.h),
  // anything else "KY99".
  void ErrorManagement(int errorCode);

  QString GetVariableNameByCommand(QString const& command) const;
  bool GetVariableResponseByName(QString const& name, QString& response) const;
  bool GetVariableKPLByName(QString const& name) const;

  // The port actually listened on (differs from the port number when that is 0).
  quint16 GetListeningPort() const { return m_port->GetListeningPort(); }

public slots:
  void SLOT_ValueRequest(QByteArray const& message);
  virtual void SLOT_ValueGetSet(QString const& variableName, std::vector<DWord> const& index, QVariant const& value);
  virtual void SLOT_ValueError(QString const& error);
  virtual void SLOT_RawData(QString const& message);

signals:
  // A client's request: to the core manager's slot_CommandManager, which runs it on the
  // model (CLASS_MODEL_VARIABLES_MANAGER::CommandManager).
  void SIGNAL_CommandManager(QString const& variableName, QStringList const& index, Bool readCommand,
                             QVariant const& settingValue);
  void SIGNAL_CommunicationStatusChanged(KYP_TCP_SERVER_STATUS serverStatus, SDWord serverPort);

protected slots:
  void SLOT_NewMessageReceived(QByteArray const& data, QString const& portInfo);
  void SLOT_StatusChanged(QString const& status);
  void SLOT_ConnectionCounterChanged(DWord connectionCounter);

protected:
  CLASS_UNIVERSALPORT_TCP_SERVER* Port() const { return m_port; }
  // Decodes one client's bytes into requests and error lines. A client refused for browser
  // traffic has its connection closed and nothing more of what it sent carried out (see
  // LastChunkRefused).
  void NewDataReceived(QByteArray const& data, QString const& client);
  // Whether the last chunk decoded made its client refused.
  bool LastChunkRefused() const { return m_lastChunkRefused; }
  void MessageManager(char const* bytes, KypLine const& line, KypRequestReader& reader);

private:
  void Wire();
  // Closes the connection of a client that sent browser traffic, with an error trace.
  void RefuseBrowser(QString const& client);
  // Appends the terminator and sends the line to every client.
  void SendLine(QByteArray line);
  void AppendTerminator(QByteArray& line) const;

  CLASS_UNIVERSALPORT_TCP_SERVER* m_port; // child: its notices stop before it is destroyed
  bool m_kpl;
  QHash<QString, KypReceiveBuffer> m_receiveBuffers; // per client identifier
  QMap<QString, ProtocolData> m_kypData;
  // Keyword (UTF-8) -> name of the first entry in name order that carries it.
  QHash<QByteArray, QString> m_nameByCommand;
  // Name -> what an answer line needs, ready in bytes.
  struct Answer {
    QByteArray response; // UTF-8
    bool kpl;
  };
  QHash<QString, Answer> m_answers;
  int m_portNumber;
  CLASS_UNIVERSALPORT_SETTINGS_TCP_SERVER m_settings;
  _PROT2CHAR_TERM_MODE m_terminatorMode;
  DWord m_lastConnectionCount = 0;
  bool m_lastChunkRefused = false;
  // Reused from line to line (see NewDataReceived, MessageManager and SLOT_ValueGetSet).
  KypRequestReader m_requestReader;
  int m_decodeDepth = 0;
  QByteArray m_commandKey;
  QByteArray m_answerLine;
};
