// The host-message flow of the entry points, driven in-process against the
// fake host API.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/CachedTime.h"
#include "base/HostApi.h"
#include "plugin/Plugin.h"
#include "service/TaskQueue.h"
#include "tests/support/FakeHost.h"

namespace {

// Calls v_repMessage directly and returns just what it printed to stdout during that call; item
// travels as the first auxiliary value. The host functions it called are recorded apart, in the
// fake host's calls, so a test can check printed text and call order separately. The null answer
// is checked with EXPECT, so a wrong one does not stop the calling test.
std::string message(int number, int item = 0) {
  int aux[4] = {item, 0, 0, 0};
  int reply[4] = {0, 0, 0, 0};
  ::testing::internal::CaptureStdout();
  void* answer = v_repMessage(number, aux, nullptr, reply);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, nullptr);
  return out;
}

static_assert(sizeof(std::atomic<float>) == 4, "cached time values are 32-bit floats");

// Sends no message itself and so reads the two process-wide values as they stand. Messages sent by
// the later tests overwrite them.
TEST(CachedTime, StartsAtTheDefaultStepAndZeroTime) {
  EXPECT_FLOAT_EQ(cachedTimeStep.load(), 0.05f);
  EXPECT_FLOAT_EQ(cachedSimulationTime.load(), 0.0f);
  EXPECT_TRUE(cachedTimeStep.is_lock_free());
  EXPECT_TRUE(cachedSimulationTime.is_lock_free());
}

TEST(HostMessages, UnlistedMessageSilencesReportsCachesTimeAndRestoresMode) {
  // 3 is the mode the tests below get back without setting one. 0 equals the silencing value, and
  // even then the mode is written twice. 17 shows that the value read is put back, not a fixed
  // one.
  for (int mode : {3, 0, 17}) {
    fakehost::Scope fakeHost;
    fakehost::State& host = fakeHost.host();
    host.errorReportMode = mode;
    // A different time for each mode (5.5, 2.5, 19.5), so a value cached in the previous pass
    // cannot satisfy the check.
    host.simulationTime = 2.5f + static_cast<float>(mode);
    EXPECT_EQ(message(1234), "");
    // The whole list is compared, so an additional call fails as much as a missing or misplaced
    // one. In the set calls the first number is the parameter, the second its new value.
    std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                         "simGetSimulationTime", "simSetIntegerParameter 0 " + std::to_string(mode)};
    EXPECT_EQ(fakehost::callTexts(), expected);
    EXPECT_EQ(host.errorReportMode, mode);
    EXPECT_FLOAT_EQ(cachedSimulationTime.load(), 2.5f + static_cast<float>(mode));
  }
}

// On a start, both reads fall between silencing the reports and restoring the mode, with the step
// read before the time.
TEST(HostMessages, SimulationStartCachesTheTimeStepFirst) {
  fakehost::Scope fakeHost;
  fakehost::State& host = fakeHost.host();
  host.timeStep = 0.01f;
  host.simulationTime = 0.0f;
  EXPECT_EQ(message(285), "");
  std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                       "simGetSimulationTimeStep", "simGetSimulationTime",
                                       "simSetIntegerParameter 0 3"};
  EXPECT_EQ(fakehost::callTexts(), expected);
  EXPECT_FLOAT_EQ(cachedTimeStep.load(), 0.01f);
}

// The start caches a step of 0.02. The step message then reads 0.04 from the host, yet the cache
// must stay at 0.02 while the cached time moves on to 0.04.
TEST(HostMessages, StepReadsTheStepAfreshWithoutTouchingTheCache) {
  fakehost::Scope fakeHost;
  fakehost::State& host = fakeHost.host();
  host.timeStep = 0.02f;
  message(285);
  host.timeStep = 0.04f;
  host.simulationTime = 0.04f;
  // Drops the calls of the start message, so that the list below holds those of message 298 alone.
  host.calls.clear();
  EXPECT_EQ(message(298), "");
  std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                       "simGetSimulationTimeStep", "simGetSimulationTime",
                                       "simSetIntegerParameter 0 3"};
  EXPECT_EQ(fakehost::callTexts(), expected);
  EXPECT_FLOAT_EQ(cachedTimeStep.load(), 0.02f);
  EXPECT_FLOAT_EQ(cachedSimulationTime.load(), 0.04f);
}

// The end of a simulation leaves the same four calls as an unlisted message: no step is read and
// nothing is printed.
TEST(HostMessages, SimulationEndTouchesNoHostFunctionBeyondTheFrame) {
  fakehost::Scope fakeHost;
  EXPECT_EQ(message(286), "");
  std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                       "simGetSimulationTime", "simSetIntegerParameter 0 3"};
  EXPECT_EQ(fakehost::callTexts(), expected);
}

// Without a start no menu item was added, so a menu choice matches none (the
// dialogs inside a frame of their own: MenuDialogsTest) and the frame is all.
TEST(HostMessages, AMenuChoiceBeforeTheItemsAreAddedOpensNothing) {
  fakehost::Scope fakeHost;
  for (int number : {292, 293}) {
    fakeHost.host().calls.clear();
    EXPECT_EQ(message(number, 0), "") << number;
    std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                         "simGetSimulationTime", "simSetIntegerParameter 0 3"};
    EXPECT_EQ(fakehost::callTexts(), expected) << number;
  }
}

// Stands in for the host function and throws without recording anything, which is why the expected
// calls below show no simGetSimulationTimeStep.
float failingTimeStep() { throw std::runtime_error("time step unavailable"); }

