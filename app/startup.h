#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCoreApplication;
class QThread;

// The trace thread ("THREAD_TRACES"), created by start-up; the trace system moves its
// worker objects into it.
extern QThread* TraceWorkerThread;

// Claims the installation and the private working folders, prepares the process
// (meta-types, thread names, traces), prints the banner, the version and the addresses a
// browser can use, then runs the gateway's event loop. Returns the loop's exit code, or 1
// when the host has no usable network address or another program already holds the
// installation or the working folders (then at once, touching nothing).
int vadadedozir_main(QCoreApplication& app);

namespace Startup
{

using AddressSource = std::function<QList<QHostAddress>()>;

// Every address of every network interface, in the order the platform lists them.
QList<QHostAddress> HostAddresses();
// The "version" of version.ini in the folder; "XX.XX.XX" without the file, empty when the
// file lacks the key.
QString VersionText(QString const& folder);
// The addresses a browser can reach: IPv4 only, without 127.0.0.1, in dotted form.
QStringList BrowserAddresses(QList<QHostAddress> const& addresses);

// vadadedozir_main with the host's addresses taken from `addresses`.
int Run(QCoreApplication& app, AddressSource const& addresses);

} // namespace Startup
