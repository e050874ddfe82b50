#include "gateway/front_end_origin_policy.h"

#include <QUrl>

namespace
{
QString Normalised(QString const& text)
{
  QString result = text.trimmed().toLower();
  while (result.endsWith(QLatin1Char('/')))
    result.chop(1);
  return result;
}
} // namespace

FrontEndOriginPolicy::FrontEndOriginPolicy(QStringList const& ownAddresses, QStringList const& extraOrigins)
{
  m_hosts = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
  for (QString const& address : ownAddresses)
    m_hosts.insert(Normalised(address));
  for (QString const& entry : extraOrigins) {
    QString const normalised = Normalised(entry);
    if (normalised.isEmpty())
      continue;
    (normalised.contains(QLatin1String("://")) ? m_origins : m_hosts).insert(normalised);
  }
}

bool FrontEndOriginPolicy::IsAllowed(QString const& origin) const
{
  if (origin.isEmpty())
    return true;
  QString const normalised = Normalised(origin);
  // A host entry also matches an origin that is a bare word, such as "null" when allowed.
  if (m_origins.contains(normalised) || m_hosts.contains(normalised))
    return true;
  QUrl const url(normalised, QUrl::StrictMode);
  // "null" (local files, sandboxed frames) and anything that is not a URL has no host.
  QString const host = url.isValid() ? url.host() : QString();
  return !host.isEmpty() && m_hosts.contains(host);
}
