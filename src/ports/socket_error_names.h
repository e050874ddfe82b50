#pragma once

// Not used by the program: only the TCP client and UDP ports call it (docs/architecture.md).

#include <QHash>
#include <QString>

// Socket error codes to their enumerator names (the code -1 under its unsigned form), as
// the TCP client and UDP ports pass them on through SIGNAL_ErrorFromPort.
QHash<quint32, QString> MakeSocketErrorNames();
