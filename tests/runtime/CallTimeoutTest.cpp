// The call time-out put into omniORB's environment, the one omniORB ends up
// applying, and the line for a naming call that ran into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/CallTimeout.h"
#include "runtime/OrbDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

// The parameter is asked for without its "-ORB" prefix, but counts in the arguments only with it.
// Spaces and tabs both separate, and of two settings the later wins: 1 then 9 gives 9.
TEST(OrbDefaults, ArgumentsSetAParameterOnlyAsAnOptionWithItsValue) {
  const struct {
    const char* arguments;
    bool sets;
    const char* value;
  } cases[] = {
      {"-ORBclientCallTimeOutPeriod 2000", true, "2000"},
      {"-ORBgiopMaxMsgSize 134217728   -ORBclientCallTimeOutPeriod\t7 -ORBtraceLevel 1", true, "7"},
      {"-ORBclientCallTimeOutPeriod 1 -ORBclientCallTimeOutPeriod 9", true, "9"},
      {"-ORBclientCallTimeOutPeriod", false, ""},
      {"-ORBclientCallTimeOutPeriodX 5", false, ""},
      {"-ORBtraceFile -ORBclientCallTimeOutPeriod", false, ""},
      {"clientCallTimeOutPeriod 5", false, ""},
      {"", false, ""},
  };
  // value starts empty and must still be empty where no setting is found.
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(c.sets, quillon::orbArgumentSetting(c.arguments, "clientCallTimeOutPeriod", &value)) << c.arguments;
    EXPECT_EQ(c.value, value) << c.arguments;
  }
}

// Who chose what, in omniORB's order: command line over environment over
// configuration file; the plug-in's default only where nobody chose.
TEST(CallTimeout, TheDefaultGoesWhereTheUserChoseNoneAndTheUsersChoiceWins) {
  qtest::TempDir dir;
  const std::string withTimeout =
      qtest::writeFile(dir.file("timeout.cfg"), "clientCallTimeOutPeriod = 1500\ntraceLevel = 0\n");
  // The parameter stands in a comment here, so this file counts as choosing nothing.
  const std::string withoutTimeout = qtest::writeFile(dir.file("other.cfg"), "# clientCallTimeOutPeriod = 3\n");
  const struct {
    const char* what;
    const char* variableBefore;  // null: unset
    std::string configuration;
    const char* corbaArgs;
    // Depends on the variable and the file alone, since setDefaultCallTimeout is not given the
    // arguments. With "-ORBclientCallTimeOutPeriod 20000" the default is therefore still set, and
    // the arguments override it afterwards.
    bool defaultSet;
    unsigned long effective;
  } cases[] = {
      {"nothing chosen", nullptr, withoutTimeout, "", true, 5000},
      {"no configuration file", nullptr, dir.file("missing.cfg"), "-ORBgiopMaxMsgSize 4000000", true, 5000},
      {"the user's variable", "800", withoutTimeout, "", false, 800},
      {"the user's configuration file", nullptr, withTimeout, "", false, 1500},
      {"the variable over the file", "800", withTimeout, "", false, 800},
      {"corba.args over the default", nullptr, withoutTimeout, "-ORBclientCallTimeOutPeriod 20000", true, 20000},
      {"corba.args over the variable", "800", withTimeout, "-ORBclientCallTimeOutPeriod 0", false, 0},
      {"a value that is no number", "soon", withoutTimeout, "", false, 0},
  };
  // Each case changes both variables for the whole process, so their earlier values are held until
  // the table is done.
  qtest::SavedVariable savedTimeout("ORBclientCallTimeOutPeriod");
  qtest::SavedVariable savedConfiguration("OMNIORB_CONFIG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case sets up the variable anew. Otherwise the 5000 left by the first case would look
    // like the user's own choice in the next.
    if (c.variableBefore != nullptr)
      setenv("ORBclientCallTimeOutPeriod", c.variableBefore, 1);
    else
      unsetenv("ORBclientCallTimeOutPeriod");
    setenv("OMNIORB_CONFIG", c.configuration.c_str(), 1);
    // Has to run before effectiveCallTimeout, which takes the variable into account: with nothing
    // chosen, 5000 is set here and then found there.
    EXPECT_EQ(c.defaultSet, quillon::setDefaultCallTimeout());
    const char* after = std::getenv("ORBclientCallTimeOutPeriod");
    // Where the file holds the choice the variable must stay unset, because the environment goes
    // before the file: a default of 5000 would hide the user's 1500.
    if (c.defaultSet)
      EXPECT_STREQ("5000", after);
    else if (c.variableBefore != nullptr)
      EXPECT_STREQ(c.variableBefore, after);
    else
      EXPECT_EQ(nullptr, after) << after;
    EXPECT_EQ(c.effective, quillon::effectiveCallTimeout(c.corbaArgs));
  }
}

// The wait is in seconds, the time-out in milliseconds: 4.99 s is 4990 ms and falls short of 5000,
// while exactly 5.0 s counts. A time-out of 0 means there is none, so even an hour does not reach
// it.
TEST(CallTimeout, OnlyAWaitAsLongAsTheTimeOutCounts) {
  EXPECT_FALSE(quillon::reachedCallTimeout(4.99, 5000));
  EXPECT_TRUE(quillon::reachedCallTimeout(5.0, 5000));
  EXPECT_TRUE(quillon::reachedCallTimeout(12.5, 5000));
  EXPECT_FALSE(quillon::reachedCallTimeout(3600.0, 0));
}

// The duration is rounded to one decimal, 5.04 becoming 5.0, while the time-out stays in
// milliseconds. The server list and the closing sentence appear as given.
TEST(CallTimeout, TheNamingLineSaysHowLongWhereAndWhatFollows) {
  EXPECT_EQ(quillon::namingTimeoutLine("createComponent", 5.04, 5000, "127.0.0.1:2809, lab:2809",
                                       "GyroRTC0 may be missing there."),
            "createComponent took 5.0 s: a naming service of corba.nameservers (127.0.0.1:2809, lab:2809) did not "
            "answer within the call time-out of 5000 ms; GyroRTC0 may be missing there.");
}

}  // namespace
