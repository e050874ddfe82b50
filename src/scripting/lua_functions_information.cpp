// The session information objects of the scripts and the inputs declaration. Each "New"
// asks the rest of the program once, through the library object constructed last, and
// copies the answer into a block of fixed size; the other functions only read the block.
// Wrong objects and positions out of range raise the interpreter's argument errors.

#include "scripting/lua_functions.h"
#include "scripting/lua_information_types.h"
#include "scripting/lua_native_support.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstring>
#include <type_traits>

using namespace LuaInformation;
using namespace LuaNative;

namespace
{

// Copies the UTF-8 form of the text into a field, cut so that no character is split and
// the NUL always fits.
template <std::size_t N> void CopyText(char (&field)[N], QString const& text)
{
  // Cut example with N = 4: "abé" is 61 62 C3 A9. The length of 4 drops to 3, but byte 3 (A9) is a
  // continuation byte, so the length falls to 2 and "ab" is stored rather than half of "é".
  QByteArray const bytes = text.toUtf8();
  std::size_t length = static_cast<std::size_t>(bytes.size());
  if (length > N - 1) {
    length = N - 1;
    while (length > 0 && (static_cast<unsigned char>(bytes.at(static_cast<int>(length))) & 0xC0) == 0x80)
      --length;
  }
  // The whole field is zeroed first, and length never exceeds N - 1, so the stored text always
  // ends with a NUL and no stale bytes remain.
  std::memset(field, 0, N);
  std::memcpy(field, bytes.constData(), length);
}

template <std::size_t N> void PushField(lua_State* L, char const (&field)[N])
{
  // strnlen is bounded by N, so even a field without a NUL pushes at most N bytes.
  lua_pushlstring(L, field, strnlen(field, N));
}

// A new userdata block, zeroed, with the type's metatable.
template <class Block> Block* NewBlock(lua_State* L, char const* type)
{
  // The block is raw interpreter memory filled by memset and by plain assignment, which holds only
  // for trivially copyable types.
  static_assert(std::is_trivially_copyable<Block>::value, "information blocks hold plain data only");
  auto* block = static_cast<Block*>(lua_newuserdata(L, sizeof(Block)));
  std::memset(block, 0, sizeof(Block));
  // The userdata stays on top of the stack; each "New" function returns it as its first result.
  luaL_setmetatable(L, type);
  return block;
}

template <class Block> Block const* Check(lua_State* L, char const* type)
{
  // Raises an argument error on argument 1 unless it is a userdata carrying the metatable
  // registered under `type`.
  return static_cast<Block const*>(luaL_checkudata(L, 1, type));
}

// A position of a block, raised as "index out of range" on its argument.
lua_Integer CheckPosition(lua_State* L, int argument, lua_Integer first, lua_Integer count)
{
  // Example with first = 1 and count = 3: positions 1 to 3 pass and give 0 to 2, while 0 or 4
  // raise "index out of range". A count of 0 rejects every position, and a non-integer raises
  // before the range test.
  lua_Integer const position = luaL_checkinteger(L, argument);
  luaL_argcheck(L, position >= first && position < first + count, argument, "index out of range");
  return position - first;
}

_FORMAT_PARAMETERS const& CheckSignal(lua_State* L)
{
  // Every signal getter goes through this, so a wrong object raises before any field is read.
  return *Check<T_SIGNAL_FORMAT_PARAMETERS_INFO>(L, kSignalFormatType);
}

} // namespace

