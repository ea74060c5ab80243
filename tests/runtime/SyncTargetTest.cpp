// Splitting the text given to synchronizeRTC.
#include <gtest/gtest.h>

#include "runtime/SyncRTC.h"

namespace {

// The first slash ends the name server, so later slashes stay in the path:
// "h:1/a.host_cxt/B0.rtc\nrest" gives "h:1" and "a.host_cxt/B0.rtc", with the text from the line
// end on dropped. Without a slash the path is empty.
TEST(SyncTarget, SplitsAtTheFirstSlashAndStopsAtALineEnd) {
  struct Case { const char* text; const char* nameServer; const char* path; };
  const Case cases[] = {
      {"localhost:2809/pc.host_cxt/Arm0.rtc", "localhost:2809", "pc.host_cxt/Arm0.rtc"},
      {"127.0.0.1:5000", "127.0.0.1:5000", ""},
      {"host/", "host", ""},
      {"/a.rtc", "", "a.rtc"},
      {"h:1/a.host_cxt/B0.rtc\nrest", "h:1", "a.host_cxt/B0.rtc"},
      {"h:1/a.rtc\r\n", "h:1", "a.rtc"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    quillon::SyncTarget target = quillon::splitSyncTarget(c.text);
    EXPECT_EQ(target.nameServer, c.nameServer) << c.text;
    EXPECT_EQ(target.path, c.path) << c.text;
  }
}

}  // namespace
