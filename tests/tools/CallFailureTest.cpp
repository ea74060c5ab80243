// What the tools say of a call that failed: a time-out, a message above a
// limit (naming the setting that raises it), any other failure.
#include <rtm/RTC.h>

#include <omniORB4/minorCode.h>

#include <gtest/gtest.h>

#include <string>

#include "tools/CallTimeout.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CallFailure, MessageSizeFailuresSayWhichLimitAndHowToRaiseIt) {
  // All three are CORBA::MARSHAL and differ by minor code, so a check on the exception type alone
  // would wrongly take the third for a size failure.
  const CORBA::MARSHAL onClient(omni::MARSHAL_MessageSizeExceedLimitOnClient, CORBA::COMPLETED_NO);
  const CORBA::MARSHAL onServer(omni::MARSHAL_MessageSizeExceedLimitOnServer, CORBA::COMPLETED_NO);
  const CORBA::MARSHAL other(omni::MARSHAL_InvalidEnumValue, CORBA::COMPLETED_NO);
  const CORBA::COMM_FAILURE lost(0, CORBA::COMPLETED_NO);
  EXPECT_TRUE(quillon::isMessageSizeFailure(onClient));
  EXPECT_TRUE(quillon::isMessageSizeFailure(onServer));
  EXPECT_FALSE(quillon::isMessageSizeFailure(other));
  EXPECT_FALSE(quillon::isMessageSizeFailure(lost));

  // The side that refused decides the advice: this program's own limit is shown as a NAME=value
  // setting, the peer's as an option for its command line.
  const std::string mine = quillon::callFailure(onClient, 5);
  EXPECT_TRUE(contains(mine, "failed (CORBA::MARSHAL): a message exceeded this program's message limit of ")) << mine;
  EXPECT_TRUE(contains(mine, "ORBgiopMaxMsgSize=<bytes>")) << mine;
  const std::string peers = quillon::callFailure(onServer, 5);
  EXPECT_TRUE(contains(peers, "exceeded the peer's message limit")) << peers;
  EXPECT_TRUE(contains(peers, "-ORBgiopMaxMsgSize <bytes>")) << peers;
  // Compared whole, so that no size advice can slip into failures it does not fit.
  EXPECT_EQ(quillon::callFailure(other, 5), "failed (CORBA::MARSHAL)");
  EXPECT_EQ(quillon::callFailure(lost, 5), "failed (CORBA::COMM_FAILURE)");
  // The second argument is the time limit in seconds. It shows in the time-out text, here as 3 s,
  // and not in the two plain failures above, which were given 5.
  EXPECT_EQ(quillon::callFailure(CORBA::TIMEOUT(0, CORBA::COMPLETED_NO), 3), "did not answer within 3 s");
}

}  // namespace
