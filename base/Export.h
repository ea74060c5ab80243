#pragma once
// Plug-in code is compiled with hidden visibility; only the host entry points
// and the component initialisation functions are exported, with C linkage.
#define QUILLON_EXPORT extern "C" __attribute__((visibility("default")))
