#pragma once

// Values kept in files (a session's saved values, a device backup) come back into the
// variables as the file gives them. A value that is none of the variable's own is refused
// and traced, never narrowed to fit: a byte is not given 100 for a file's 356, nor 0 for a
// file's "40", true, null or 2.5.

#include <QVariant>

class CLASS_VARS;

enum class VarsRestoreCheck {
  Kind,         // the value must be one of the target's kind; its bounds are left to the write
  KindAndBounds // it must also pass the target's range test
};

// Element savedIndex of a variable rebuilt from a file, as a value of the target it is
// restored into. False, with an error trace naming the file's value as JSON text, when the
// value is not of the JSON type that the saved variable's kind is written in, or fails the
// check; the target is not touched either way.
bool VarsRestoredValue(CLASS_VARS const& target, CLASS_VARS const& saved, unsigned int savedIndex,
                       VarsRestoreCheck check, QVariant* value);
