#pragma once

#include "protocols/kyp_server.h"

#include <QAtomicInt>

class QTimer;

// Carries the Plumox application's commands to the device scripts' "LuaRequest" entry and
// their output back. It also decodes and answers KYP request lines like a KYP server, and
// on the "Tarnivox" platform sends a keep-alive line every 700 ms. Lives in a thread of its
// own: every call into it arrives queued.
//
// Every received chunk first goes whole through the inherited KYP decoding (its receive
// buffer, its limit and its "E10"); then each NUL-ended command of the chunk reaches
// "LuaRequest" once (see PlumoxCommandFramer).
//
// The calls cross to the main thread as queued events; a client that sends faster than
// the main thread takes them would pile events up without end. The receiver acknowledges
// each call it has taken (CallTaken); beyond kMaxCallsInFlight calls not yet taken, further
// commands are dropped, with one error trace until the receiver has caught up.
class CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER : public CLASS_SIMULATOR_KYP_TCP_SERVER
{
  Q_OBJECT

public:
  static constexpr int kPingPeriodMs = 700;
  static constexpr int kMaxCallsInFlight = 1024;

  CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode, bool kpl,
                                        QObject* parent = nullptr);

  // Thread-safe: the receiver of SIGNAL_CallLuaFile calls it once per call it has taken.
  void CallTaken() { m_callsInFlight.fetchAndSubRelaxed(1); }
  // Thread-safe: whether a client is connected, as this server's thread last saw it. An
  // answer for nobody need not cross to this thread at all.
  bool HasClients() const { return m_clientCount.loadAcquire() > 0; }

signals:
  void SIGNAL_CallLuaFile(QString const& i_LuaFunctionToCall, QString const& i_VarName, QString const& i_VarValue,
                          QString const& i_VarIndex);

public slots:
  void SLOT_CloseServer();
  void SLOT_SetKypData(QMap<QString, ProtocolData> const& i_KypData);
  bool SLOT_InitAndOpenTCPServer(QString const& i_PlatformName);

private slots:
  bool SLOT_NewDataReceivedCLASS_SIMULATOR_PLUMOX_COMMAND_SERVERTraitment(QByteArray const& newData,
                                                                          QString const& portInfo);
  void SLOT_SendPingPong();

private:
  quint32 m_pingCounter = 0;
  QTimer* m_pingTimer;
  QAtomicInt m_callsInFlight{0}; // emitted, not yet taken by the receiver
  QAtomicInt m_clientCount{0};   // written by this server's thread only
  bool m_floodReported = false;
};
