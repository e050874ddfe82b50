#pragma once

// One element text of "VarMemory.xml", read as a value of the variable it is written to.

#include <QString>
#include <QVariant>

class CLASS_VARS;

namespace VarMemoryValue
{

// False when the text does not read as a value of the variable's kind (the element is
// then skipped): whole numbers for the integer kinds (leading zeros allowed), a decimal
// number for Float, "true", "false", 0 or 1 for Bool, anything for String. A
// number the kind cannot hold (356 for a Byte) is not read either: it is never narrowed.
bool Convert(CLASS_VARS const& variable, QString const& text, QVariant& value);
// Whether the variable's values are texts.
bool IsText(CLASS_VARS const& variable);

} // namespace VarMemoryValue
