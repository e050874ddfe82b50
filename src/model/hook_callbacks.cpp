/*
 * Keeps five process-wide callback lists, one per kind of variable traffic, behind register,
 * unregister and dispatch functions. Each list maps a key to a function. Keys come from a per-list
 * counter, so the map's order is registration order, and dispatch calls in that order. Only four
 * lists have a dispatch function; the internal-read list is filled and emptied but never called.
 */
#include "model/hook_callbacks.h"

#include "model/model_traces.h"

namespace
{
// No lock: registration happens on the main thread before variables are in use, and a
// dispatch works on a copy so that a callback may register or unregister meanwhile.
template <class Callback> struct CallbackList {
  // An ordered map rather than a hash: ascending keys give dispatch its registration order.
  std::map<unsigned int, Callback> callbacks;
  // The counter never decreases, so a key freed by Unregister is not handed out again by this
  // list.
  unsigned int nextKey = 0;

  unsigned int Register(Callback const& callback)
  {
    unsigned int const key = nextKey++;
    callbacks[key] = callback;
    return key;
  }
  // Returns false when the key is absent, already removed or came from another list; the caller
  // decides whether to trace.
  bool Unregister(unsigned int key) { return callbacks.erase(key) > 0; }

  template <class... Args> void Dispatch(Args const&... args) const
  {
    // Most dispatches find the list empty, and returning early spares the copy below.
    if (callbacks.empty())
      return;
    // Because of the copy, a callback added during the walk is first called on the next dispatch,
    // and one removed during the walk is still called this time.
    std::map<unsigned int, Callback> const snapshot = callbacks;
    for (auto const& entry : snapshot)
      entry.second(args...);
  }
};

// Function-local statics: ready before the first variable of any file's statics uses them.
CallbackList<T_VARSMANAGER_SendSetCallback>& ExtSendSetCallbackList()
{
  static CallbackList<T_VARSMANAGER_SendSetCallback> list;
  return list;
}
CallbackList<T_VARSMANAGER_SendSetCallback>& IntSendSetCallbackList()
{
  static CallbackList<T_VARSMANAGER_SendSetCallback> list;
  return list;
}
CallbackList<T_VARSMANAGER_SendSetAllCallback>& ExtSendSetAllCallbackList()
{
  static CallbackList<T_VARSMANAGER_SendSetAllCallback> list;
  return list;
}
CallbackList<T_VARSMANAGER_SendSetAllCallback>& IntSendSetAllCallbackList()
{
  static CallbackList<T_VARSMANAGER_SendSetAllCallback> list;
  return list;
}
CallbackList<T_VARSMANAGER_SendGetCallback>& IntSendGetCallbackList()
{
  static CallbackList<T_VARSMANAGER_SendGetCallback> list;
  return list;
}

QString MissingKey(unsigned int key)
{
  return QStringLiteral("Callback with key %1 do not exist").arg(key);
}
} // namespace

unsigned int VARSMANAGER_CallBackExtern_ExtSendSet_Register(T_VARSMANAGER_SendSetCallback const& callback)
{
  return ExtSendSetCallbackList().Register(callback);
}

unsigned int VARSMANAGER_CallBackExtern_IntSendSet_Register(T_VARSMANAGER_SendSetCallback const& callback)
{
  return IntSendSetCallbackList().Register(callback);
}

unsigned int VARSMANAGER_CallBackExtern_ExtSendSetAll_Register(T_VARSMANAGER_SendSetAllCallback const& callback)
{
  return ExtSendSetAllCallbackList().Register(callback);
}

unsigned int VARSMANAGER_CallBackExtern_IntSendSetAll_Register(T_VARSMANAGER_SendSetAllCallback const& callback)
{
  return IntSendSetAllCallbackList().Register(callback);
}

unsigned int VARSMANAGER_CallBackExtern_IntSendGet_Register(T_VARSMANAGER_SendGetCallback const& callback)
{
  return IntSendGetCallbackList().Register(callback);
}

void VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(unsigned int key)
{
  if (!ExtSendSetCallbackList().Unregister(key))
    KY_TRACE_ERROR(MissingKey(key));
}

void VARSMANAGER_CallBackExtern_IntSendSet_Unregister(unsigned int key)
{
  if (!IntSendSetCallbackList().Unregister(key))
    KY_TRACE_ERROR(MissingKey(key));
}

void VARSMANAGER_CallBackExtern_ExtSendSetAll_Unregister(unsigned int key)
{
  if (!ExtSendSetAllCallbackList().Unregister(key))
    KY_TRACE_ERROR(MissingKey(key));
}

void VARSMANAGER_CallBackExtern_IntSendSetAll_Unregister(unsigned int key)
{
  if (!IntSendSetAllCallbackList().Unregister(key))
    KY_TRACE_ERROR(MissingKey(key));
}

void VARSMANAGER_CallBackExtern_IntSendGet_Unregister(unsigned int key)
{
  // Unlike the other four unregister functions, an unknown key here is ignored without a trace.
  IntSendGetCallbackList().Unregister(key);
}

void VARSMANAGER_DispatchExtSendSet(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex,
                                    QVariant const& value)
{
  // The same arguments go by const reference to each callback in turn; a callback that throws ends
  // the walk for those after it.
  ExtSendSetCallbackList().Dispatch(var, src, linearIndex, value);
}

void VARSMANAGER_DispatchIntSendSet(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex,
                                    QVariant const& value)
{
  IntSendSetCallbackList().Dispatch(var, src, linearIndex, value);
}

void VARSMANAGER_DispatchExtSendSetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values)
{
  ExtSendSetAllCallbackList().Dispatch(var, src, values);
}

void VARSMANAGER_DispatchIntSendSetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values)
{
  IntSendSetAllCallbackList().Dispatch(var, src, values);
}
