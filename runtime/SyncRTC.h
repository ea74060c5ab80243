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

// The line after " --- Name resolve failed": which part of path the naming
// service at nameServer lacks, given the rest of the name its NotFound
// carried ("a/b.c" form, where the first part is the one missing), e.g.
// " --- lab.host_cxt not found in the naming service at 127.0.0.1:2809 (looking up lab.host_cxt/Arm0.rtc)".
std::string nameNotFoundLine(const std::string& path, const std::string& nameServer, const std::string& restOfName);

}  // namespace quillon