TEST(HostMessages, AFailureInsideAHandlerIsReportedAndTheFrameCompletes) {
  fakehost::Scope fakeHost;
  fakehost::State& host = fakeHost.host();
  host.simulationTime = 0.75f;
  ::simGetSimulationTimeStep = failingTimeStep;
  // Both messages read the time step and so meet the failure. The exception must not leave
  // v_repMessage: it becomes one printed line, after which the time is still cached and the mode
  // restored. Otherwise the host would stay silenced.
  for (int number : {285, 298}) {
    SCOPED_TRACE(number);
    host.calls.clear();
    EXPECT_EQ(message(number), "Quillon: v_repMessage failed: time step unavailable\n");
    std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                         "simGetSimulationTime", "simSetIntegerParameter 0 3"};
    EXPECT_EQ(fakehost::callTexts(), expected);
    EXPECT_FLOAT_EQ(cachedSimulationTime.load(), 0.75f);
  }
}

// Two tasks and three messages: the first two messages run one task each, the third finds none.
// This counts on a queue that is empty at the start, or the first message would run something
// else.
TEST(HostMessages, OneTaskRunsPerMessageAfterTheTimeIsCachedAndBeforeTheModeIsRestored) {
  fakehost::Scope fakeHost;
  fakehost::State& host = fakeHost.host();
  Task start;
  start.kind = START;
  // postTask does not wait for an answer, so this thread can go on to send the message that runs
  // the task. The results stay behind, and the next test clears them away.
  postTask(start);
  postTask(start);
  message(1234);
  std::vector<std::string> expected = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 0",
                                       "simGetSimulationTime", "simStartSimulation",
                                       "simSetIntegerParameter 0 3"};
  EXPECT_EQ(fakehost::callTexts(), expected);
  host.calls.clear();
  message(1234);
  EXPECT_EQ(fakehost::callTexts(), expected);
  host.calls.clear();
  message(1234);
  EXPECT_TRUE(fakehost::callsStartingWith("simStartSimulation").empty());
}

// A service thread's request, made while the host keeps sending one kind of
// message: the message that takes the task also hands its answer over, so the
// waiting thread returns without another message, whatever the message.
TEST(HostMessages, TheMessageThatRunsARequestAlsoAnswersIt) {
  // Results that earlier tests left behind go first: a result of a code no
  // task yields, posted behind them, marks where they end.
  TaskResult marker;
  marker.code = 4242;
  // Posted before the loop, so the loop is sure to meet it and end instead of waiting on an empty
  // queue.
  postResult(marker);
  while (waitResult().code != marker.code) {
  }
  for (int number : {6, 285, 286, 293, 298, 1234}) {
    SCOPED_TRACE(number);
    fakehost::Scope fakeHost;
    // The future lets the test look for the answer with a time limit, which joining the thread
    // could not do. The thread uses the promise by reference, so it must be joined before this
    // pass of the loop ends.
    std::promise<TaskResult> answered;
    std::future<TaskResult> answer = answered.get_future();
    std::thread requester([&answered] {
      Task list;
      list.kind = GETSYNCRTC;
      answered.set_value(requestTask(list));
    });
    // The thread may not have posted its request when the first message goes out, so messages are
    // repeated until one prints the task's line, for at most 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ran = false;
    while (!ran && std::chrono::steady_clock::now() < deadline) {
      ran = message(number).find(" - Task::GETSYNCRTC\n") != std::string::npos;
      if (!ran) {
        // A zero wait merely polls: a message that did not run the task must not have answered it
        // either.
        EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
      }
    }
    EXPECT_TRUE(ran);
    // No message is sent from here on. If the answer needed another one to be handed over, this
    // wait would run out.
    const bool answeredAtOnce = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answeredAtOnce);
    // Never taken, or never answered: fail the request so that its thread ends.
    if (!answeredAtOnce) abandonRequests();
    // Reached on failure too, since the checks above are EXPECTs: leaving with the thread unjoined
    // would terminate the process.
    requester.join();
    TaskResult result = answer.get();
    if (answeredAtOnce) {
      EXPECT_EQ(result.code, 0);
      EXPECT_TRUE(result.names.empty());
    }
  }
}

}  // namespace

// CoppeliaSim 4.6 passes no reply data for 269, 285 and 286, and messages a
// plug-in it loaded on demand through simMsg, which has none: the same
// handling as v_repMessage with reply data, and a null answer.
TEST(HostMessages, NoReplyDataAndTheOnDemandEntryPointHandleAsV_repMessage) {
  fakehost::Scope fakeHost;
  for (int number : {269, 285, 286, 298}) {
    int aux[4] = {0, 0, 0, 0};
    int reply[4] = {-1, -1, -1, -1};
    fakeHost.host().calls.clear();
    EXPECT_EQ(v_repMessage(number, aux, nullptr, reply), nullptr);
    const std::vector<std::string> withReply = fakehost::callTexts();
    EXPECT_EQ(reply[0], -1) << number;  // nothing is held
    fakeHost.host().calls.clear();
    EXPECT_EQ(v_repMessage(number, aux, nullptr, nullptr), nullptr);
    EXPECT_EQ(fakehost::callTexts(), withReply) << number;
    fakeHost.host().calls.clear();
    SSimMsg onDemand = {number, aux, nullptr};
    simMsg(&onDemand);
    EXPECT_EQ(fakehost::callTexts(), withReply) << number;
  }
  fakeHost.host().calls.clear();
  simMsg(nullptr);
  EXPECT_TRUE(fakeHost.host().calls.empty());
}
