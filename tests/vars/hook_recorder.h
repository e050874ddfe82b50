/*
 * HookRecorder supplies static hook functions for CLASS_VARS through a _VARS_INIT_DESC table, and
 * each call is appended as a HookCall to the recorder that was constructed last. The static
 * current pointer is set by the constructor and cleared by the destructor, so only one recorder
 * should be alive at a time: a second one takes over the log, and destroying either clears the
 * pointer. Without a live recorder, hooks record nothing, let reads and writes through and answer
 * false to DoNotFilter. Tests steer the before-hooks with the allow flags and read the log through
 * Names, which gives call order, and Calls, which gives one hook's calls.
 */
#pragma once

// A hook table of our own that records every call and can refuse reads and writes, so
// that the tests see exactly what the engine hands to the variable model.

#include "vars/vars.h"

#include <QList>
#include <QStringList>
#include <QVariant>

// value and linearIndex are filled only by the after-get and after-change hooks, and values only
// by OnAfterGetAll; the other hooks leave the defaults.
struct HookCall {
  QString hook;
  QStringList sources;
  QVariant value;
  unsigned int linearIndex = 0;
  QList<QVariant> values;
};

class HookRecorder
{
public:
  HookRecorder() { current = this; }
  ~HookRecorder() { current = nullptr; }

  // OnBeforeGet and OnBeforeSet return allowGet and allowSet, and DoNotFilter returns doNotFilter,
  // so a test flips these to make the engine refuse or skip.
  bool allowGet = true;
  bool allowSet = true;
  bool doNotFilter = false;
  QList<HookCall> calls;

  QStringList Names() const
  {
    QStringList names;
    for (HookCall const& call : calls)
      names.append(call.hook);
    return names;
  }
  QList<HookCall> Calls(QString const& hook) const
  {
    QList<HookCall> found;
    for (HookCall const& call : calls)
      if (call.hook == hook)
        found.append(call);
    return found;
  }

  // All seven hooks, in slot order.
  static CLASS_VARS::_VARS_INIT_DESC const* Table()
  {
    // A function-local static, built once, so the returned pointer stays valid for the whole run;
    // the initializers must follow the struct's slot order.
    static CLASS_VARS::_VARS_INIT_DESC const table{DoNotFilter, OnBeforeGet,   OnAfterGet,      OnAfterGetAll,
                                                   OnBeforeSet, OnAfterChange, OnAfterNotChange};
    return &table;
  }
  // The same without OnAfterGetAll, so that a whole-variable read goes element by element.
  static CLASS_VARS::_VARS_INIT_DESC const* TableWithoutGetAll()
  {
    static CLASS_VARS::_VARS_INIT_DESC const table{DoNotFilter, OnBeforeGet,   OnAfterGet,      nullptr,
                                                   OnBeforeSet, OnAfterChange, OnAfterNotChange};
    return &table;
  }

private:
  static HookRecorder* current;

  static void Record(QString const& hook, QStringList const& sources, QVariant const& value = QVariant(),
                     unsigned int linearIndex = 0, QList<QVariant> const& values = {})
  {
    // Calls that arrive with no live recorder are dropped rather than stored.
    if (current != nullptr)
      current->calls.append(HookCall{hook, sources, value, linearIndex, values});
  }
  static bool DoNotFilter(CLASS_VARS*, QStringList const& sources)
  {
    Record("DoNotFilter", sources);
    // Unlike the before-hooks, which allow by default, this answers false when no recorder exists.
    return current != nullptr && current->doNotFilter;
  }
  static bool OnBeforeGet(CLASS_VARS*, QStringList const& sources)
  {
    Record("OnBeforeGet", sources);
    return current == nullptr || current->allowGet;
  }
  static bool OnAfterGet(CLASS_VARS*, QStringList const& sources, QVariant const& value, unsigned int linearIndex)
  {
    Record("OnAfterGet", sources, value, linearIndex);
    return true;
  }
  static bool OnAfterGetAll(CLASS_VARS*, QStringList const& sources, QList<QVariant> const& values)
  {
    Record("OnAfterGetAll", sources, QVariant(), 0, values);
    return true;
  }
  static bool OnBeforeSet(CLASS_VARS*, QStringList const& sources)
  {
    Record("OnBeforeSet", sources);
    return current == nullptr || current->allowSet;
  }
  static bool OnAfterChange(CLASS_VARS*, QStringList const& sources, QVariant const& value, unsigned int linearIndex)
  {
    Record("OnAfterChange", sources, value, linearIndex);
    return true;
  }
  static bool OnAfterNotChange(CLASS_VARS*, QStringList const& sources, QVariant const& value, unsigned int linearIndex)
  {
    Record("OnAfterNotChange", sources, value, linearIndex);
    return true;
  }
};

// An inline static member definition, so that several test files can include this header without
// defining current twice.
inline HookRecorder* HookRecorder::current = nullptr;
