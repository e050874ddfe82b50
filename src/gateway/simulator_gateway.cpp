#include "gateway/simulator_gateway.h"

#include "ports/web_server_port.h"

CLASS_SIMULATOR_GATEWAY::CLASS_SIMULATOR_GATEWAY(QObject* parent)
    : QObject(parent), m_frontEndPort(new CLASS_UNIVERSALPORT_WEB_SERVER(true, this))
{
  m_frontEndPort->SetConfiguration(
      CLASS_UNIVERSALPORT_SETTINGS_WEB_SERVER(QStringLiteral("vaDadedozir"), 0, QHostAddress(QHostAddress::LocalHost),
                                              kFrontEndPort, QWebSocketServer::NonSecureMode));
  m_frontEndPort->Open(); // a failure is traced by the port; the program runs on without it
  connect(m_frontEndPort, &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_GATEWAY::SLOT_ReceiveSimulatorInterfaceMessage);
}

CLASS_SIMULATOR_GATEWAY::~CLASS_SIMULATOR_GATEWAY()
{
  m_frontEndPort->Close();
}

void CLASS_SIMULATOR_GATEWAY::SLOT_ReceiveSimulatorInterfaceMessage(QByteArray const&, QString const&)
{
  // The front-end's command set is not served yet: messages are accepted and left unanswered.
}
