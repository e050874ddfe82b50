#pragma once

// Registers the types that travel through queued signals (index vectors, server status,
// protocol maps) and the short integer aliases named in signal signatures. Called once at
// start-up, before any object that emits queued signals exists.
void RegisterSimulatorMetaTypes();
