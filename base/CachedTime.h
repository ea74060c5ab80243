#pragma once
// Simulation time values as the host thread last read them; the service
// servant answers time queries from them on ORB threads without a host call.
#include <atomic>

extern std::atomic<float> cachedTimeStep;
extern std::atomic<float> cachedSimulationTime;
