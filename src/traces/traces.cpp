// Placeholder implementation: keeps the observer and the location format so that the
// other libraries link; the file writer, rotation and pruning replace it.
#include "traces/traces.h"

#include <QMutex>

namespace {
QMutex observerLock;
KyTracesObserver observer;

void notify(bool isError, QString const& text)
{
  QMutexLocker locker(&observerLock);
  if (observer)
    observer(isError, text);
}
} // namespace

void KyTracesInit(QString const&, QString const&, QDir const&, QThread*, void (*)(), void (*)(unsigned int),
                  unsigned int, unsigned int (*)())
{
}
void KyTracesStart(bool) {}
void KyTracesStop() {}
void KyTracesLevelInfo(QString const& text, _TRACES_MESSAGE_TYPE) { notify(false, text); }
void KyTracesLevelError(QString const& text, _TRACES_MESSAGE_TYPE) { notify(true, text); }
void KyTracesLevelDebug(QString const&) {}
void KyTracesLuaLevelError(lua_State*, QString const& message, _TRACES_MESSAGE_TYPE) { notify(true, message); }
void TRACES_Init(QCoreApplication&, QThread*) {}
void CallBackEventTraceCounter(unsigned int) {}
void ControlMaxFile() {}

QString KyTracesFormatLocation(char const* file, char const* function, int line, QString const& message)
{
  return QStringLiteral("%1 %2() Line %3 %4").arg(QString::fromUtf8(file), QString::fromUtf8(function)).arg(line).arg(message);
}

void KyTracesSetObserver(KyTracesObserver newObserver)
{
  QMutexLocker locker(&observerLock);
  observer = std::move(newObserver);
}