int CLASS_LUA_FUNCTIONS::SetInputsAvailable(lua_State* L)
{
  // A wrong shape is traced and nothing is emitted; the script gets no results.
  if (lua_gettop(L) != 1 || !lua_istable(L, 1)) {
    TraceError(L, QStringLiteral("simulator_SetInputsAvailable expects one table of inputs"));
    ClearAndCollect(L);
    return 0;
  }
  QHash<DWord, QList<DWord>> inputs;
  lua_pushnil(L);
  // During the walk, the table is at 1, the key at 2 and the plug table at 3. A key that is not an
  // integer raises in luaL_checkinteger, which ends the call before anything is emitted.
  while (lua_next(L, 1) != 0) {
    // Key at 2, plug table at 3.
    auto const input = static_cast<DWord>(luaL_checkinteger(L, 2));
    QList<DWord> plugs;
    if (lua_istable(L, 3)) {
      lua_pushnil(L);
      while (lua_next(L, 3) != 0) {
        // A plug value that is not convertible to an integer gives 0, so it is declared as plug 0
        // instead of raising.
        plugs.append(static_cast<DWord>(lua_tointegerx(L, -1, nullptr)));
        // Only the value is popped; the key must stay for the next lua_next.
        lua_pop(L, 1);
      }
    } else {
      TraceError(L, QStringLiteral("simulator_SetInputsAvailable: the plugs of input %1 are not a table").arg(input));
    }
    // An input whose plugs are not a table is still declared, with an empty plug list.
    inputs.insert(input, plugs);
    // Pops the plug table, leaving the key at 2 for the next step.
    lua_pop(L, 1);
  }
  // With no library object alive, the declaration is dropped without a trace.
  if (CLASS_LUA_FUNCTIONS* const library = LastConstructed())
    emit library->SIGNAL_GetInputsAvailable(inputs);
  ClearAndCollect(L);
  return 0;
}

// --- Option cards ----------------------------------------------------------------------

