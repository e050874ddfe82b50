/*
 * Builds a fresh table on each call. The table maps the numeric values of
 * QAbstractSocket::SocketError to their enumerator names, for ports that turn a socket error
 * notice into a name.
 */
#include "ports/socket_error_names.h"

QHash<quint32, QString> MakeSocketErrorNames()
{
  return {
      {static_cast<quint32>(-1), QStringLiteral("UnknownSocketError")},
      {0, QStringLiteral("ConnectionRefusedError")},
      {1, QStringLiteral("RemoteHostClosedError")},
      {2, QStringLiteral("HostNotFoundError")},
      {3, QStringLiteral("SocketAccessError")},
      {4, QStringLiteral("SocketResourceError")},
      {5, QStringLiteral("SocketTimeoutError")},
      {6, QStringLiteral("DatagramTooLargeError")},
      {7, QStringLiteral("NetworkError")},
      {8, QStringLiteral("AddressInUseError")},
      {9, QStringLiteral("SocketAddressNotAvailableError")},
      {10, QStringLiteral("UnsupportedSocketOperationError")},
      {11, QStringLiteral("UnfinishedSocketOperationError")},
      {12, QStringLiteral("ProxyAuthenticationRequiredError")},
      {13, QStringLiteral("SslHandshakeFailedError")},
      {14, QStringLiteral("ProxyConnectionRefusedError")},
      {15, QStringLiteral("ProxyConnectionClosedError")},
      {16, QStringLiteral("ProxyConnectionTimeoutError")},
      {17, QStringLiteral("ProxyNotFoundError")},
      {18, QStringLiteral("ProxyProtocolError")},
      {19, QStringLiteral("OperationError")},
      {20, QStringLiteral("SslInternalError")},
      {21, QStringLiteral("SslInvalidUserDataError")},
      {22, QStringLiteral("TemporaryError")},
  };
}
