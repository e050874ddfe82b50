// The script-facing interface: the "simulator_" globals in their order of registration and
// the script information types with their function tables.

#include "scripting/lua_functions.h"

#include "lauxlib.h"
#include "lua.h"

// Builds the vector once, on the first call, as a function-local static. Later calls return the
// same object, so the reference stays valid for the rest of the program. Each entry pairs the name
// a script calls with the static member that serves it. These members reach the live object only
// through m_pLuaFunctions, since a lua_CFunction has no object of its own.
std::vector<luaL_Reg> const& CLASS_LUA_FUNCTIONS::GlobalFunctions()
{
  // Unlike the method lists in Metatables, this list has no {nullptr, nullptr} end entry, so its
  // length is its size(). A new native function needs both its member and a line here. A name
  // listed twice simply appears twice in the vector.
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
      {"simulator_SetInputsAvailable", SetInputsAvailable},
      {"simulator_KyTraceLuaLevel", KyTraceLuaLevel},
  };
  return globals;
}

// Built once, the same way as GlobalFunctions. Each T_METATABLE gives, in order, a full type name,
// a second shorter name and the methods a script can call on objects of that type.
std::vector<CLASS_LUA_FUNCTIONS::T_METATABLE> const& CLASS_LUA_FUNCTIONS::Metatables()
{
  // Each first text equals the LuaInformation constant for its block (kOptionCardsType,
  // kDeviceVersionsType, kInputsConfType, kSignalFormatType), so the two must be changed together
  // to stay equal. Each method list ends with {nullptr, nullptr}, the end mark luaL_Reg arrays
  // take in the Lua auxiliary library. SignalFormatParametersInfo has no Get: each of its fields
  // is read by a method of its own.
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
