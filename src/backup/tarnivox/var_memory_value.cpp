#include "backup/tarnivox/var_memory_value.h"

#include "vars/vars.h"
#include "vars/vars_kind_table.h"

namespace VarMemoryValue
{

namespace
{

// The memory file writes booleans as "true" and "false"; the number 0 or 1 also reads, and
// the kind's conversion refuses any other number rather than making it true.
bool ReadBoolean(QString const& text, QVariant& parsed)
{
  QString const word = text.trimmed().toLower();
  if (word == QLatin1String("true") || word == QLatin1String("false")) {
    parsed = word == QLatin1String("true");
    return true;
  }
  bool ok = false;
  parsed = word.toUInt(&ok, 10);
  return ok;
}

} // namespace

bool IsText(CLASS_VARS const& variable)
{
  VarsKind const* const kind = variable.GetKind();
  return kind != nullptr && kind->isText;
}

bool Convert(CLASS_VARS const& variable, QString const& text, QVariant& value)
{
  VarsKind const* const kind = variable.GetKind();
  if (kind == nullptr)
    return false;
  bool ok = true;
  QVariant parsed;
  if (kind->isText)
    parsed = text;
  else if (kind->isWholeNumber)
    parsed = text.toUInt(&ok, 10);
  else if (kind->variantType == QMetaType::Bool)
    ok = ReadBoolean(text, parsed);
  else
    parsed = text.toDouble(&ok);
  return ok && kind->fromFile(parsed, &value);
}

} // namespace VarMemoryValue
