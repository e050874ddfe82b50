// The device scripts' questions about the launched session's video inputs, answered by
// the session inputs manager inside the emission of the data controller's signals.

#include "gateway/simulator_gateway.h"

void CLASS_SIMULATOR_GATEWAY::SLOT_GetInputsAvailable(QHash<unsigned int, QList<unsigned int>> inputs)
{
  m_sessionInputs.CreateSessionInputsDescriptorFile(m_sessions.GetSessionName(), inputs);
}

void CLASS_SIMULATOR_GATEWAY::SLOT_GetSignalFormatParameters(unsigned int input, unsigned int plug,
                                                             T_FORMAT_PARAMETERS& parameters, bool& valid)
{
  m_sessionInputs.GetSessionInputsDescriptorData(m_sessions.GetSessionName(), input, plug, parameters, valid);
}
