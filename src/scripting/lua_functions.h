#pragma once

// The library of "simulator_" functions that every device script calls. The native
// functions are static: they read their Lua arguments, emit one request signal and hand
// the answer back to the script. They emit through the library object constructed last
// that is still alive, never through an object tied to the calling state, so every
// request of every script reaches the receivers wired to that object (the data
// controller wires each library object when its script instance is created).

#include "utils/short_types.h"
#include "vars/var_sources.h"
#include "video/format_parameters.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <vector>

struct lua_State;
class CLASS_QEL_RESIZE_IMAGE_TREATMENT;
struct luaL_Reg;

// Source event number n (0 to 13) of a script names entry n: a one-tag source list.
extern const QList<T_VAR_EVT_SRC> TAB_ENUM_VAR_EVT_SRC_TO_T_VAR_EVT_SRC;

class CLASS_LUA_FUNCTIONS : public QObject
{
  Q_OBJECT

public:
  CLASS_LUA_FUNCTIONS();
  ~CLASS_LUA_FUNCTIONS() override;

  // The object every native function emits through; null when no library object lives.
  static CLASS_LUA_FUNCTIONS* LastConstructed() { return m_pLuaFunctions; }

  // The "simulator_" globals in their order of registration.
  static std::vector<luaL_Reg> const& GlobalFunctions();
  // One script information type: its registry name, its global and its function table.
  struct T_METATABLE {
    char const* registryName;
    char const* globalName;
    std::vector<luaL_Reg> functions;
  };
  static std::vector<T_METATABLE> const& Metatables();

