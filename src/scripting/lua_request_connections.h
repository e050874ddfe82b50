#pragma once

// The one list of script requests and where each goes: every script's function library is
// wired by it to the object that answers the requests (the data controller, or a test's
// stand-in), so the answering side and its stand-ins never disagree on what is connected
// or how. The receiver offers a member of each name below: a slot, or a signal that relays
// the request further.

#include "scripting/lua_functions.h"

#include <QObject>

template <class Receiver> void ConnectLuaRequests(CLASS_LUA_FUNCTIONS* library, Receiver* receiver)
{
  using Library = CLASS_LUA_FUNCTIONS;
  using Self = Receiver;
  // Requests whose answer the script reads back run inside the emission; the writes stay
  // automatic because the still-image worker thread also emits them. A library is wired
  // once however often it is handed over.
  auto const direct = static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection);
  auto const automatic = Qt::UniqueConnection;
  QObject::connect(library, &Library::signal_CheckIndexRange, receiver, &Self::slot_CheckIndexRange, direct);
  QObject::connect(library, &Library::signal_GetVarValue, receiver, &Self::slot_GetVarValue, direct);
  QObject::connect(library, &Library::signal_LuaRequest, receiver, &Self::slot_LuaRequest, automatic);
  QObject::connect(library, &Library::signal_LaunchTimer, receiver, &Self::slot_LaunchTimer, direct);
  QObject::connect(library, &Library::signal_SetFlag, receiver, &Self::slot_SetFlag, automatic);
  QObject::connect(library, &Library::signal_SetVarMatrixValue, receiver, &Self::slot_SetVarMatrixValue, automatic);
  QObject::connect(library, &Library::signal_SetVarValue, receiver, &Self::slot_SetVarValue, automatic);
  QObject::connect(library, &Library::signal_SetVarValueWithSrcEvt, receiver, &Self::slot_SetVarValueWithSrcEvt,
                   automatic);
  QObject::connect(library, &Library::signal_TimerIsElapsed, receiver, &Self::slot_TimerIsElapsed, direct);
  QObject::connect(library, &Library::signal_RawData, receiver, &Self::slot_SendDataToSpecifiedProtocol, automatic);
  QObject::connect(library, &Library::signal_ExportRequests, receiver, &Self::slot_ExportRequests, direct);
  QObject::connect(library, &Library::signal_ImportUnpackRequests, receiver, &Self::slot_ImportUnpackRequests, direct);
  QObject::connect(library, &Library::signal_ImportApplyRequests, receiver, &Self::slot_ImportApplyRequests, direct);
  QObject::connect(library, &Library::signal_ImportCancelRequests, receiver, &Self::slot_ImportCancelRequests, direct);
  QObject::connect(library, &Library::SIGNAL_GetSlotsIdList, receiver, &Self::SIGNAL_GetSlotsIdList, direct);
  QObject::connect(library, &Library::SIGNAL_GetOptionsIdList, receiver, &Self::SIGNAL_GetOptionsIdList, direct);
  QObject::connect(library, &Library::SIGNAL_GetVersionsInfo, receiver, &Self::SIGNAL_GetVersionsInfo, direct);
  QObject::connect(library, &Library::SIGNAL_InitFinished, receiver, &Self::SLOT_InitFinished, direct);
  QObject::connect(library, &Library::SIGNAL_GetInputsAvailable, receiver, &Self::SIGNAL_GetInputsAvailable, direct);
  QObject::connect(library, &Library::SIGNAL_GetSignalFormatParameters, receiver,
                   &Self::SIGNAL_GetSignalFormatParameters, direct);
}
