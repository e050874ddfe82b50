/*
 * Serves the cross-domain policy document: each received chunk, whatever it holds, makes the
 * server send the document after the inherited KYP decoding has seen that chunk.
 */
#include "protocols/policy_request_server.h"

CLASS_SIMULATOR_POLICY_REQUEST_SERVER::CLASS_SIMULATOR_POLICY_REQUEST_SERVER(int portNumber,
                                                                             _PROT2CHAR_TERM_MODE terminatorMode,
                                                                             bool kpl, QObject* parent)
    : CLASS_SIMULATOR_KYP_TCP_SERVER(portNumber, terminatorMode, kpl, parent)
{
  // Connected after the base class's decoder, so an "E10" for a line goes out first.
  connect(Port(), &CLASS_UNIVERSALPORT::SIGNAL_NewDataAvailable, this,
          &CLASS_SIMULATOR_POLICY_REQUEST_SERVER::NewDataReceivedCLASS_SIMULATOR_POLICY_REQUEST_SERVERTraitment);
}

QByteArray const& CLASS_SIMULATOR_POLICY_REQUEST_SERVER::PolicyDocument()
{
  // Built once on first use as a function-local static and shared by every instance.
  static QByteArray const document(
      "<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy SYSTEM \"/xml/dtds/cross-domain-policy.dtd\">"
      "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"*\" /></cross-domain-policy>");
  return document;
}

// The chunk's content is ignored, so a client whose request arrives in three chunks gets three
// copies.
bool CLASS_SIMULATOR_POLICY_REQUEST_SERVER::NewDataReceivedCLASS_SIMULATOR_POLICY_REQUEST_SERVERTraitment(
    QByteArray const&)
{
  SLOT_ValueRequest(PolicyDocument());
  return true;
}