  // Variable access.
  static int GetVarValue(lua_State* L);
  static int SetVarValue(lua_State* L);
  static int SetVarValueWithSrcEvt(lua_State* L);
  static int SetVarMatrixValue(lua_State* L);
  static int CheckIndexRange(lua_State* L);
  // Timers and flags.
  static int LaunchTimer(lua_State* L);
  static int TimerIsElapsed(lua_State* L);
  static int SetFlag(lua_State* L);
  // Requests, output and traces.
  static int Shutdown(lua_State* L);
  static int SendRawData(lua_State* L);
  static int GetFilesInDirectory(lua_State* L);
  static int ExportRequests(lua_State* L);
  static int ImportRequests(lua_State* L);
  static int InitFinished(lua_State* L);
  static int KyTraceLuaLevel(lua_State* L);
  // Session information userdata and the inputs declaration.
  static int SetInputsAvailable(lua_State* L);
  static int NewSessionOptionCardsInfo(lua_State* L);
  static int GetSessionOptionCardsInfo(lua_State* L);
  static int GetSessionOptionCardsCount(lua_State* L);
  static int NewDeviceVersionsInfo(lua_State* L);
  static int GetDeviceVersionsInfo(lua_State* L);
  static int NewInputsSignalsInfo(lua_State* L);
  static int GetInputsCount(lua_State* L);
  static int GetPlugsCount(lua_State* L);
  static int GetInputPlugSignalInfo(lua_State* L);
  static int NewSignalsInfo(lua_State* L);
  static int GetSignalPixelClockFreq(lua_State* L);
  static int GetSignalVerticalFreq(lua_State* L);
  static int GetSignalHorizontalFreq(lua_State* L);
  static int GetSignalTotalPixelsPerLine(lua_State* L);
  static int GetSignalTotalLines(lua_State* L);
  static int GetSignalName(lua_State* L);
  static int GetSignalVSync(lua_State* L);
  static int GetSignalVBackPorchOdd(lua_State* L);
  static int GetSignalVActiveLinesOdd(lua_State* L);
  static int GetSignalVFrontPorchOdd(lua_State* L);
  static int GetSignalVBackPorchEven(lua_State* L);
  static int GetSignalVActiveLinesEven(lua_State* L);
  static int GetSignalVFrontPorchEven(lua_State* L);
  static int GetSignalHSync(lua_State* L);
  static int GetSignalHBackPorch(lua_State* L);
  static int GetSignalHActivePixPerLine(lua_State* L);
  static int GetSignalHFrontPorch(lua_State* L);
  static int GetSignalBroadPulseStart(lua_State* L);
  static int GetSignalBroadPulseSize(lua_State* L);
  static int GetSignalFieldOddStart(lua_State* L);
  static int GetSignalFieldEvenStart(lua_State* L);
  static int GetSignalFormatEnum(lua_State* L);
  static int GetSignalFormatStandard(lua_State* L);
  static int GetSignalFormatType(lua_State* L);
  static int GetSignalAspectRatio(lua_State* L);
  static int GetSignalScanType(lua_State* L);
  static int GetSignalSyncTriLevel(lua_State* L);
  static int GetSignalVSyncPol(lua_State* L);
  static int GetSignalHSyncPol(lua_State* L);
  static int GetSignalPixelRepeatCoeff(lua_State* L);
  static int GetSignalColorDepth(lua_State* L);
  static int GetSignalColorSpace(lua_State* L);
  // Files and images.
  static int ImportQELFrame(lua_State* L);
  static int CopyQELImage(lua_State* L);
  static int GetFileSize(lua_State* L);
  static int IsImageFormatValid(lua_State* L);
  static int CopyFile(lua_State* L);
  static int GetWidthHeightFromImage(lua_State* L);
  static int CreateImageWithWidthHeightAndSaveAtPath(lua_State* L);
  static int GetSHA256FromFile(lua_State* L);
  static int IsImageCorrupted(lua_State* L);
  static int GetFreePartitionSpace(lua_State* L);

signals:
  void signal_CheckIndexRange(QString variableName, int indexLinearized, bool& indexValid);
  void signal_GetVarValue(QString variableName, std::vector<unsigned int> variableIndex, QVariant& getValue);
  void signal_SetVarValue(QString variableName, std::vector<unsigned int> variableIndex, QVariant variableValue);
  void signal_SetVarValueWithSrcEvt(QString variableName, std::vector<unsigned int> variableIndex,
                                    QVariant variableValue, T_VAR_EVT_SRC srcEvt);
  void signal_SetVarMatrixValue(QString variableName, std::vector<unsigned int> variableIndex, QVariant variableValue);
  void signal_LaunchTimer(QString sequencerName, int timerDuration, QString& timerName);
  void signal_TimerIsElapsed(QString timerName, bool& elapsed);
  void signal_SetFlag(QString flagName);
  void signal_LuaRequest(QString variableName, QString sequencerName, QString variableIndex, QString variableValue);
  void signal_RawData(QString rawData, int portNumber);
  void signal_ImportUnpackRequests(QString i_FileName, qint32& io_ImportStatusCode,
                                   QString& io_ImportStatusErrorString);
  void signal_ImportApplyRequests(qint32 i_UserFileType, qint32 i_PlumoxFileType, qint32 i_VarMemoryFileType,
                                  bool& io_ImportApplyStatusCode);
  void signal_ImportCancelRequests();
  void signal_ExportRequests(quint32 i_FileType, bool& io_ExportGenerationSuccess, QString& io_ExportFileName);
  void SIGNAL_ImportQELFrame(QString i_ImageToImportPath, quint32 i_SlotIndex, QVariant i_SlotNumber);
  void SIGNAL_CopyQELImage(QString i_SourceFilePath, QString i_DestinationFilePath);
  void SIGNAL_GetSlotsIdList(QStringList& o_SlotsIdList);
  void SIGNAL_GetOptionsIdList(QStringList& o_OptionsIdList);
  void SIGNAL_GetVersionsInfo(DWord& dev, QString& deviceName, QString& updaterVersion);
  void SIGNAL_InitFinished();
  void SIGNAL_GetInputsConf(QHash<DWord, QHash<DWord, QString>>& o_InputsConfList);
  void SIGNAL_GetInputsAvailable(QHash<DWord, QList<DWord>> i_InputsAvailableList);
  void SIGNAL_GetSignalFormatParameters(DWord i_InputIndex, DWord i_PlugIndex, T_FORMAT_PARAMETERS& o_FormatParameters,
                                        bool& o_SignalValidity);

private:
  // Runs the still-image imports of the scripts, one after the other. The worker lives in
  // that thread from construction on and is deleted only after the thread has ended.
  QThread m_workerThread;
  CLASS_QEL_RESIZE_IMAGE_TREATMENT* m_imageWorker = nullptr;

  // Main thread only: the library objects alive, in order of construction. The last one is
  // m_pLuaFunctions; when it dies the pointer moves to the one constructed before it that
  // still lives, so no call ever reaches a destroyed object.
  static QList<CLASS_LUA_FUNCTIONS*> m_livingLibraries;
  static CLASS_LUA_FUNCTIONS* m_pLuaFunctions;
};
