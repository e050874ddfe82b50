#pragma once

#include "protocols/kyp_server.h"

// Answers every chunk a client sends with the cross-domain policy document, to every
// client. Its protocol map stays empty, so a complete line is also answered with "E10".
class CLASS_SIMULATOR_POLICY_REQUEST_SERVER : public CLASS_SIMULATOR_KYP_TCP_SERVER
{
  Q_OBJECT

public:
  CLASS_SIMULATOR_POLICY_REQUEST_SERVER(int portNumber, _PROT2CHAR_TERM_MODE terminatorMode, bool kpl,
                                        QObject* parent = nullptr);

  static QByteArray const& PolicyDocument();

private slots:
  bool NewDataReceivedCLASS_SIMULATOR_POLICY_REQUEST_SERVERTraitment(QByteArray const& newData);
};
