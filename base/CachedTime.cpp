/*
 * Starts the shared clock values at step 0.05 and time 0.
 */
#include "base/CachedTime.h"

std::atomic<float> cachedTimeStep(0.05f);
std::atomic<float> cachedSimulationTime(0.0f);
