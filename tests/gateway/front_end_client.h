#pragma once

// A real WebSocket client standing in for the browser front-end: it sends commands and
// gathers every message the gateway sends, in order.

#include "support/tcp_test_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

class FrontEndClient
{
public:
  // A non-empty origin is sent as the handshake's Origin header, as a browser does.
  explicit FrontEndClient(QString const& origin = QString()) : m_socket(origin)
  {
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                     [this](QString const& message) { m_received.append(message.toUtf8()); });
  }

  // True once connected; false when the server refused or nothing answered in time.
  bool Connect(quint16 port, int timeoutMs = 5000)
  {
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    WaitUntil(
        [this] {
          return m_socket.state() == QAbstractSocket::ConnectedState ||
                 m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return m_socket.state() == QAbstractSocket::ConnectedState;
  }

  void Send(QByteArray const& text) { m_socket.sendTextMessage(QString::fromUtf8(text)); }
  void Send(QJsonObject const& command) { Send(QJsonDocument(command).toJson(QJsonDocument::Compact)); }

  bool WaitForMessages(int count, int timeoutMs = 5000)
  {
    return WaitUntil([&] { return m_received.size() >= count; }, timeoutMs);
  }
  // Waits for a message with that "id" (already received or still to come).
  bool WaitForId(QString const& id, int timeoutMs = 5000)
  {
    return WaitUntil([&] { return Ids().contains(id); }, timeoutMs);
  }

  QList<QByteArray> const& Texts() const { return m_received; }
  QStringList Ids() const
  {
    QStringList ids;
    for (QByteArray const& text : m_received)
      ids.append(Object(text).value(QStringLiteral("id")).toString());
    return ids;
  }
  QJsonObject At(int i) const { return Object(m_received.value(i)); }
  // The first message of that "id", or an empty object.
  QJsonObject First(QString const& id) const
  {
    for (QByteArray const& text : m_received)
      if (Object(text).value(QStringLiteral("id")).toString() == id)
        return Object(text);
    return QJsonObject();
  }
  void Clear() { m_received.clear(); }

  QWebSocket& Socket() { return m_socket; }

  static QJsonObject Object(QByteArray const& text) { return QJsonDocument::fromJson(text).object(); }

private:
  QWebSocket m_socket;
  QList<QByteArray> m_received;
};

// "id" and the "state" of every "simu_state", for checking the order of a reply: for
// instance {"simu_state 0", "simu_error", "simu_state 3"}.
inline QStringList Timeline(FrontEndClient const& client)
{
  QStringList steps;
  for (QByteArray const& text : client.Texts()) {
    QJsonObject const object = FrontEndClient::Object(text);
    QString const id = object.value(QStringLiteral("id")).toString();
    steps.append(id == QLatin1String("simu_state") ? id + " " + object.value(QStringLiteral("state")).toString() : id);
  }
  return steps;
}

// "updater_state 2", "updater_version 3.1.0": what each message received says.
inline QStringList UpdaterTimeline(FrontEndClient const& client)
{
  QStringList steps;
  for (QByteArray const& text : client.Texts()) {
    QJsonObject const message = FrontEndClient::Object(text);
    QString const id = message.value(QStringLiteral("id")).toString();
    steps.append(id == QLatin1String("updater_state")
                     ? id + " " + QString::number(message.value(QStringLiteral("state")).toInt())
                     : id + " " + message.value(QStringLiteral("version")).toString());
  }
  return steps;
}
