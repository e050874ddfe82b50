// The command path: one read or write of a named variable, its action, its script's
// request, the sequencers' notice and the answer towards the protocol servers.

#include "model/model_traces.h"
#include "model/model_variables_manager.h"
#include "model/var_hooks.h"
#include "model/vars_helpers.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_traits.h"

#include <mutex>

namespace
{
QString CodeText(_PROT2CHAR_ERRORCODE code)
{
  return CLASS_UTILS::Convert_PROT2CHAR_ERRORCODEToValue(code);
}

bool IsText(QVariant const& value)
{
  return value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray;
}

// A text given for a stored number is compared as that number; a text that does not
// convert is a different value.
bool SameValue(QVariant const& stored, QVariant const& given)
{
  if (IsText(given) && !IsText(stored) && stored.isValid()) {
    // A short decimal text converts to what it spells, as the conversion below would.
    unsigned int number = 0;
    int const storedType = stored.userType();
    if ((storedType == QMetaType::Int || storedType == QMetaType::UInt) && given.userType() == QMetaType::QString &&
        VarsConvert::ShortDecimal(given.toString(), &number))
      return storedType == QMetaType::Int ? stored.toInt() == static_cast<int>(number) : stored.toUInt() == number;
    QVariant converted = given;
    return converted.convert(stored.userType()) && converted == stored;
  }
  return stored == given;
}

// Texts are read as decimal numbers only (no hexadecimal, no fraction); ok tells whether
// the text was one.
unsigned int ToUnsigned(QVariant const& value, bool* ok)
{
  // The limits of the numeric kinds: what toUInt() gives them, without its conversion.
  if (value.userType() == QMetaType::Int || value.userType() == QMetaType::UInt) {
    *ok = true;
    return value.userType() == QMetaType::Int ? static_cast<unsigned int>(value.toInt()) : value.toUInt();
  }
  if (IsText(value)) {
    QString const text = value.toString();
    unsigned int number = 0;
    *ok = VarsConvert::ShortDecimal(text, &number);
    return *ok ? number : text.toUInt(ok, 10);
  }
  unsigned int const number = value.toUInt(ok);
  return *ok ? number : 0u;
}

// The source list is exactly the one-element list of that tag.
bool IsList(T_VAR_EVT_SRC const& src, VarSourceTag tag)
{
  return src.size() == 1 && VarSourceTagOf(src) == tag;
}

// Which command sources may write at all, by the variable's flags.
bool WriteAccepted(T_VAR_EVT_SRC const& src, unsigned int flags)
{
  if (src.size() != 1)
    return false;
  switch (VarSourceTagOf(src)) {
  case VarSourceTag::Internal:
    return (flags & VarsFlags::WriteByComIntern) != 0;
  case VarSourceTag::Extern:
    return (flags & VarsFlags::WriteByExtern) != 0;
  case VarSourceTag::Init:
    return true;
  default:
    return false;
  }
}

// Limits of 0x80 and above are taken by their high byte, as the protocol's characters are.
ushort CharacterLimit(QVariant const& limit)
{
  ushort const code = limit.toChar().unicode();
  return code >= 0x80 ? static_cast<ushort>(code >> 8) : code;
}

// Names the command in its traces: "Variable: <name> - Index: <texts joined by ','>".
QString TraceTarget(QString const& name, QStringList const& indexes)
{
  return "Variable: " + ModelTraceText(name) + " - Index: " + ModelClientText(indexes.join(QLatin1Char(',')));
}
} // namespace

// The index check of one command, made once: the linear index and the positions, or the
// reason the position is wrong (E11 or E12). A step that meets a wrong position asks
// again, so that each step leaves the traces it would leave reading the position itself.
struct CLASS_MODEL_VARIABLES_MANAGER::CommandIndexCheck {
  CommandIndexCheck(CLASS_MODEL_VARIABLES_MANAGER& owner, CLASS_VARS* commanded, QStringList const& texts,
                    std::vector<unsigned int>& read)
      : manager(owner), variable(commanded), indexes(texts), positions(read),
        reason(owner.CommandIndex(commanded, texts, linear, read))
  {
  }

  // The result of the check for the next step that reads or writes the position.
  _PROT2CHAR_ERRORCODE Next()
  {
    if (reason == PROT2CHAR_ERRORCODE_NONE || !taken) {
      taken = true;
      return reason;
    }
    unsigned int ignored = 0;
    return manager.CommandIndex(variable, indexes, ignored, scratch);
  }

