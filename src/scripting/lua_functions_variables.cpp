// Native functions that read and write device variables.

#include "scripting/lua_functions.h"
#include "scripting/lua_native_support.h"

#include "lua.h"

#include <QVariant>

using namespace LuaNative;

namespace
{

// The texts that differ between the three writing functions.
struct T_WRITE_TEXTS {
  char const* invalidName;
  char const* invalidValue;
  char const* indexNumberNoName;
  char const* indexNumberForName; // followed by the name and `phrase`
  char const* phrase;
  char const* invalidIndex;
  // The last trace of every refused write, whether refused for its head or for its index.
  char const* closing;
  // Whether a nil at the first index position writes "No index". Either way, the write goes on
  // with an empty index.
  bool traceExplicitNilIndex;
};

// Used by SetVarValue and SetVarValueWithSrcEvt.
const T_WRITE_TEXTS kSetVarValueTexts{
    "Invalid variable name during a modification.",
    "Invalid value during a modification.",
    "Invalid index number during a modification.",
    "Invalid index number for the variable ",
    " during a modification.",
    "Invalid index during a modification.",
    "Invalid variable name during a modification.",
    true,
};

const T_WRITE_TEXTS kSetVarMatrixValueTexts{
    "Invalid variable name during an internal modification.",
    "Invalid value during an internal modification.",
    "Invalid index number during an internal modification.",
    "Invalid index number for the variable ",
    " during an internal modification.",
    "Invalid index during an internal modification.",
    "Error has been encountered during an internal modification.",
    false,
};

// The name and value arguments of a write (positions 1 and 2), each traced when bad.
struct T_WRITE_HEAD {
  bool nameValid = false;
  bool valueValid = false;
  QString name;
  QString value;
};

// A string value is kept as is, and a number becomes text through NumberToText, so 7 gives "7" and
// 0.1 gives "0.1". Booleans, nil and tables are refused. The name must be a string; a number is
// refused there.
T_WRITE_HEAD ReadWriteHead(lua_State* L, T_WRITE_TEXTS const& texts)
{
  T_WRITE_HEAD head;
  head.nameValid = IsString(L, 1);
  if (head.nameValid)
    head.name = ToText(L, 1);
  else
    TraceError(L, texts.invalidName);
  if (IsString(L, 2)) {
    head.value = ToText(L, 2);
    head.valueValid = true;
  } else if (IsNumber(L, 2)) {
    head.value = NumberToText(L, 2);
    head.valueValid = true;
  } else {
    TraceError(L, texts.invalidValue);
  }
  return head;
}

// The traces that end a write refused for its name or value; false when the write may go on.
bool RefuseBadHead(lua_State* L, T_WRITE_HEAD const& head, T_WRITE_TEXTS const& texts)
{
  // A bad value with a good name gives the named trace; a bad name gives the nameless one,
  // whatever the value. For example, the name "speed" with a table as value traces "Invalid index
  // number for the variable speed during a modification." and then the closing text.
  if (head.valueValid && head.nameValid)
    return false;
  if (!head.valueValid && head.nameValid)
    TraceError(L, texts.indexNumberForName + head.name + texts.phrase);
  else
    TraceError(L, texts.indexNumberNoName);
  TraceError(L, texts.closing);
  return true;
}

// The index arguments from `first` on; an explicit nil there means "no index".
bool ReadWriteIndex(lua_State* L, int first, T_WRITE_TEXTS const& texts, std::vector<unsigned int>& index)
{
  // Only the argument at first is tested for nil; with nil there, the later arguments are not
  // read. An absent index goes to ReadIndexArguments, which reads nothing and leaves the index
  // empty without a trace.
  if (lua_gettop(L) >= first && lua_isnil(L, first)) {
    if (texts.traceExplicitNilIndex)
      TraceError(L, QStringLiteral("No index"));
    return true;
  }
  if (ReadIndexArguments(L, first, texts.invalidIndex, index))
    return true;
  TraceError(L, texts.closing);
  return false;
}

// simulator_SetVarValue and simulator_SetVarMatrixValue differ only in texts and signal.
template <class Emit> int WriteVariable(lua_State* L, T_WRITE_TEXTS const& texts, Emit emitWrite)
{
  // The head is read in full first, so a bad name and a bad value each write their own trace
  // before the refusal traces. The index is read only when the head passes. Nothing is returned to
  // the script.
  T_WRITE_HEAD const head = ReadWriteHead(L, texts);
  std::vector<unsigned int> index;
  if (!RefuseBadHead(L, head, texts) && ReadWriteIndex(L, 3, texts, index))
    emitWrite(head.name, index, head.value);
  ClearAndCollect(L);
  return 0;
}

} // namespace

