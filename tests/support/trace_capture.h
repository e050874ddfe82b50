#pragma once

#include "traces/traces.h"

#include <QMutex>
#include <QStringList>

// Collects every trace text offered while it lives, for assertions on trace messages.
class TraceCapture
{
public:
  TraceCapture()
  {
    KyTracesSetObserver([this](bool isError, QString const& text) {
      QMutexLocker locker(&m_lock);
      (isError ? m_errors : m_infos).append(text);
    });
  }
  ~TraceCapture() { KyTracesSetObserver(nullptr); }

  QStringList errors() const
  {
    QMutexLocker locker(&m_lock);
    return m_errors;
  }
  QStringList infos() const
  {
    QMutexLocker locker(&m_lock);
    return m_infos;
  }
  // True when one error trace ends with the message (the location prefix is ignored).
  bool hasError(QString const& message) const { return anyEndsWith(errors(), message); }
  bool hasInfo(QString const& message) const { return anyEndsWith(infos(), message); }
  void clear()
  {
    QMutexLocker locker(&m_lock);
    m_errors.clear();
    m_infos.clear();
  }

private:
  static bool anyEndsWith(QStringList const& texts, QString const& message)
  {
    for (QString const& text : texts)
      if (text.endsWith(message))
        return true;
    return false;
  }
  mutable QMutex m_lock;
  QStringList m_errors;
  QStringList m_infos;
};