int CLASS_LUA_FUNCTIONS::NewSessionOptionCardsInfo(lua_State* L)
{
  QStringList slotIds;
  QStringList optionIds;
  // With no library object alive, both lists stay empty and the block holds a count of 0.
  if (CLASS_LUA_FUNCTIONS* const library = LastConstructed()) {
    emit library->SIGNAL_GetSlotsIdList(slotIds);
    emit library->SIGNAL_GetOptionsIdList(optionIds);
  }
  auto* block = NewBlock<T_SESSION_OPTION_CARDS_INFO>(L, kOptionCardsType);
  // Slot ids decide the count, capped at kMaxOptionCards. Option ids pair up by position; a
  // missing one gives an empty text, and extra ones are ignored.
  block->count = qMin(slotIds.size(), kMaxOptionCards);
  for (int i = 0; i < block->count; ++i) {
    CopyText(block->slotIds[i], slotIds.at(i));
    CopyText(block->optionCardIds[i], optionIds.value(i));
  }
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetSessionOptionCardsInfo(lua_State* L)
{
  auto const* block = Check<T_SESSION_OPTION_CARDS_INFO>(L, kOptionCardsType);
  // Positions here start at 0, unlike inputs and plugs, which start at 1: a count of 2 accepts 0
  // and 1.
  lua_Integer const i = CheckPosition(L, 2, 0, block->count);
  PushField(L, block->slotIds[i]);
  PushField(L, block->optionCardIds[i]);
  return 2;
}

int CLASS_LUA_FUNCTIONS::GetSessionOptionCardsCount(lua_State* L)
{
  lua_pushinteger(L, Check<T_SESSION_OPTION_CARDS_INFO>(L, kOptionCardsType)->count);
  return 1;
}

// --- Device versions -------------------------------------------------------------------

int CLASS_LUA_FUNCTIONS::NewDeviceVersionsInfo(lua_State* L)
{
  DWord dev = 0;
  QString deviceName;
  QString updaterVersion;
  if (CLASS_LUA_FUNCTIONS* const library = LastConstructed())
    emit library->SIGNAL_GetVersionsInfo(dev, deviceName, updaterVersion);
  auto* block = NewBlock<T_DEVICE_VERSIONS_INFO>(L, kDeviceVersionsType);
  // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
  block->dev = static_cast<quint16>(dev);
  CopyText(block->deviceName, deviceName);
  CopyText(block->updaterVersion, updaterVersion);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetDeviceVersionsInfo(lua_State* L)
{
  auto const* block = Check<T_DEVICE_VERSIONS_INFO>(L, kDeviceVersionsType);
  PushField(L, block->deviceName);
  // The results come in the order name, number, updater version, not the order of the block's
  // fields.
  lua_pushinteger(L, block->dev);
  PushField(L, block->updaterVersion);
  return 3;
}

// --- Inputs configuration --------------------------------------------------------------

int CLASS_LUA_FUNCTIONS::NewInputsSignalsInfo(lua_State* L)
{
  QHash<DWord, QHash<DWord, QString>> inputs;
  if (CLASS_LUA_FUNCTIONS* const library = LastConstructed())
    emit library->SIGNAL_GetInputsConf(inputs);
  auto* block = NewBlock<T_INPUTS_CONF_SIGNALS_INFO>(L, kInputsConfType);
  int k = 0;
  // QHash order is unspecified, so an input's position does not follow its key. Inputs beyond
  // kMaxInputs and plugs beyond kMaxPlugs are dropped without a trace.
  for (auto input = inputs.cbegin(); input != inputs.cend() && k < kMaxInputs; ++input, ++k) {
    block->inputKeys[k] = static_cast<qint32>(input.key());
    int j = 0;
    for (auto plug = input.value().cbegin(); plug != input.value().cend() && j < kMaxPlugs; ++plug, ++j) {
      // Plug keys narrow to qint8: a key of 200 reads back as -56.
      block->plugKeys[k][j] = static_cast<qint8>(plug.key());
      CopyText(block->signalNames[k][j], plug.value());
    }
    // After the loop, j is the number of plugs actually stored for this input.
    block->plugsCounts[k] = j;
  }
  block->inputsCount = k;
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetInputsCount(lua_State* L)
{
  lua_pushinteger(L, Check<T_INPUTS_CONF_SIGNALS_INFO>(L, kInputsConfType)->inputsCount);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetPlugsCount(lua_State* L)
{
  auto const* block = Check<T_INPUTS_CONF_SIGNALS_INFO>(L, kInputsConfType);
  // Input positions start at 1: position 1 reads row 0.
  lua_Integer const input = CheckPosition(L, 2, 1, block->inputsCount);
  lua_pushinteger(L, block->plugsCounts[input]);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetInputPlugSignalInfo(lua_State* L)
{
  auto const* block = Check<T_INPUTS_CONF_SIGNALS_INFO>(L, kInputsConfType);
  lua_Integer const input = CheckPosition(L, 2, 1, block->inputsCount);
  // The plug range comes from the row already checked, so plugsCounts is never read out of range.
  lua_Integer const plug = CheckPosition(L, 3, 1, block->plugsCounts[input]);
  lua_pushinteger(L, block->inputKeys[input]);
  lua_pushinteger(L, block->plugKeys[input][plug]);
  PushField(L, block->signalNames[input][plug]);
  return 3;
}

// --- Signal format ---------------------------------------------------------------------

int CLASS_LUA_FUNCTIONS::NewSignalsInfo(lua_State* L)
{
  // Both numbers are checked before anything is asked or created.
  auto const input = static_cast<DWord>(luaL_checkinteger(L, 1));
  auto const plug = static_cast<DWord>(luaL_checkinteger(L, 2));
  T_FORMAT_PARAMETERS parameters;
  // Zeroed so that, when no receiver fills it, the block holds zeros and valid stays false; the
  // block is created even then.
  std::memset(&parameters, 0, sizeof parameters);
  bool valid = false;
  if (CLASS_LUA_FUNCTIONS* const library = LastConstructed())
    emit library->SIGNAL_GetSignalFormatParameters(input, plug, parameters, valid);
  // A receiver may have left the name without its NUL: the last byte is always one.
  parameters.name[sizeof parameters.name - 1] = '\0';
  *NewBlock<T_SIGNAL_FORMAT_PARAMETERS_INFO>(L, kSignalFormatType) = parameters;
  // Two results: the information object first, then whether the signal was reported as valid.
  lua_pushboolean(L, valid);
  return 2;
}

// Each getter checks argument 1, then narrows the field to the stated type before widening it to
// lua_Integer. A field holding 40000 through qint16 comes out as -25536; the flags come out as 0
// or 1.
#define VDD_SIGNAL_GETTER(HANDLER, VALUE)                                                                              \
  int CLASS_LUA_FUNCTIONS::HANDLER(lua_State* L)                                                                       \
  {                                                                                                                    \
    _FORMAT_PARAMETERS const& p = CheckSignal(L);                                                                      \
    lua_pushinteger(L, static_cast<lua_Integer>(VALUE));                                                               \
    return 1;                                                                                                          \
  }

VDD_SIGNAL_GETTER(GetSignalPixelClockFreq, static_cast<qint32>(p.pixelClockFreq))
VDD_SIGNAL_GETTER(GetSignalVerticalFreq, static_cast<qint32>(p.verticalFreq))
VDD_SIGNAL_GETTER(GetSignalHorizontalFreq, static_cast<qint32>(p.horizontalFreq))
VDD_SIGNAL_GETTER(GetSignalTotalPixelsPerLine, static_cast<qint16>(p.totalPixelsPerLine))
VDD_SIGNAL_GETTER(GetSignalTotalLines, static_cast<qint16>(p.totalLines))
VDD_SIGNAL_GETTER(GetSignalVSync, static_cast<qint8>(p.vSync))
VDD_SIGNAL_GETTER(GetSignalVBackPorchOdd, static_cast<qint16>(p.vBackPorchOdd))
VDD_SIGNAL_GETTER(GetSignalVActiveLinesOdd, static_cast<qint16>(p.vActiveLinesOdd))
VDD_SIGNAL_GETTER(GetSignalVFrontPorchOdd, static_cast<qint16>(p.vFrontPorchOdd))
VDD_SIGNAL_GETTER(GetSignalVBackPorchEven, static_cast<qint16>(p.vBackPorchEven))
VDD_SIGNAL_GETTER(GetSignalVActiveLinesEven, static_cast<qint16>(p.vActiveLinesEven))
VDD_SIGNAL_GETTER(GetSignalVFrontPorchEven, static_cast<qint16>(p.vFrontPorchEven))
VDD_SIGNAL_GETTER(GetSignalHSync, static_cast<qint16>(p.hSync))
VDD_SIGNAL_GETTER(GetSignalHBackPorch, static_cast<qint16>(p.hBackPorch))
VDD_SIGNAL_GETTER(GetSignalHActivePixPerLine, static_cast<qint16>(p.hActivePixPerLine))
VDD_SIGNAL_GETTER(GetSignalHFrontPorch, static_cast<qint16>(p.hFrontPorch))
VDD_SIGNAL_GETTER(GetSignalBroadPulseStart, static_cast<qint16>(p.broadPulseStart))
VDD_SIGNAL_GETTER(GetSignalBroadPulseSize, static_cast<qint16>(p.broadPulseSize))
VDD_SIGNAL_GETTER(GetSignalFieldOddStart, static_cast<qint16>(p.fieldOddStart))
VDD_SIGNAL_GETTER(GetSignalFieldEvenStart, static_cast<qint16>(p.fieldEvenStart))
VDD_SIGNAL_GETTER(GetSignalFormatEnum, static_cast<qint8>(p.formatEnum))
VDD_SIGNAL_GETTER(GetSignalFormatStandard, static_cast<quint32>(p.formatStandard))
VDD_SIGNAL_GETTER(GetSignalFormatType, static_cast<quint32>(p.formatType))
VDD_SIGNAL_GETTER(GetSignalAspectRatio, static_cast<quint32>(p.aspectRatio))
VDD_SIGNAL_GETTER(GetSignalScanType, static_cast<quint32>(p.scanType))
VDD_SIGNAL_GETTER(GetSignalSyncTriLevel, p.syncTriLevel ? 1 : 0)
VDD_SIGNAL_GETTER(GetSignalVSyncPol, p.vSyncPol ? 1 : 0)
VDD_SIGNAL_GETTER(GetSignalHSyncPol, p.hSyncPol ? 1 : 0)
VDD_SIGNAL_GETTER(GetSignalPixelRepeatCoeff, static_cast<int>(p.pixelRepeatCoeff))
VDD_SIGNAL_GETTER(GetSignalColorDepth, static_cast<quint32>(p.colorDepth))
VDD_SIGNAL_GETTER(GetSignalColorSpace, static_cast<quint32>(p.colorSpace))

#undef VDD_SIGNAL_GETTER

int CLASS_LUA_FUNCTIONS::GetSignalName(lua_State* L)
{
  // The name was given a final NUL in NewSignalsInfo, and PushField is bounded anyway.
  PushField(L, CheckSignal(L).name);
  return 1;
}
