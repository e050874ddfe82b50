/*
 * Closes a client connection the way its kind requires: plainly for TCP, with the normal close
 * code for WebSocket.
 */
#include "ports/port_client_life_cycle.h"

#include <QTcpSocket>
#include <QWebSocket>

void ClosePortConnection(QTcpSocket* socket)
{
  socket->close();
}

void ClosePortConnection(QWebSocket* connection)
{
  connection->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
