// The message limit put into omniORB's environment, and the user's settings
// it must leave alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/OrbMessageLimit.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(OrbMessageLimit, ConfigurationFileSetsTheLimitOnlyOnAnUncommentedLine) {
  // The rows mark the edges of the match. Tabs around the name and a missing final newline still
  // count; a name behind "#", a longer name that begins with it, the name as another setting's
  // value and a line without "=" do not.
  const struct {
    const char* text;
    bool sets;
  } cases[] = {
      {"giopMaxMsgSize = 2097152\n", true},
      {"traceLevel = 1\n\tgiopMaxMsgSize\t=4000   # four thousand\n", true},
      {"giopMaxMsgSize=1", true},
      {"# giopMaxMsgSize = 2097152\n", false},
      {"traceLevel = 1 # giopMaxMsgSize = 2\n", false},
      {"giopMaxMsgSizeLimit = 1\nmaxGIOPVersion = 1.2\n", false},
      {"traceFile = giopMaxMsgSize\n", false},
      {"giopMaxMsgSize 4000\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::istringstream text(c.text);
    EXPECT_EQ(c.sets, quillon::setsMessageLimit(text)) << c.text;
  }
}

TEST(OrbMessageLimit, RaisedOnlyWhereTheUserChoseNoLimit) {
  qtest::TempDir dir;
  const std::string withLimit = qtest::writeFile(dir.file("limit.cfg"), "giopMaxMsgSize = 1048576\n");
  const std::string withoutLimit = qtest::writeFile(dir.file("other.cfg"), "traceLevel = 0\n");
  const struct {
    const char* what;
    const char* variableBefore;  // null: unset
    std::string configuration;
    bool raised;
    const char* variableAfter;  // null: unset
  } cases[] = {
      {"nothing chosen", nullptr, withoutLimit, true, "67108864"},
      {"no configuration file", nullptr, dir.file("missing.cfg"), true, "67108864"},
      {"the user's variable", "1000", withoutLimit, false, "1000"},
      {"the user's configuration file", nullptr, withLimit, false, nullptr},
  };
  qtest::SavedVariable savedLimit("ORBgiopMaxMsgSize");
  qtest::SavedVariable savedConfiguration("OMNIORB_CONFIG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The variable is put into the row's state each time because a raised row leaves 67108864
    // behind. Without the unsetenv the second row would find that value and it would pass for the
    // user's own choice.
    if (c.variableBefore != nullptr)
      setenv("ORBgiopMaxMsgSize", c.variableBefore, 1);
    else
      unsetenv("ORBgiopMaxMsgSize");
    // No missing.cfg is ever written, so the second row names a configuration file that cannot be
    // read, which must count as no limit chosen.
    setenv("OMNIORB_CONFIG", c.configuration.c_str(), 1);
    EXPECT_EQ(c.raised, quillon::raiseOrbMessageLimit());
    const char* after = std::getenv("ORBgiopMaxMsgSize");
    // The value is streamed only when the check fails, and then it is not null.
    if (c.variableAfter == nullptr)
      EXPECT_EQ(nullptr, after) << after;
    else
      EXPECT_STREQ(c.variableAfter, after);
  }
}

}  // namespace
