#pragma once

// Process-wide lists of functions that hear of variable traffic after the access hooks
// have judged it. Each list hands out its own keys 0, 1, 2, ...; a key is meaningful only
// for the list that returned it. Nothing in the program registers yet, so the hooks'
// dispatch normally finds every list empty.

#include "vars/vars.h"

#include <functional>
#include <map>

using T_VARSMANAGER_SendSetCallback =
    std::function<void(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex, QVariant const& value)>;
using T_VARSMANAGER_SendSetAllCallback =
    std::function<void(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values)>;
using T_VARSMANAGER_SendGetCallback =
    std::function<void(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex)>;

unsigned int VARSMANAGER_CallBackExtern_ExtSendSet_Register(T_VARSMANAGER_SendSetCallback const& callback);
unsigned int VARSMANAGER_CallBackExtern_IntSendSet_Register(T_VARSMANAGER_SendSetCallback const& callback);
unsigned int VARSMANAGER_CallBackExtern_ExtSendSetAll_Register(T_VARSMANAGER_SendSetAllCallback const& callback);
unsigned int VARSMANAGER_CallBackExtern_IntSendSetAll_Register(T_VARSMANAGER_SendSetAllCallback const& callback);
// Stored only: nothing calls these.
unsigned int VARSMANAGER_CallBackExtern_IntSendGet_Register(T_VARSMANAGER_SendGetCallback const& callback);

// A key that the list does not hold is traced ("Callback with key <n> do not exist"),
// except on the internal-read list.
void VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(unsigned int key);
void VARSMANAGER_CallBackExtern_IntSendSet_Unregister(unsigned int key);
void VARSMANAGER_CallBackExtern_ExtSendSetAll_Unregister(unsigned int key);
void VARSMANAGER_CallBackExtern_IntSendSetAll_Unregister(unsigned int key);
void VARSMANAGER_CallBackExtern_IntSendGet_Unregister(unsigned int key);

// Used by the access hooks: every callback once, in ascending key order, over the list as
// it stood when the dispatch began.
void VARSMANAGER_DispatchExtSendSet(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex,
                                    QVariant const& value);
void VARSMANAGER_DispatchIntSendSet(CLASS_VARS* var, T_VAR_EVT_SRC const& src, unsigned int linearIndex,
                                    QVariant const& value);
void VARSMANAGER_DispatchExtSendSetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values);
void VARSMANAGER_DispatchIntSendSetAll(CLASS_VARS* var, T_VAR_EVT_SRC const& src, QList<QVariant> const& values);
