#pragma once

#include <QtGlobal>

// Short integer names used in signal and slot signatures across the program. They are
// registered as meta-type aliases at start-up so that queued connections resolve them.
using Bool = bool;
using DWord = quint32;
using SDWord = qint32;
