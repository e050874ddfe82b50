#pragma once

// The simulation state reported to the front-end in "simu_state". Nothing stores it: each
// report is worked out from the core's running flag when it is sent.
enum SIMULATION_STATUS : int {
  SIMULATION_STARTING = 0,
  SIMULATION_RUNNING = 1,
  SIMULATION_STOPPING = 2,
  SIMULATION_STOPPED = 3,
};
