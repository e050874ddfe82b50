#pragma once

// The blocks behind the scripts' session information objects. Each is a snapshot of fixed
// size taken when the object is made; answers larger than a block are cut to it (counts
// clamped, texts cut at a UTF-8 character boundary), never written past its end.

#include "video/format_parameters.h"

#include <QtGlobal>

namespace LuaInformation
{

inline constexpr char const* kOptionCardsType = "RarIzid.SessionOptionCardsInfo";
inline constexpr char const* kDeviceVersionsType = "RarIzid.DeviceVersionsInfo";
inline constexpr char const* kInputsConfType = "RarIzid.InputsConfSignalsInfo";
inline constexpr char const* kSignalFormatType = "RarIzid.SignalFormatParametersInfo";

// A text field holds 49 bytes of UTF-8 and its NUL.
inline constexpr int kTextSize = 50;
inline constexpr int kMaxOptionCards = 100;
inline constexpr int kMaxInputs = 30;
inline constexpr int kMaxPlugs = 10;

struct T_SESSION_OPTION_CARDS_INFO {
  char slotIds[kMaxOptionCards][kTextSize];
  char optionCardIds[kMaxOptionCards][kTextSize];
  qint32 count;
};

struct T_DEVICE_VERSIONS_INFO {
  quint16 dev;
  char deviceName[kTextSize];
  char updaterVersion[kTextSize];
};

struct T_INPUTS_CONF_SIGNALS_INFO {
  qint32 inputKeys[kMaxInputs];
  qint8 plugKeys[kMaxInputs][kMaxPlugs];
  char signalNames[kMaxInputs][kMaxPlugs][kTextSize];
  qint32 inputsCount;
  qint32 plugsCounts[kMaxInputs];
};

using T_SIGNAL_FORMAT_PARAMETERS_INFO = _FORMAT_PARAMETERS;

} // namespace LuaInformation
