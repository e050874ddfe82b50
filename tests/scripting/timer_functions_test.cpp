/*
 * Runs Lua snippets through one LibraryCaseRunner to check the timer and flag library functions:
 * the host calls each one records, the messages it logs and what show prints back.
 */
#include "library_case.h"

TEST(TimerFunctions, ArgumentChecks)
{
  // With a wrong argument count only a general error is logged and the shown output is empty.
  QString const badName = "Invalid timer name during the launch of a counter.";
  QString const badTime = "Invalid timer time during the launch of a counter.";
  // Durations truncate toward zero and negatives become 0, so 1500.9 gives 1500 and -0.5 gives 0;
  // each bad argument logs its own message, the name's first.
  LibraryCase const rows[] = {
      {"launch", "show(simulator_LaunchTimer('T', 1500.9))", {"LaunchTimer:T;1500"}, {}, {"string:T_1"}},
      {"launch again while the first runs",
       "show(simulator_LaunchTimer('T', -0.5))",
       {"LaunchTimer:T;0"},
       {},
       {"string:T_2"}},
      {"numeric name", "show(simulator_LaunchTimer(5, 10))", {}, {badName}, {"string:"}},
      {"duration as text", "show(simulator_LaunchTimer('T', '10'))", {}, {badTime}, {"string:"}},
      {"both wrong", "show(simulator_LaunchTimer(nil, nil))", {}, {badName, badTime}, {"string:"}},
      {"one argument",
       "show(simulator_LaunchTimer('T'))",
       {},
       {"Error has been encountered during the launch of a timer."},
       {""}},
      {"poll a running timer", "show(simulator_TimerIsElapsed('T_1'))", {"TimerIsElapsed:T_1"}, {}, {"boolean:false"}},
      {"poll an unknown timer",
       "show(simulator_TimerIsElapsed('nope'))",
       {"TimerIsElapsed:nope"},
       {},
       {"boolean:false"}},
      {"poll with a number",
       "show(simulator_TimerIsElapsed(1))",
       {},
       {"Invalid timer ID during the application end of a counter."},
       {"boolean:false"}},
      {"poll without argument",
       "show(simulator_TimerIsElapsed())",
       {},
       {"Error has been encountered while checking the timer is completed."},
       {""}},
      {"raise", "show(simulator_SetFlag('F'))", {"SetFlag:F"}, {}, {""}},
      {"raise two",
       "show(simulator_SetFlag('F', 'G'))",
       {},
       {"Error has been encountered during setting a flag."},
       {""}},
      {"raise a number", "show(simulator_SetFlag(1))", {}, {"Invalid flag name during flag raising."}, {""}},
  };
  // One runner serves all rows in order, so the second launch of T gets T_2 while T_1 still runs,
  // and the later poll finds T_1 not yet elapsed.
  LibraryCaseRunner runner;
  for (LibraryCase const& row : rows)
    runner.Check(row);
}
