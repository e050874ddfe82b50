// The script-facing interface: the "simulator_" globals in their order of registration and
// the script information types. The input function and the information types are not
// available yet: their entries answer with a trace and the failure results
// a script already has to expect from them.

#include "scripting/lua_functions.h"
#include "scripting/lua_native_support.h"

#include "lauxlib.h"
#include "lua.h"

using namespace LuaNative;

namespace
{

enum class Failure { None, False, True, MinusOne, EmptyText, TwoZeros };

// One entry per function that is not available yet, in the order of kPending.
enum T_PENDING_ID {
  PENDING_SET_INPUTS_AVAILABLE,
  PENDING_OPTION_CARDS_INFO,
  PENDING_DEVICE_VERSIONS_INFO,
  PENDING_INPUTS_CONF_INFO,
  PENDING_SIGNAL_FORMAT_INFO,
};

struct T_PENDING {
  char const* name;
  Failure result;
};

constexpr T_PENDING kPending[] = {
    {"simulator_SetInputsAvailable", Failure::None}, {"SessionOptionCardsInfo", Failure::None},
    {"DeviceVersionsInfo", Failure::None},           {"InputsConfSignalsInfo", Failure::None},
    {"SignalFormatParametersInfo", Failure::None},
};

template <int I> int Pending(lua_State* L)
{
  TraceError(L, QStringLiteral("%1 is not available in this version.").arg(QLatin1String(kPending[I].name)));
  ClearAndCollect(L);
  switch (kPending[I].result) {
  case Failure::None:
    return 0;
  case Failure::False:
  case Failure::True:
    lua_pushboolean(L, kPending[I].result == Failure::True);
    return 1;
  case Failure::MinusOne:
    lua_pushinteger(L, -1);
    return 1;
  case Failure::EmptyText:
    lua_pushliteral(L, "");
    return 1;
  case Failure::TwoZeros:
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    return 2;
  }
  return 0;
}

} // namespace

std::vector<luaL_Reg> const& CLASS_LUA_FUNCTIONS::GlobalFunctions()
{
  static std::vector<luaL_Reg> const globals{
      {"simulator_GetVarValue", GetVarValue},
      {"simulator_SetVarValue", SetVarValue},
      {"simulator_SetVarValueWithSrcEvt", SetVarValueWithSrcEvt},
      {"simulator_SetVarMatrixValue", SetVarMatrixValue},
      {"simulator_LaunchTimer", LaunchTimer},
      {"simulator_TimerIsElapsed", TimerIsElapsed},
      {"simulator_SetFlag", SetFlag},
      {"simulator_CheckIndexRange", CheckIndexRange},
      {"simulator_Shutdown", Shutdown},
      {"simulator_SendRawData", SendRawData},
      {"simulator_GetWidthHeightFromImage", GetWidthHeightFromImage},
      {"simulator_CreateImageWithWidthHeightAndSaveAtPath", CreateImageWithWidthHeightAndSaveAtPath},
      {"simulator_ImportQELFrame", ImportQELFrame},
      {"simulator_CopyQELImage", CopyQELImage},
      {"simulator_GetFileSize", GetFileSize},
      {"simulator_IsImageFormatValid", IsImageFormatValid},
      {"simulator_IsImageCorrupted", IsImageCorrupted},
      {"simulator_GetSHA256FromFile", GetSHA256FromFile},
      {"simulator_GetFreePartitionSpace", GetFreePartitionSpace},
      {"simulator_CopyFile", CopyFile},
      {"simulator_GetFilesInDirectory", GetFilesInDirectory},
      {"simulator_ExportRequests", ExportRequests},
      {"simulator_ImportRequests", ImportRequests},
      {"simulator_InitFinished", InitFinished},
      {"simulator_SetInputsAvailable", Pending<PENDING_SET_INPUTS_AVAILABLE>},
      {"simulator_KyTraceLuaLevel", KyTraceLuaLevel},
  };
  return globals;
}

std::vector<CLASS_LUA_FUNCTIONS::T_METATABLE> const& CLASS_LUA_FUNCTIONS::Metatables()
{
  // Every function of a type shares the type's pending entry until the type is available.
  auto table = [](std::initializer_list<char const*> names, lua_CFunction pending) {
    std::vector<luaL_Reg> functions;
    for (char const* name : names)
      functions.push_back({name, pending});
    functions.push_back({nullptr, nullptr});
    return functions;
  };
  static std::vector<T_METATABLE> const metatables{
      {"RarIzid.SessionOptionCardsInfo", "SessionOptionCardsInfo",
       table({"New", "Get", "OptionCardsCount"}, Pending<PENDING_OPTION_CARDS_INFO>)},
      {"RarIzid.DeviceVersionsInfo", "DeviceVersionsInfo",
       table({"New", "Get"}, Pending<PENDING_DEVICE_VERSIONS_INFO>)},
      {"RarIzid.InputsConfSignalsInfo", "InputsConfSignalsInfo",
       table({"New", "Get", "InputsCount", "PlugsCount"}, Pending<PENDING_INPUTS_CONF_INFO>)},
      {"RarIzid.SignalFormatParametersInfo", "SignalFormatParametersInfo",
       table({"New",
              "PixelClockFreq",
              "VerticalFreq",
              "HorizontalFreq",
              "TotalPixelsPerLine",
              "TotalLines",
              "Name",
              "VSync",
              "VBackPorchOdd",
              "VActiveLinesOdd",
              "VFrontPorchOdd",
              "VBackPorchEven",
              "VActiveLinesEven",
              "VFrontPorchEven",
              "HSync",
              "HBackPorch",
              "HActivePixPerLine",
              "HFrontPorch",
              "BroadPulseStart",
              "BroadPulseSize",
              "FieldOddStart",
              "FieldEvenStart",
              "FormatEnum",
              "FormatStandard",
              "FormatType",
              "AspectRatio",
              "ScanType",
              "SyncTriLevel",
              "VSyncPol",
              "HSyncPol",
              "PixelRepeatCoeff",
              "ColorDepth",
              "ColorSpace"},
             Pending<PENDING_SIGNAL_FORMAT_INFO>)},
  };
  return metatables;
}
