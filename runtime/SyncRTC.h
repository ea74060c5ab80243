#pragma once
// Makes a component running outside the simulator execute in step with the
// simulation. Host thread only.
#include <string>

// text = "<name server host:port>/<component path on it>". 0 when the
// component was added to a new started SynchExtTriggerEC and registered in
// the holder, -1 on failure (the reason printed).
int syncRTC(const std::string& text);

namespace quillon {

struct SyncTarget {
  std::string nameServer;
  std::string path;
};

// The name server is the text before the first "/" (all of it when there is
// none); the path is what follows it up to the first line end.
SyncTarget splitSyncTarget(const std::string& text);

}  // namespace quillon
