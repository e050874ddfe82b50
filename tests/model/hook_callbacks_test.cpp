// The callback registry: keys per list, removal, and dispatch over a snapshot.

#include "model/hook_callbacks.h"
#include "support/trace_capture.h"

#include <gtest/gtest.h>

namespace
{
TEST(HookCallbacks, KeysCountUpPerList)
{
  auto const noop = [](CLASS_VARS*, T_VAR_EVT_SRC const&, unsigned int, QVariant const&) {};
  // Keys come from one counter per list. This test unregisters each key it takes.
  unsigned int const first = VARSMANAGER_CallBackExtern_ExtSendSet_Register(noop);
  unsigned int const second = VARSMANAGER_CallBackExtern_ExtSendSet_Register(noop);
  EXPECT_EQ(second, first + 1);
  // A removed key is not handed out again.
  VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(second);
  unsigned int const third = VARSMANAGER_CallBackExtern_ExtSendSet_Register(noop);
  // The counter is not rewound by a removal.
  EXPECT_EQ(third, second + 1);
  VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(first);
  VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(third);
}

TEST(HookCallbacks, UnknownKeysAreTracedExceptOnTheInternalReadList)
{
  TraceCapture capture;
  unsigned int const key = VARSMANAGER_CallBackExtern_IntSendSet_Register(
      [](CLASS_VARS*, T_VAR_EVT_SRC const&, unsigned int, QVariant const&) {});
  // The first removal of a known key traces nothing. Removing it a second time is traced.
  VARSMANAGER_CallBackExtern_IntSendSet_Unregister(key);
  EXPECT_TRUE(capture.errors().isEmpty());
  VARSMANAGER_CallBackExtern_IntSendSet_Unregister(key);
  EXPECT_TRUE(capture.hasError(QStringLiteral("Callback with key %1 do not exist").arg(key)));

  capture.clear();
  VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(4000000000u);
  VARSMANAGER_CallBackExtern_ExtSendSetAll_Unregister(4000000000u);
  VARSMANAGER_CallBackExtern_IntSendSetAll_Unregister(4000000000u);
  VARSMANAGER_CallBackExtern_IntSendGet_Unregister(4000000000u);
  // Four unknown keys give three traces: the internal read list stays silent. The first trace
  // names the first function called.
  EXPECT_EQ(capture.errors().size(), 3);
  EXPECT_TRUE(capture.errors().first().contains("VARSMANAGER_CallBackExtern_ExtSendSet_Unregister"));
}

TEST(HookCallbacks, DispatchRunsInKeyOrderOverTheListAsItStood)
{
  QStringList calls;
  std::vector<unsigned int> keys;
  keys.push_back(VARSMANAGER_CallBackExtern_ExtSendSet_Register(
      [&](CLASS_VARS*, T_VAR_EVT_SRC const&, unsigned int, QVariant const&) {
        calls.append("first");
        // Registered during a dispatch: heard from the next one on.
        if (keys.size() == 2)
          keys.push_back(VARSMANAGER_CallBackExtern_ExtSendSet_Register(
              [&](CLASS_VARS*, T_VAR_EVT_SRC const&, unsigned int, QVariant const&) { calls.append("late"); }));
      }));
  keys.push_back(VARSMANAGER_CallBackExtern_ExtSendSet_Register(
      [&](CLASS_VARS*, T_VAR_EVT_SRC const&, unsigned int, QVariant const&) { calls.append("second"); }));

  // Arguments are a null variable, source "EXTERN", linear item 0 and value 1. The callbacks
  // ignore all of them.
  VARSMANAGER_DispatchExtSendSet(nullptr, {"EXTERN"}, 0, 1);
  EXPECT_EQ(calls, (QStringList{"first", "second"}));
  calls.clear();
  VARSMANAGER_DispatchExtSendSet(nullptr, {"EXTERN"}, 0, 1);
  // The newer key runs last, after the two older ones.
  EXPECT_EQ(calls, (QStringList{"first", "second", "late"}));

  for (unsigned int key : keys)
    VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(key);
}
} // namespace
