#pragma once

#include "traces/traces.h"

#include <QStringList>

#include <mutex>

// Collects every trace text offered while it lives, for assertions on trace messages.
class TraceCapture
{
public:
  TraceCapture()
  {
    KyTracesSetObserver([this](bool isError, QString const& text) {
      std::lock_guard<std::mutex> const locker(m_lock);
      (isError ? m_errors : m_infos).append(text);
    });
  }
  ~TraceCapture() { KyTracesSetObserver(nullptr); }

  QStringList errors() const
  {
    std::lock_guard<std::mutex> const locker(m_lock);
    return m_errors;
  }
  QStringList infos() const
  {
    std::lock_guard<std::mutex> const locker(m_lock);
    return m_infos;
  }
  // True when one error trace ends with the message (the location prefix is ignored).
  bool hasError(QString const& message) const { return anyEndsWith(errors(), message); }
  bool hasInfo(QString const& message) const { return anyEndsWith(infos(), message); }
  void clear()
  {
    std::lock_guard<std::mutex> const locker(m_lock);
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
  // The C library's mutex, which ThreadSanitizer sees: traces come from every thread.
  mutable std::mutex m_lock;
  QStringList m_errors;
  QStringList m_infos;
};
