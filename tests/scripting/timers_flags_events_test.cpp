/*
 * Exercises the timer, flag and event containers directly: how timers are numbered, that they
 * report only from the event loop, leave the container once reported and may be cleared even while
 * reporting; and that flags and events are declared once but raised each time.
 */
#include "scripting/flags_events.h"
#include "scripting/timers.h"
#include "test_support.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(Timers, LaunchTakesTheFirstFreeNumber)
{
  CLASS_TIMERS_CONTAINER timers;
  // A declared T_2 holds its number, so launches fill the gap and skip it, giving T_1, T_3 and
  // T_4; an empty base still gets _1.
  timers.InsertIntoTimersContainer("T_2", QString());
  EXPECT_EQ(timers.LaunchTimer("T", 10000), "T_1");
  EXPECT_EQ(timers.LaunchTimer("T", 10000), "T_3");
  EXPECT_EQ(timers.LaunchTimer("T", 10000), "T_4");
  EXPECT_EQ(timers.LaunchTimer("", 10000), "_1");
  EXPECT_EQ(timers.GetTimersContainer().size(), 5);
  // A declared timer reports its own name and is never started.
  EXPECT_EQ(timers.FindTimerByName("T_2")->GetTriggerName(), "T_2");
  EXPECT_FALSE(timers.FindTimerByName("T_2")->GetElapsed());
  EXPECT_EQ(timers.FindTimerByName("_1")->GetTriggerName(), "_1");
}

TEST(Timers, AFiredTimerReportsItsBaseAndFreesItsName)
{
  CLASS_TIMERS_CONTAINER timers;
  QSignalSpy fired(&timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp);
  bool elapsedWhileReported = false;
  QObject context;
  // Records whether T_1 is still listed and already elapsed at the moment its signal is handled.
  QObject::connect(&timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp, &context, [&]() {
    elapsedWhileReported = timers.FindTimerByName("T_1") && timers.FindTimerByName("T_1")->GetElapsed();
  });

  EXPECT_EQ(timers.LaunchTimer("T", 0), "T_1");
  EXPECT_EQ(timers.LaunchTimer("T", 60000), "T_2");
  // Never inside the launching call, even with no delay.
  EXPECT_EQ(fired.count(), 0);
  ASSERT_TRUE(fired.wait(2000));
  // The signal carries the base name, T, not T_1.
  EXPECT_EQ(fired.takeFirst().at(0).toString(), "T");
  EXPECT_TRUE(elapsedWhileReported);
  EXPECT_FALSE(timers.FindTimerByName("T_1"));
  // With T_1 gone after reporting, its number is free again.
  EXPECT_EQ(timers.LaunchTimer("T", 60000), "T_1");
}

TEST(Timers, NegativeDurationFiresAtOnce)
{
  CLASS_TIMERS_CONTAINER timers;
  QSignalSpy fired(&timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp);
  // A negative delay fires like zero, and the reported timer is then removed.
  timers.LaunchTimer("N", -5);
  EXPECT_TRUE(fired.wait(2000));
  EXPECT_TRUE(timers.GetTimersContainer().isEmpty());
}

TEST(Timers, ClearedTimersNeverFire)
{
  CLASS_TIMERS_CONTAINER timers;
  QSignalSpy fired(&timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp);
  timers.LaunchTimer("C", 0);
  timers.LaunchTimer("C", 20);
  // Clearing before control returns to the event loop stops both pending timers, even the
  // zero-delay one.
  timers.ClearData();
  EXPECT_FALSE(fired.wait(100));
}

TEST(Timers, ClearingFromInsideTheNotificationIsSafe)
{
  // A script woken by the timer may stop the simulation, which destroys every timer while
  // the fired one is still reporting.
  CLASS_TIMERS_CONTAINER timers;
  QObject context;
  int reports = 0;
  QPointer<CLASS_TIMER> firing;
  bool aliveAfterClearing = false;
  QObject::connect(&timers, &CLASS_TIMERS_CONTAINER::signal_TimerIsUp, &context, [&]() {
    ++reports;
    // The QPointer turns null when the timer is deleted, showing whether clearing destroys it
    // mid-report.
    firing = timers.FindTimerByName("D_1").data();
    timers.ClearData();
    // The fired timer outlives its own notification chain, not the other way round.
    aliveAfterClearing = !firing.isNull() && firing->GetElapsed();
    // A launch from the handler after clearing must survive it, and numbering restarts at AFTER_1.
    timers.LaunchTimer("AFTER", 60000);
  });
  timers.LaunchTimer("D", 0);
  ASSERT_TRUE(WaitUntil([&]() { return reports == 1; }));
  EXPECT_TRUE(aliveAfterClearing);
  EXPECT_TRUE(firing.isNull());
  ASSERT_EQ(timers.GetTimersContainer().size(), 1);
  EXPECT_EQ(timers.GetTimersContainer().first()->GetName(), "AFTER_1");
}

TEST(FlagsAndEvents, DeclaredOnceAndRaisedEachTime)
{
  CLASS_FLAGS_CONTAINER flags;
  flags.InsertIntoFlagsContainer("F");
  // The repeated F is ignored and lookup is case-sensitive, so f is not found.
  flags.InsertIntoFlagsContainer("F");
  flags.InsertIntoFlagsContainer("G");
  ASSERT_EQ(flags.GetFlagsContainer().size(), 2);
  EXPECT_FALSE(flags.FindFlagByName("f"));

  QSignalSpy raised(&flags, &CLASS_FLAGS_CONTAINER::signal_FlagIsUp);
  flags.FindFlagByName("F")->SendResponseToObserver("F");
  // Each call emits signal_FlagIsUp again with the name passed.
  flags.FindFlagByName("F")->SendResponseToObserver("F");
  ASSERT_EQ(raised.count(), 2);
  EXPECT_EQ(raised.at(1).at(0).toString(), "F");

  CLASS_EVENTS_CONTAINER events;
  events.InsertIntoEventsContainer("E");
  events.InsertIntoEventsContainer("E");
  ASSERT_EQ(events.GetEventsContainer().size(), 1);
  QSignalSpy eventRaised(&events, &CLASS_EVENTS_CONTAINER::signal_EventIsUp);
  events.FindEventByName("E")->SendResponseToObserver("E");
  EXPECT_EQ(eventRaised.count(), 1);

  flags.ClearData();
  events.ClearData();
  EXPECT_TRUE(flags.GetFlagsContainer().isEmpty());
  EXPECT_TRUE(events.GetEventsContainer().isEmpty());
}
