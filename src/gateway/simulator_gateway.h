#pragma once

#include <QObject>

class CLASS_UNIVERSALPORT_WEB_SERVER;

// The root object of the program: it owns the front-end WebSocket port on
// 127.0.0.1:11000 (server name "vaDadedozir", no client limit). A start-up that cannot
// open the port goes on without it.
class CLASS_SIMULATOR_GATEWAY : public QObject
{
  Q_OBJECT

public:
  static constexpr quint16 kFrontEndPort = 11000;

  explicit CLASS_SIMULATOR_GATEWAY(QObject* parent = nullptr);
  ~CLASS_SIMULATOR_GATEWAY() override;

private slots:
  void SLOT_ReceiveSimulatorInterfaceMessage(QByteArray const& message, QString const& client);

private:
  CLASS_UNIVERSALPORT_WEB_SERVER* m_frontEndPort;
};
