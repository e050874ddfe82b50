#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which web pages may open the front-end WebSocket. A browser sends the page's origin with
// the handshake; without this check any page open in a local browser could stop the
// simulation, shut the machine down or delete sessions. Tools that send no Origin header
// are not browsers and are let in.
//
// Allowed: no Origin at all, or an origin whose host is localhost, 127.0.0.1, one of the
// machine's own addresses, or an entry of the extra list. An extra entry is either a host
// name ("studio.example") or a whole origin ("http://studio.example:8080"); both compare
// without regard to case.
class FrontEndOriginPolicy
{
public:
  FrontEndOriginPolicy() = default;
  FrontEndOriginPolicy(QStringList const& ownAddresses, QStringList const& extraOrigins);

  bool IsAllowed(QString const& origin) const;

private:
  QSet<QString> m_hosts;
  QSet<QString> m_origins;
};
