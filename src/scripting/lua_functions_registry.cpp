// The script-facing interface: the "simulator_" globals in their order of registration and
// the script information types. The file and image functions are not available yet: their
// entries answer with a trace and the failure results a script already has to expect from
// them.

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
  PENDING_GET_WIDTH_HEIGHT,
  PENDING_CREATE_IMAGE,
  PENDING_IMPORT_QEL_FRAME,
  PENDING_COPY_QEL_IMAGE,
  PENDING_GET_FILE_SIZE,
  PENDING_IS_IMAGE_FORMAT_VALID,
  PENDING_IS_IMAGE_CORRUPTED,
  PENDING_GET_SHA256,
  PENDING_GET_FREE_SPACE,
  PENDING_COPY_FILE,
};

struct T_PENDING {
  char const* name;
  Failure result;
};

constexpr T_PENDING kPending[] = {
    {"simulator_GetWidthHeightFromImage", Failure::TwoZeros},
    {"simulator_CreateImageWithWidthHeightAndSaveAtPath", Failure::False},
    {"simulator_ImportQELFrame", Failure::False},
    {"simulator_CopyQELImage", Failure::None},
    {"simulator_GetFileSize", Failure::MinusOne},
    {"simulator_IsImageFormatValid", Failure::False},
    {"simulator_IsImageCorrupted", Failure::True},
    {"simulator_GetSHA256FromFile", Failure::EmptyText},
    {"simulator_GetFreePartitionSpace", Failure::MinusOne},
    {"simulator_CopyFile", Failure::False},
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
      {"simulator_GetWidthHeightFromImage", Pending<PENDING_GET_WIDTH_HEIGHT>},
      {"simulator_CreateImageWithWidthHeightAndSaveAtPath", Pending<PENDING_CREATE_IMAGE>},
      {"simulator_ImportQELFrame", Pending<PENDING_IMPORT_QEL_FRAME>},
      {"simulator_CopyQELImage", Pending<PENDING_COPY_QEL_IMAGE>},
      {"simulator_GetFileSize", Pending<PENDING_GET_FILE_SIZE>},
      {"simulator_IsImageFormatValid", Pending<PENDING_IS_IMAGE_FORMAT_VALID>},
      {"simulator_IsImageCorrupted", Pending<PENDING_IS_IMAGE_CORRUPTED>},
      {"simulator_GetSHA256FromFile", Pending<PENDING_GET_SHA256>},
      {"simulator_GetFreePartitionSpace", Pending<PENDING_GET_FREE_SPACE>},
      {"simulator_CopyFile", Pending<PENDING_COPY_FILE>},
      {"simulator_GetFilesInDirectory", GetFilesInDirectory},
      {"simulator_ExportRequests", ExportRequests},
      {"simulator_ImportRequests", ImportRequests},
      {"simulator_InitFinished", InitFinished},
      {"simulator_SetInputsAvailable", SetInputsAvailable},
      {"simulator_KyTraceLuaLevel", KyTraceLuaLevel},
  };
  return globals;
}

std::vector<CLASS_LUA_FUNCTIONS::T_METATABLE> const& CLASS_LUA_FUNCTIONS::Metatables()
{
  static std::vector<T_METATABLE> const metatables{
      {"RarIzid.SessionOptionCardsInfo",
       "SessionOptionCardsInfo",
       {{"New", NewSessionOptionCardsInfo},
        {"Get", GetSessionOptionCardsInfo},
        {"OptionCardsCount", GetSessionOptionCardsCount},
        {nullptr, nullptr}}},
      {"RarIzid.DeviceVersionsInfo",
       "DeviceVersionsInfo",
       {{"New", NewDeviceVersionsInfo}, {"Get", GetDeviceVersionsInfo}, {nullptr, nullptr}}},
      {"RarIzid.InputsConfSignalsInfo",
       "InputsConfSignalsInfo",
       {{"New", NewInputsSignalsInfo},
        {"Get", GetInputPlugSignalInfo},
        {"InputsCount", GetInputsCount},
        {"PlugsCount", GetPlugsCount},
        {nullptr, nullptr}}},
      {"RarIzid.SignalFormatParametersInfo",
       "SignalFormatParametersInfo",
       {{"New", NewSignalsInfo},
        {"PixelClockFreq", GetSignalPixelClockFreq},
        {"VerticalFreq", GetSignalVerticalFreq},
        {"HorizontalFreq", GetSignalHorizontalFreq},
        {"TotalPixelsPerLine", GetSignalTotalPixelsPerLine},
        {"TotalLines", GetSignalTotalLines},
        {"Name", GetSignalName},
        {"VSync", GetSignalVSync},
        {"VBackPorchOdd", GetSignalVBackPorchOdd},
        {"VActiveLinesOdd", GetSignalVActiveLinesOdd},
        {"VFrontPorchOdd", GetSignalVFrontPorchOdd},
        {"VBackPorchEven", GetSignalVBackPorchEven},
        {"VActiveLinesEven", GetSignalVActiveLinesEven},
        {"VFrontPorchEven", GetSignalVFrontPorchEven},
        {"HSync", GetSignalHSync},
        {"HBackPorch", GetSignalHBackPorch},
        {"HActivePixPerLine", GetSignalHActivePixPerLine},
        {"HFrontPorch", GetSignalHFrontPorch},
        {"BroadPulseStart", GetSignalBroadPulseStart},
        {"BroadPulseSize", GetSignalBroadPulseSize},
        {"FieldOddStart", GetSignalFieldOddStart},
        {"FieldEvenStart", GetSignalFieldEvenStart},
        {"FormatEnum", GetSignalFormatEnum},
        {"FormatStandard", GetSignalFormatStandard},
        {"FormatType", GetSignalFormatType},
        {"AspectRatio", GetSignalAspectRatio},
        {"ScanType", GetSignalScanType},
        {"SyncTriLevel", GetSignalSyncTriLevel},
        {"VSyncPol", GetSignalVSyncPol},
        {"HSyncPol", GetSignalHSyncPol},
        {"PixelRepeatCoeff", GetSignalPixelRepeatCoeff},
        {"ColorDepth", GetSignalColorDepth},
        {"ColorSpace", GetSignalColorSpace},
        {nullptr, nullptr}}},
  };
  return metatables;
}