  CLASS_MODEL_VARIABLES_MANAGER& manager;
  CLASS_VARS* const variable;
  QStringList const& indexes;
  std::vector<unsigned int>& positions;
  std::vector<unsigned int> scratch;
  unsigned int linear = 0;
  _PROT2CHAR_ERRORCODE const reason;
  bool taken = false;
};

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::DetectIndexErrorCode(CLASS_VARS* variable,
                                                                         QStringList const& indexes)
{
  unsigned int ignored = 0;
  return VerifyIndexValidityFromCommand(variable, indexes, ignored);
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::VerifyIndexValidityFromCommand(CLASS_VARS* variable,
                                                                                   QStringList const& indexes,
                                                                                   unsigned int& linearIndex)
{
  std::vector<unsigned int> positions;
  return CommandIndex(variable, indexes, linearIndex, positions);
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::CommandIndex(CLASS_VARS* variable, QStringList const& indexes,
                                                                 unsigned int& linearIndex,
                                                                 std::vector<unsigned int>& positions)
{
  positions.clear();
  for (QString const& text : indexes)
    positions.push_back(text.toUInt(nullptr, 10)); // 0 when the text is rejected
  CLASS_VARS_INDEX const* index = variable->GetIndex();
  if (index == nullptr) {
    if (!indexes.isEmpty())
      return PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT;
    linearIndex = 0;
    return PROT2CHAR_ERRORCODE_NONE;
  }
  if (indexes.size() != index->GetNumberOfDimensions())
    return PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT;
  // Worked out before the limits are compared: a position outside its dimension is
  // traced by the variable itself ("Index error for").
  bool ok = false;
  unsigned int const linear = variable->GetLinearIndex(positions.data(), &ok);
  for (unsigned int d = 0; d < positions.size(); ++d) {
    CLASS_VARS_DIM const* dim = index->GetDim(d);
    if (positions[d] < dim->GetMinValue() || positions[d] > dim->GetMaxValue())
      return PROT2CHAR_ERRORCODE_INDEX_OUT_OF_RANGE;
  }
  linearIndex = linear;
  return PROT2CHAR_ERRORCODE_NONE;
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::VerifyValueValidityFromCommand(CLASS_VARS* variable,
                                                                                   QVariant const& value)
{
  VarsKind const* const kind = variable->GetKind();
  if (kind == nullptr || !kind->isText) {
    bool ok = false;
    unsigned int const number = ToUnsigned(value, &ok);
    // A text that is no number must not silently become 0 ("VOLabc" zeroing a volume).
    if (!ok && IsText(value) && kind != nullptr && kind->isWholeNumber)
      return PROT2CHAR_ERRORCODE_INVALID_VALUE;
    bool ignored = false;
    unsigned int const min = ToUnsigned(variable->GetMinValue(), &ignored);
    unsigned int const max = ToUnsigned(variable->GetMaxValue(), &ignored);
    return number < min || number > max ? PROT2CHAR_ERRORCODE_INVALID_VALUE : PROT2CHAR_ERRORCODE_NONE;
  }
  ushort const min = CharacterLimit(variable->GetMinValue());
  ushort const max = CharacterLimit(variable->GetMaxValue());
  for (QChar const c : value.toString()) {
    if (c.unicode() < min || c.unicode() > max)
      return PROT2CHAR_ERRORCODE_INVALID_VALUE;
  }
  return PROT2CHAR_ERRORCODE_NONE;
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::ReadStep(T_VAR_EVT_SRC const& src, CommandIndexCheck& check,
                                                             QVariant& out)
{
  _PROT2CHAR_ERRORCODE const code = check.Next();
  if (code != PROT2CHAR_ERRORCODE_NONE)
    return code;
  // A read refused by the hooks still answers, with what the refused read gives.
  out = check.variable->LinearGet(src, check.linear, QString());
  return PROT2CHAR_ERRORCODE_NONE;
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::WriteStep(T_VAR_EVT_SRC const& src, CommandIndexCheck& check,
                                                              QVariant const& value)
{
  _PROT2CHAR_ERRORCODE code = check.Next();
  if (code == PROT2CHAR_ERRORCODE_NONE)
    code = VerifyValueValidityFromCommand(check.variable, value);
  if (code != PROT2CHAR_ERRORCODE_NONE)
    return code;
  // A source that may not write is answered with the current value, not with an error.
  if (WriteAccepted(src, check.variable->GetFlags()))
    check.variable->LinearSet(src, value, check.linear, QString());
  return PROT2CHAR_ERRORCODE_NONE;
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::CommandIsAReadCommand(T_VAR_EVT_SRC const& src,
                                                                          CLASS_VARS* variable,
                                                                          QStringList const& indexes, QVariant& out)
{
  std::vector<unsigned int> positions;
  CommandIndexCheck check(*this, variable, indexes, positions);
  return ReadStep(src, check, out);
}

_PROT2CHAR_ERRORCODE CLASS_MODEL_VARIABLES_MANAGER::CommandIsAWriteCommand(T_VAR_EVT_SRC const& src,
                                                                           CLASS_VARS* variable,
                                                                           QStringList const& indexes,
                                                                           QVariant const& value)
{
  std::vector<unsigned int> positions;
  CommandIndexCheck check(*this, variable, indexes, positions);
  return WriteStep(src, check, value);
}

QSharedPointer<CLASS_ACTION> CLASS_MODEL_VARIABLES_MANAGER::FindActionFromVariableName(QString const& name)
{
  CLASS_VARS const* variable = m_container.FindVariableByName(name);
  return variable == nullptr ? QSharedPointer<CLASS_ACTION>() : m_actions.value(variable);
}

QSharedPointer<CLASS_ABSTRACT_LUA_FILE> CLASS_MODEL_VARIABLES_MANAGER::FindLuaFileFromVariableName(QString const& name)
{
  CLASS_VARS const* variable = m_container.FindVariableByName(name);
  return variable == nullptr ? QSharedPointer<CLASS_ABSTRACT_LUA_FILE>() : m_scripts.value(variable);
}

void CLASS_MODEL_VARIABLES_MANAGER::EmitError(_PROT2CHAR_ERRORCODE code)
{
  emit SIGNAL_SendDataToProtocols(CodeText(code));
}

int CLASS_MODEL_VARIABLES_MANAGER::CommandManager(QString const& name, QStringList const& indexes, bool isRead,
                                                  QVariant const& value, T_VAR_EVT_SRC const& src, bool asInit)
{
  T_VAR_EVT_SRC const& source = asInit ? SRC_INIT_REF : src;
  CLASS_VARS* variable = m_container.FindVariableByName(name);
  if (variable == nullptr) {
    EmitError(PROT2CHAR_ERRORCODE_UNKNOWN_VARIABLE);
    return PROT2CHAR_ERRORCODE_UNKNOWN_VARIABLE;
  }
  if (m_commandDepth > 0) {
    std::vector<unsigned int> positions;
    return RunCommand(variable, name, indexes, isRead, value, src, source, positions);
  }
  ++m_commandDepth;
  int const code = RunCommand(variable, name, indexes, isRead, value, src, source, m_positions);
  --m_commandDepth;
  return code;
}

// Stops a write of the value the variable holds already, except a client's own write,
// which always gets its answer. oldValue receives the value held (the given value when
// it cannot be read).
bool CLASS_MODEL_VARIABLES_MANAGER::SameValueFilterStops(QString const& name, CommandIndexCheck& check,
                                                         QVariant const& value, T_VAR_EVT_SRC const& src,
                                                         T_VAR_EVT_SRC const& source, QVariant& oldValue)
{
  _PROT2CHAR_ERRORCODE const code = ReadStep(source, check, oldValue);
  if (code != PROT2CHAR_ERRORCODE_NONE)
    KY_TRACE_ERROR("Error " + CodeText(code) +
                   " during old value recuperation for: " + TraceTarget(name, check.indexes));
  return SameValue(oldValue, value) && !IsList(src, VarSourceTag::Extern);
}

void CLASS_MODEL_VARIABLES_MANAGER::LaunchActionAndScript(CLASS_VARS* variable, QStringList const& indexes,
                                                          QVariant const& value, QVariant const& oldValue)
{
  // The variable found by name is the first of its name, the one a lookup by name would
  // find again. Held for the whole call: the action or the script may change the tables.
  QSharedPointer<CLASS_ACTION> action;
  auto const foundAction = m_actions.constFind(variable);
  if (foundAction != m_actions.constEnd() && foundAction.value() && foundAction.value()->HasEffect())
    action = foundAction.value();
  QSharedPointer<CLASS_ABSTRACT_LUA_FILE> script;
  auto const foundScript = m_scripts.constFind(variable);
  if (foundScript != m_scripts.constEnd())
    script = foundScript.value();
  if (!action && !script)
    return;
  QString const& variableName = variable->GetVarName();
  QString const joinedIndexes = indexes.join(QLatin1Char(','));
  if (action)
    action->LaunchAction(variableName, joinedIndexes, value.toString(), oldValue.toString());
  if (script) {
    script->AddOneRunningLeft(QStringLiteral("LuaRequest"), variableName, value.toString(), joinedIndexes);
    if (!script->GetRunning())
      script->run();
  }
}

void CLASS_MODEL_VARIABLES_MANAGER::NotifySequencers(QString const& name, CommandIndexCheck& check)
{
  CLASS_VARS* const variable = check.variable;
  bool const listen = m_container.SequencersListen();
  // The notice's read is left out only where nobody hears the notice and the read would
  // have done nothing but read the cache.
  if (!listen && variable->ReadsTheCacheAlone() && VarHooksPassReadsSilently(variable, VarSourceTag::Init)) {
    _PROT2CHAR_ERRORCODE const code = check.Next();
    if (code != PROT2CHAR_ERRORCODE_NONE)
      KY_TRACE_ERROR("Error " + CodeText(code) +
                     " during current value recuperation for: " + TraceTarget(name, check.indexes));
    return;
  }
  QVariant current;
  _PROT2CHAR_ERRORCODE const code = ReadStep(SRC_INIT_REF, check, current);
  if (code != PROT2CHAR_ERRORCODE_NONE) {
    KY_TRACE_ERROR("Error " + CodeText(code) +
                   " during current value recuperation for: " + TraceTarget(name, check.indexes));
    return;
  }
  if (listen)
    emit m_container.SIGNAL_CallSequencerByLuaRequest(
        QString(), variable->GetVarName(), current.toString(),
        CLASS_UTILS::UIntVectorToQStringWithSpecificDelimiter(check.positions, QStringLiteral(",")));
}

int CLASS_MODEL_VARIABLES_MANAGER::AnswerCommand(QString const& name, CommandIndexCheck& check, QVariant const& value)
{
  QVariant answer;
  _PROT2CHAR_ERRORCODE const code = ReadStep(SRC_INIT_REF, check, answer);
  if (code == PROT2CHAR_ERRORCODE_NONE) {
    emit SIGNAL_SendDataToProtocols(name, check.positions, answer);
    return PROT2CHAR_ERRORCODE_NONE;
  }
  EmitError(code);
  QString message = "Error " + CodeText(code) +
                    " during read command traitment with parameters: " + TraceTarget(name, check.indexes) + " - ";
  // Only a read (the protocol servers pass "-1" as its value) names the value.
  if (value == QVariant(-1))
    message += "Value: " + ModelClientText(value.toString()) + " - ";
  KY_TRACE_ERROR(message);
  return code;
}

int CLASS_MODEL_VARIABLES_MANAGER::RunCommand(CLASS_VARS* variable, QString const& name, QStringList const& indexes,
                                              bool isRead, QVariant const& value, T_VAR_EVT_SRC const& src,
                                              T_VAR_EVT_SRC const& source, std::vector<unsigned int>& positions)
{
  // The position is read once for the command. The lock is taken once as well: the reads
  // and the write of the steps take it again uncontended.
  CommandIndexCheck check(*this, variable, indexes, positions);
  std::lock_guard<VarsRecursiveLock> locker(*variable->AccessLock());

  if (!isRead) {
    QVariant oldValue = value;
    if ((variable->GetFlags() & VarsFlags::SameValueFilter) != 0 &&
        SameValueFilterStops(name, check, value, src, source, oldValue))
      return PROT2CHAR_ERRORCODE_NONE;
    _PROT2CHAR_ERRORCODE const writeCode = WriteStep(source, check, value);
    // A refused write still runs the action, the script and the notice.
    LaunchActionAndScript(variable, indexes, value, oldValue);
    NotifySequencers(name, check);
    if (writeCode != PROT2CHAR_ERRORCODE_NONE) {
      EmitError(writeCode);
      KY_TRACE_ERROR("Error " + CodeText(writeCode) + " during write command traitment with parameters: " +
                     TraceTarget(name, indexes) + " - Value: " + ModelClientText(value.toString()) + " - ");
      return writeCode;
    }
  }
  return AnswerCommand(name, check, value);
}
