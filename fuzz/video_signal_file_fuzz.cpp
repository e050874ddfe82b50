// Arbitrary contents for a video signal file and for a session's
// "SessionInputsDescriptor.json": the signal file is parsed (its 32 keys), the descriptor
// picks a signal for one plug, and a parsed timing is then recognised as CVT. Input: a byte
// (the plug asked for), then the signal file and the descriptor separated by a line of "%%".

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "sessions/session_inputs_manager.h"
#include "video/cvt.h"

#include <QDir>

#include <cstring>

namespace
{
bool NameEnds(T_FORMAT_PARAMETERS const& parameters)
{
  return std::memchr(parameters.name, 0, sizeof parameters.name) != nullptr;
}
} // namespace

int FuzzVideoSignalFile(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  DWord const plug = size > 0 ? data[0] % 4 : 0;
  QList<QByteArray> const parts = size > 0 ? FuzzSplitParts(data + 1, size - 1) : QList<QByteArray>();
  QString const partition = FuzzScratchFolder() + "/partition";
  QString const signalFolder = partition + "/resources/Video_Signals/Fuzzed";
  QString const session = partition + "/resources/Sessions/Fuzzed";
  QDir().mkpath(signalFolder);
  QDir().mkpath(session);
  FUZZ_CHECK(FuzzWriteFile(signalFolder + "/signal.json", parts.value(0)));
  FUZZ_CHECK(FuzzWriteFile(session + "/SessionInputsDescriptor.json", parts.value(1)));

  CLASS_SIMULATOR_SESSION_INPUTS_MANAGER manager;
  manager.SetPartitionPath(partition);
  T_FORMAT_PARAMETERS parameters = CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::NoSignalParameters();
  bool valid = false;
  manager.GetSignalFormatParameters(signalFolder + "/signal.json", parameters, valid);
  FUZZ_CHECK(NameEnds(parameters));
  if (valid) {
    // A measured timing as the file gives it: the recognition must neither divide by zero
    // nor overflow, whatever the totals and rates.
    T_FORMAT_PARAMETERS measured = parameters;
    CVTSearchForFormat(&measured);
    CVTFormatIsCompatible(&measured);
    CVTFormatIsReduced(&measured);
  }

  T_FORMAT_PARAMETERS described = CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::NoSignalParameters();
  bool describedValid = false;
  manager.GetSessionInputsDescriptorData(QStringLiteral("Fuzzed"), 0, plug, described, describedValid);
  FUZZ_CHECK(NameEnds(described));
  return 0;
}

VDD_FUZZ_TARGET(FuzzVideoSignalFile)
