#include "backup/tarnivox/var_memory_value.h"

#include "vars/vars.h"

namespace VarMemoryValue
{

bool Convert(CLASS_VARS const& variable, QString const& text, QVariant& value)
{
  QString const& kind = variable.GetItemType();
  bool ok = false;
  if (kind == QLatin1String("String")) {
    value = text;
    return true;
  }
  if (kind == QLatin1String("Bool")) {
    // The memory file writes booleans as "true" and "false".
    QString const word = text.trimmed().toLower();
    ok = word == QLatin1String("true") || word == QLatin1String("false");
    unsigned int const number = ok ? 0u : word.toUInt(&ok, 10);
    value = word == QLatin1String("true") || (ok && number != 0);
    return ok;
  }
  if (kind == QLatin1String("Float")) {
    double const number = text.toDouble(&ok);
    value = number;
    return ok;
  }
  unsigned int const number = text.toUInt(&ok, 10);
  value = number;
  return ok;
}

} // namespace VarMemoryValue
