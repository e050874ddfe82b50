/*
 * Registers the types that queued signals carry, under the names their signatures spell, so Qt can
 * copy those arguments across threads.
 */
#include "protocols/meta_types.h"

#include "protocols/kyp_server.h"
#include "protocols/protocol_data.h"

#include <QMetaType>

#include <vector>

void RegisterSimulatorMetaTypes()
{
  qRegisterMetaType<std::vector<DWord>>("std::vector<DWord>");
  qRegisterMetaType<KYP_TCP_SERVER_STATUS>("KYP_TCP_SERVER_STATUS");
  qRegisterMetaType<QMap<QString, ProtocolData>>("QMap<QString, ProtocolData>");

  // Aliases of fixed-width integers named in signal signatures.
  qRegisterMetaType<bool>("Bool");
  qRegisterMetaType<quint8>("Byte");
  qRegisterMetaType<quint16>("Word");
  qRegisterMetaType<quint32>("DWord");
  qRegisterMetaType<quint64>("QWord");
  qRegisterMetaType<qint8>("SByte");
  qRegisterMetaType<qint16>("SWord");
  qRegisterMetaType<qint32>("SDWord");
}