// Each argument from 2 on is one index entry. A string goes through TextToUInt ("3" gives 3, "a"
// gives 0), and a number is truncated with its low 32 bits kept (-1 gives 4294967295). Any other
// value is traced, and reading goes on with the rest.
int CLASS_LUA_FUNCTIONS::GetVarValue(lua_State* L)
{
  bool valid = IsString(L, 1);
  QString name;
  std::vector<unsigned int> index;
  if (!valid) {
    TraceError(L, QStringLiteral("Invalid variable name during recovery value."));
    TraceError(L, QStringLiteral("Invalid index number during recovery value."));
  } else {
    name = ToText(L, 1);
    // One number per dimension: a text is never split at commas here.
    for (int argument = 2; argument <= lua_gettop(L); ++argument) {
      if (IsString(L, argument)) {
        index.push_back(TextToUInt(ToText(L, argument)));
      } else if (IsNumber(L, argument)) {
        index.push_back(static_cast<unsigned int>(static_cast<unsigned long long>(TruncateToInteger(L, argument))));
      } else {
        TraceError(L, "Invalid index number for the variable " + name + " during recovery value.");
        valid = false;
      }
    }
  }
  ClearAndCollect(L);
  if (!valid) {
    TraceError(L, QStringLiteral("Error has been encountered during recovery value."));
    // The script always receives one value; a failed read gives nil.
    lua_pushnil(L);
    return 1;
  }

  // When no slot replaces it, the script receives the text "-1", since toUInt refuses a negative
  // text.
  QVariant value(QStringLiteral("-1"));
  if (m_pLuaFunctions)
    emit m_pLuaFunctions->signal_GetVarValue(name, index, value);
  // A value that reads as an unsigned 32-bit number comes back as a Lua integer, so the text "42"
  // gives 42. The text "1.5" stays text.
  bool isUnsigned = false;
  unsigned int const number = value.toUInt(&isUnsigned);
  if (isUnsigned)
    lua_pushinteger(L, static_cast<lua_Integer>(number));
  else
    PushText(L, value.toString());
  return 1;
}

int CLASS_LUA_FUNCTIONS::SetVarValue(lua_State* L)
{
  return WriteVariable(L, kSetVarValueTexts,
                       [](QString const& name, std::vector<unsigned int> const& index, QString const& value) {
                         if (m_pLuaFunctions)
                           emit m_pLuaFunctions->signal_SetVarValue(name, index, value);
                       });
}

// Same checks as SetVarValue with the internal texts; a nil index is not traced here.
int CLASS_LUA_FUNCTIONS::SetVarMatrixValue(lua_State* L)
{
  return WriteVariable(L, kSetVarMatrixValueTexts,
                       [](QString const& name, std::vector<unsigned int> const& index, QString const& value) {
                         if (m_pLuaFunctions)
                           emit m_pLuaFunctions->signal_SetVarMatrixValue(name, index, value);
                       });
}

// Arguments are name, value, a source number at 3 and the index from 4 on. The source is judged
// first. A bad source refuses the write with three traces and skips RefuseBadHead, so a bad name
// is then traced only by ReadWriteHead.
int CLASS_LUA_FUNCTIONS::SetVarValueWithSrcEvt(lua_State* L)
{
  T_WRITE_TEXTS const& texts = kSetVarValueTexts;
  T_WRITE_HEAD const head = ReadWriteHead(L, texts);

  // A number outside the table names no source: it is refused like a value that is no number.
  bool sourceValid = IsNumber(L, 3);
  // Entry 1 is only a starting value and is never emitted, because an invalid source emits
  // nothing.
  T_VAR_EVT_SRC source = TAB_ENUM_VAR_EVT_SRC_TO_T_VAR_EVT_SRC.at(1);
  if (sourceValid) {
    lua_Integer const number = TruncateToInteger(L, 3);
    // The number is truncated first, so 2.9 selects entry 2; a value equal to size() is past the
    // end and refused.
    sourceValid = number >= 0 && number < TAB_ENUM_VAR_EVT_SRC_TO_T_VAR_EVT_SRC.size();
    if (sourceValid)
      source = TAB_ENUM_VAR_EVT_SRC_TO_T_VAR_EVT_SRC.at(static_cast<int>(number));
  }
  if (!sourceValid) {
    TraceError(L, QStringLiteral("Invalid variable source event during a modification."));
    TraceError(L, texts.indexNumberNoName);
    TraceError(L, texts.closing);
  } else {
    std::vector<unsigned int> index;
    if (!RefuseBadHead(L, head, texts) && ReadWriteIndex(L, 4, texts, index) && m_pLuaFunctions)
      emit m_pLuaFunctions->signal_SetVarValueWithSrcEvt(head.name, index, head.value, source);
  }
  ClearAndCollect(L);
  return 0;
}

// Needs a name and at least one index argument. The product of the index arguments is sent as one
// count, cast to int. The slot's answer is returned, or true when no object is connected. A
// refused call returns false.
int CLASS_LUA_FUNCTIONS::CheckIndexRange(lua_State* L)
{
  int const count = lua_gettop(L);
  bool const nameValid = IsString(L, 1);
  bool valid = nameValid;
  QString name;
  if (nameValid)
    name = ToText(L, 1);
  else
    TraceError(L, QStringLiteral("Invalid variable name during the verification of indexes."));

  unsigned int linearised = 1;
  // count == 1 is a name with no index. With no arguments at all, the loop does nothing, but the
  // name check has already failed.
  if (count == 1) {
    TraceError(L, nameValid ? "Invalid index number for the variable: " + name + " during the verification of indexes."
                            : QStringLiteral("Invalid index number during the verification of indexes."));
    valid = false;
  } else {
    // The product of the index arguments: texts multiply with 32-bit wrap, numbers replace
    // the product by the truncation of product times number.
    for (int argument = 2; argument <= count; ++argument) {
      if (IsString(L, argument)) {
        linearised *= TextToUInt(ToText(L, argument));
      } else if (IsNumber(L, argument)) {
        // The product is pushed as a Lua float, so TruncateToInt clamps it. "3" then 2.5 gives 3,
        // then 7.5, truncated to 7. A product above 2147483647 stays at 2147483647.
        lua_pushnumber(L, static_cast<lua_Number>(linearised) * lua_tonumber(L, argument));
        linearised = static_cast<unsigned int>(TruncateToInt(L, -1));
        lua_pop(L, 1);
      } else {
        TraceError(L, QStringLiteral("Invalid index during the verification of indexes."));
        valid = false;
      }
    }
  }
  ClearAndCollect(L);
  if (!valid) {
    TraceError(L, QStringLiteral("Error has been encountered during the verification of indexes."));
    lua_pushboolean(L, false);
    return 1;
  }
  bool indexValid = true;
  if (m_pLuaFunctions)
    emit m_pLuaFunctions->signal_CheckIndexRange(name, static_cast<int>(linearised), indexValid);
  lua_pushboolean(L, indexValid);
  return 1;
}
