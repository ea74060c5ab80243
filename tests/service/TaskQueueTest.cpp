// The task queue and executor on the test's thread against the fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/HostApi.h"
#include "service/TaskQueue.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/FakeHost.h"

namespace {

// Installed over simStartSimulation by the test of a throwing action, so it needs the signature of
// the host's start function. The body never returns, which is why it has no return statement.
int throwingStart() { throw std::runtime_error("host exploded"); }

// Sets only kind and subject. Tests that need an argument or a pose fill those in on the returned
// task before posting it.
Task task(std::int32_t kind, const std::string& subject = "") {
  Task t;
  t.kind = kind;
  t.subject = subject;
  return t;
}

// The functions of the host called, in order.
std::vector<std::string> functionsCalled() {
  // Leaves out the arguments, unlike fakehost::callTexts(). The pose tests use it to check which
  // host functions ran and in what order without depending on how float arguments are printed.
  std::vector<std::string> functions;
  for (const fakehost::Call& call : fakehost::state().calls) functions.push_back(call.function);
  return functions;
}

// A result with a code no task yields, posted after the executor ran: taking
// it first proves that the executor posted nothing.
constexpr std::int32_t kMarker = 4242;
// Results leave in the order they were posted. A test that has taken the results it expects and
// then gets kMarker therefore knows that the executor posted no others, and the final waitResult
// has something to return.
void postMarker() {
  TaskResult marker;
  marker.code = kMarker;
  postResult(marker);
}

// Googletest builds a new fixture for each test, so each one starts with a fresh fake host. The
// task and result queues are not reset here: a test has to take every result it causes, or the
// next test would receive the leftovers.
class TaskQueueTest : public ::testing::Test {
 protected:
  // 12.375 is 99/8 and has an exact float form, so the time query test can compare it with ==.
  void SetUp() override {
    answer(0);
    fakeHost.host().simulationTime = 12.375f;
  }

  // What the host's start, stop, pause and scene load answer.
  void answer(int result) {
    // The same answer means different things by kind: 0 turns into code -2 for start, stop and
    // pause, but into 0 for a project load.
    fakehost::State& host = fakeHost.host();
    host.startResult = host.stopResult = host.pauseResult = host.loadSceneResult = result;
  }

  // Posts one task, runs one host message, returns its result and output.
  TaskResult runOne(const Task& t, std::string* output = nullptr) {
    // The capture has to exist before the executor runs and is read before the function returns,
    // because std::cout gets its old buffer back at that point. Everything happens on one thread,
    // so the result must already be posted when waitResult is called. Kinds the executor drops
    // post none and must not be run through here.
    servicetest::CapturedStdout captured;
    postTask(t);
    executeNextTask();
    if (output != nullptr) *output = captured.text();
    return waitResult();
  }

  // Lives from before SetUp until after the test body, and its destructor puts the host function
  // pointers back. A test may therefore overwrite a pointer such as simStartSimulation without
  // restoring it.
  fakehost::Scope fakeHost;
};

// The two rules differ only at zero. The host rule gives 0 for positive values, -2 for 0 and -3
// for anything negative; the negative rule accepts 0 as success too. So 5 gives 0 and 0, 0 gives
// -2 and 0, and -7 gives -3 and -3.
TEST(TaskCodeRules, MapActionResults) {
  struct Case { int value; std::int32_t host; std::int32_t negative; };
  const Case cases[] = {{5, 0, 0}, {1, 0, 0}, {0, -2, 0}, {-1, -3, -3}, {-7, -3, -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(quillon::codeByHostRule(c.value), c.host) << c.value;
    EXPECT_EQ(quillon::codeByNegativeRule(c.value), c.negative) << c.value;
  }
}

// The spawn and pose kinds keep their numbers, and no component kind's task
// takes a number the executor already runs otherwise (or beyond the last it runs).
TEST(TaskKinds, EveryComponentKindHasANumberOfItsOwn) {
  // The numbers are written out so that renumbering a kind fails here, even where all code that
  // uses the constants would still agree with itself.
  const std::pair<std::int32_t, std::int32_t> numbers[] = {
      {SPAWNROBOT, 2},  {SPAWNRANGE, 3},  {SPAWNCAMERA, 4},    {SPAWNACCEL, 15},   {SPAWNGYRO, 16},
      {SPAWNDEPTH, 17}, {SPAWNOBJECT, 18}, {GETOBJECTPOSE, 19}, {SETOBJECTPOSE, 20}, {UNSYNCRTC, 21}};
  for (const auto& n : numbers) EXPECT_EQ(n.first, n.second);
  EXPECT_EQ(lastTaskKind, 21);
  // Starts with the numbers that belong to no component kind. The insert below reports false for a
  // number already present, so it catches a clash with one of these as well as two component kinds
  // sharing a number.
  std::set<std::int32_t> taken = {START,      STOP,       LOADPROJECT,   PAUSE,        KILLRTC,
                                  KILLALLRTC, SYNCRTC,    10,            11,           GETSYNCRTC,
                                  GETSIMTIME, GETSIMSTEP, GETOBJECTPOSE, SETOBJECTPOSE, UNSYNCRTC};
  for (const quillon::ComponentKind& kind : quillon::componentKinds()) {
    EXPECT_TRUE(taken.insert(kind.taskKind).second) << kind.typeName << " " << kind.taskKind;
    EXPECT_TRUE(quillon::isExecutableKind(kind.taskKind)) << kind.typeName;
  }
}

// With no task waiting, the executor has to return instead of blocking: the test has no second
// thread that could post one.
TEST_F(TaskQueueTest, EmptyQueuePrintsAndPostsNothing) {
  servicetest::CapturedStdout captured;
  executeNextTask();
  EXPECT_EQ(captured.text(), "");
  postMarker();
  EXPECT_EQ(waitResult().code, kMarker);
}

// Start, stop and pause go through the host rule, so a host answer of 0 is reported as -2 and not
// as success.
TEST_F(TaskQueueTest, HostOperationsFollowTheHostRule) {
  struct Case { std::int32_t kind; int answer; std::int32_t code; const char* line; const char* call; };
  const Case cases[] = {
      {START, 1, 0, " - Task::Starting Simulation\n", "simStartSimulation"},
      {START, 0, -2, " - Task::Starting Simulation\n", "simStartSimulation"},
      {START, -1, -3, " - Task::Starting Simulation\n", "simStartSimulation"},
      {STOP, 1, 0, " - Task::Stopping Simulation\n", "simStopSimulation"},
      {STOP, 0, -2, " - Task::Stopping Simulation\n", "simStopSimulation"},
      {STOP, -1, -3, " - Task::Stopping Simulation\n", "simStopSimulation"},
      {PAUSE, 1, 0, " - Task::Pausing Simulation\n", "simPauseSimulation"},
      {PAUSE, 0, -2, " - Task::Pausing Simulation\n", "simPauseSimulation"},
      {PAUSE, -1, -3, " - Task::Pausing Simulation\n", "simPauseSimulation"},
  };
  for (const Case& c : cases) {
    answer(c.answer);
    // The call log grows over the whole test. Clearing it for each case lets the comparison below
    // show that the task made exactly one host call.
    fakeHost.host().calls.clear();
    std::string output;
    TaskResult result = runOne(task(c.kind), &output);
    EXPECT_EQ(result.code, c.code) << c.line << " answered " << c.answer;
    EXPECT_EQ(output, c.line);
    EXPECT_EQ(fakehost::callTexts(), std::vector<std::string>{c.call});
    EXPECT_TRUE(result.names.empty());
  }
}

// A load follows the negative rule: 0 and 1 both give code 0, and only -1 gives -3. The printed
// line carries the host's raw answer, not the code.
TEST_F(TaskQueueTest, LoadProjectPrintsTheHostResult) {
  struct Case { int answer; std::int32_t code; };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{-1, -3}}) {
    answer(c.answer);
    fakeHost.host().calls.clear();
    std::string output;
    TaskResult result = runOne(task(LOADPROJECT, "/scenes/arm.json"), &output);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(output, " - Task::Loading Project: /scenes/arm.json\n -- ret = " +
                          std::to_string(c.answer) + "\n");
    // Filtered by prefix because the load is surrounded by calls that read and set the
    // error-report mode, which are checked in the next test.
    EXPECT_EQ(fakehost::callsStartingWith("simLoadScene"), std::vector<std::string>{"simLoadScene /scenes/arm.json"});
  }
}

// The executor runs with the host's reports off (the plug-in's mode during a
// message). A failed load is made with the host keeping its reason, which
// follows the result line; the mode is put back, and a message the host kept
// before is left to its owner when the load succeeds.
TEST_F(TaskQueueTest, AFailedLoadPrintsTheHostsReason) {
  // The same in each case: read the report mode (parameter 0), set it to 1, then load. The mode
  // has to be on before the load, since the fake keeps a reason only while it is nonzero.
  const std::vector<std::string> keptCalls = {"simGetIntegerParameter 0", "simSetIntegerParameter 0 1",
                                              "simLoadScene /scenes/arm.json"};
  struct Case {
    const char* what;
    int answer;
    const char* hostReason;  // what a failing load keeps
    const char* keptBefore;  // the host's last error before the task
    const char* reasonLine;
    std::vector<std::string> callsAfterLoad;
    const char* keptAfter;
  };
  // With a reason, the text buffer is fetched, released and only then the mode restored. Without
  // one, simGetLastError gives null and there is nothing to release. After a successful load
  // simGetLastError must not be called at all, because reading the older message would clear it.
  const Case cases[] = {
      {"missing file", -1, "cannot read '/scenes/arm.json': no such file", "",
       " --- simLoadScene: cannot read '/scenes/arm.json': no such file\n",
       {"simGetLastError", "simReleaseBuffer:lastError", "simSetIntegerParameter 0 0"}, ""},
      {"no reason given", -1, "", "", "", {"simGetLastError", "simSetIntegerParameter 0 0"}, ""},
      {"loaded, an older message kept", 1, "", "simGetObjectHandle: no object named 'x'", "",
       {"simSetIntegerParameter 0 0"}, "simGetObjectHandle: no object named 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakehost::State& host = fakeHost.host();
    answer(c.answer);
    host.loadSceneError = c.hostReason;
    host.lastError = c.keptBefore;
    // The executor is expected to restore the mode it found. Starting from 0 makes a mode left at
    // 1 visible in the check after the run.
    host.errorReportMode = 0;
    host.calls.clear();
    std::string output;
    TaskResult result = runOne(task(LOADPROJECT, "/scenes/arm.json"), &output);
    EXPECT_EQ(result.code, c.answer < 0 ? -3 : 0);
    EXPECT_EQ(output, " - Task::Loading Project: /scenes/arm.json\n -- ret = " + std::to_string(c.answer) + "\n" +
                          c.reasonLine);
    std::vector<std::string> calls = keptCalls;
    calls.insert(calls.end(), c.callsAfterLoad.begin(), c.callsAfterLoad.end());
    EXPECT_EQ(fakehost::callTexts(), calls);
    EXPECT_EQ(host.errorReportMode, 0);
    EXPECT_EQ(host.lastError, c.keptAfter);
    // Buffers handed out and not yet released are listed here, so an empty list shows that the
    // reason's text was given back.
    EXPECT_TRUE(host.outstanding.empty());
  }
}

// Each spawn kind prints its first line, hands subject and argument to its
// spawn, which looks the object up and fails: the negative rule gives -3.
TEST_F(TaskQueueTest, SpawnKindsPrintTheirLineAndFailForAMissingObject) {
  // No object is registered in the fake, so the lookup of Ghost answers -1.
  struct Case { std::int32_t kind; const char* line; const char* spawnLine; };
  const Case cases[] = {
      {SPAWNROBOT, " - Task::SpawnRobot\n", " -- Spawning RTC (objectName = Ghost)\n"},
      {SPAWNRANGE, " - Task::Spawnrange\n", " -- Spawning RTC (objectName = Ghost)\n"},
      {SPAWNCAMERA, " - Task::SpawnCamera\n", " -- Spawning Camera RTC (objectName = Ghost)\n"},
      {SPAWNACCEL, " - Task::Spawnaccel\n", " -- Spawning AccelerometerRTC (objectName = Ghost)\n"},
      {SPAWNGYRO, " - Task::Spawngyro\n", " -- Spawning GyroRTC (objectName = Ghost)\n"},
      {SPAWNDEPTH, " - Task::Spawndepth\n", " -- Spawning Depth RTC (objectName = Ghost)\n"},
      {SPAWNOBJECT, " - Task::SpawnObject\n", " -- Spawning Object RTC (objectName = Ghost)\n"},
  };
  for (const Case& c : cases) {
    fakeHost.host().calls.clear();
    Task t = task(c.kind, "Ghost");
    t.argument = "exec_cxt.periodic.rate=10";
    std::string output;
    TaskResult result = runOne(t, &output);
    EXPECT_EQ(result.code, -3) << c.line;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // Text that a spawn prints after its first line is left open.
    EXPECT_EQ(output.rfind(std::string(c.line) + c.spawnLine, 0), 0u) << output;
    // The lookup is the only host call: a spawn has to stop at a missing object before it asks the
    // host for anything else.
    EXPECT_EQ(fakehost::callTexts(), std::vector<std::string>{"simGetObjectHandle Ghost"}) << c.line;
  }
}

TEST_F(TaskQueueTest, KillAllWithNothingRegisteredSucceeds) {
  std::string output;
  TaskResult result = runOne(task(KILLALLRTC), &output);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(output.rfind(" - Task::KillAllRTC\n", 0), 0u) << output;
}

// Kinds 10 and 11 differ from unknown ones in that they do post a result, with code 0. They still
// print nothing and never reach the host.
TEST_F(TaskQueueTest, ReservedKindsSucceedSilently) {
  for (std::int32_t kind : {10, 11}) {
    std::string output;
    TaskResult result = runOne(task(kind, "ignored"), &output);
    EXPECT_EQ(result.code, 0) << kind;
    EXPECT_EQ(output, "") << kind;
  }
  EXPECT_TRUE(fakehost::callTexts().empty());
}

// The executor is driven by hand here, because runOne would wait for a result that is never
// posted. The first value, lastTaskKind + 1, is 22 and tests the upper edge of the range.
TEST_F(TaskQueueTest, UnknownKindsAreDroppedWithoutResult) {
  for (std::int32_t kind : {lastTaskKind + 1, 25, 1000, -1, -7}) {
    servicetest::CapturedStdout captured;
    postTask(task(kind, "x"));
    executeNextTask();
    EXPECT_EQ(captured.text(), "") << kind;
    postMarker();
    EXPECT_EQ(waitResult().code, kMarker) << kind;
  }
  EXPECT_TRUE(fakehost::callTexts().empty());
}

// Such a task would wait for an answer forever: the request fails at once
// and leaves nothing in the queue.
TEST_F(TaskQueueTest, RequestsOfKindsTheExecutorDropsFailAtOnce) {
  // No executor runs in this test, so requestTask has to answer by itself. takeTask gives kind -1
  // when no task is waiting.
  for (std::int32_t kind : {lastTaskKind + 1, -1}) {
    servicetest::CapturedStdout captured;
    EXPECT_EQ(requestTask(task(kind, "x")).code, -3) << kind;
    EXPECT_EQ(takeTask().kind, -1) << kind;
    EXPECT_EQ(captured.text(), "");
  }
}

// The relative handle -1 in the expected calls stands for the world frame. The host's three angles
// are not roll, pitch and yaw: a turn about z alone reads the same in both (1.25), but in the last
// case the host's (pi/2, pi/2, 0) becomes roll pi/2, pitch 0, yaw pi/2. Both take x to y, y to z
// and z to x.
TEST_F(TaskQueueTest, GetObjectPoseGivesRollPitchYawInTheWorld) {
  fakehost::State& host = fakeHost.host();
  fakehost::addObject(7, "Cam", 9);
  host.positions[7] = {1.0f, -2.0f, 0.5f};
  const float halfPi = 1.57079633f;
  struct Case { std::vector<float> hostAngles; double roll, pitch, yaw; };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, 0.0, 0.0, 0.0},
      {{0.0f, 0.0f, 1.25f}, 0.0, 0.0, 1.25},
      // The host's angles of a camera looking along the world's x, up the world's z.
      {{halfPi, halfPi, 0.0f}, halfPi, 0.0, halfPi},
  };
  for (const Case& c : cases) {
    host.orientations[7] = c.hostAngles;
    host.calls.clear();
    std::string output;
    TaskResult result = runOne(task(GETOBJECTPOSE, "Cam"), &output);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(output, " - Task::GETOBJECTPOSE: Cam\n");
    EXPECT_EQ(fakehost::callTexts(),
              (std::vector<std::string>{"simGetObjectHandle Cam", "simGetObjectPosition 7 -1",
                                        "simGetObjectOrientation 7 -1"}));
    // The coordinates pass through unchanged and have exact float forms, so they are compared
    // exactly. The angles are converted and get a tolerance.
    EXPECT_EQ(result.pose.x, 1.0);
    EXPECT_EQ(result.pose.y, -2.0);
    EXPECT_EQ(result.pose.z, 0.5);
    EXPECT_NEAR(result.pose.roll, c.roll, 1e-6) << c.hostAngles[2];
    EXPECT_NEAR(result.pose.pitch, c.pitch, 1e-6) << c.hostAngles[2];
    EXPECT_NEAR(result.pose.yaw, c.yaw, 1e-6) << c.hostAngles[2];
  }
}

// The reverse of the last case above: roll and yaw of pi/2 have to reach the host as (pi/2, pi/2,
// 0). With the host's second angle at pi/2, its first and third turn about the same axis, so only
// their sum is determined. The test fixes the split with the whole turn in the first angle and
// zero in the third.
TEST_F(TaskQueueTest, SetObjectPoseGivesTheHostItsAnglesInTheWorld) {
  fakehost::State& host = fakeHost.host();
  fakehost::addObject(7, "Cam", 9);
  const double halfPi = 1.5707963267948966;
  Task t = task(SETOBJECTPOSE, "Cam");
  t.pose.x = 0.25;
  t.pose.y = 3.5;
  t.pose.z = -1.0;
  t.pose.roll = halfPi;
  t.pose.yaw = halfPi;
  std::string output;
  TaskResult result = runOne(t, &output);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(output, " - Task::SETOBJECTPOSE: Cam\n");
  // The order matters on failure: orientation goes first, so when the host refuses it the position
  // is left alone, as the next test shows.
  EXPECT_EQ(functionsCalled(),
            (std::vector<std::string>{"simGetObjectHandle", "simSetObjectOrientation", "simSetObjectPosition"}));
  EXPECT_EQ(host.positions[7], (std::vector<float>{0.25f, 3.5f, -1.0f}));
  ASSERT_EQ(host.orientations[7].size(), 3u);
  EXPECT_NEAR(host.orientations[7][0], halfPi, 1e-6);
  EXPECT_NEAR(host.orientations[7][1], halfPi, 1e-6);
  EXPECT_NEAR(host.orientations[7][2], 0.0, 1e-6);
}

// An object without a handle gives -4; a failed read or write, or a pose that is not finite, gives
// -3. setPoseFails affects only the setters. The read of Cam fails because the fake has no
// position stored for it.
TEST_F(TaskQueueTest, PoseTasksFail) {
  fakehost::State& host = fakeHost.host();
  fakehost::addObject(7, "Cam", 9);  // the fake holds no pose for it: its reads fail
  host.setPoseFails = true;
  const double nan = std::nan("");
  struct Case {
    std::int32_t kind;
    const char* subject;
    double x, z, yaw;
    std::int32_t code;
    const char* lines;
    std::vector<std::string> functions;
  };
  // 1e39 is finite as a double but lies above the largest float, about 3.4e38. It is refused
  // because the host takes floats, so checking only the double would let it through.
  const Case cases[] = {
      {GETOBJECTPOSE, "Ghost", 0, 0, 0, -4, " - Task::GETOBJECTPOSE: Ghost\n --- Failed to get object handle.\n",
       {"simGetObjectHandle"}},
      {SETOBJECTPOSE, "Ghost", 0, 0, 0, -4, " - Task::SETOBJECTPOSE: Ghost\n --- Failed to get object handle.\n",
       {"simGetObjectHandle"}},
      {GETOBJECTPOSE, "Cam", 0, 0, 0, -3, " - Task::GETOBJECTPOSE: Cam\n --- Failed to get the object's pose.\n",
       {"simGetObjectHandle", "simGetObjectPosition"}},
      {SETOBJECTPOSE, "Cam", 0, 0, 0, -3, " - Task::SETOBJECTPOSE: Cam\n --- Failed to set the object's pose.\n",
       {"simGetObjectHandle", "simSetObjectOrientation"}},
      // Refused before the host is asked, even for an object it does not know.
      {SETOBJECTPOSE, "Ghost", nan, 0, 0, -3, " - Task::SETOBJECTPOSE: Ghost\n --- The pose is not finite.\n", {}},
      {SETOBJECTPOSE, "Cam", 0, 0, HUGE_VAL, -3, " - Task::SETOBJECTPOSE: Cam\n --- The pose is not finite.\n", {}},
      {SETOBJECTPOSE, "Cam", 0, 1e39, 0, -3, " - Task::SETOBJECTPOSE: Cam\n --- The pose is not finite.\n", {}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    Task t = task(c.kind, c.subject);
    t.pose.x = c.x;
    t.pose.z = c.z;
    t.pose.yaw = c.yaw;
    std::string output;
    TaskResult result = runOne(t, &output);
    EXPECT_EQ(result.code, c.code) << c.lines;
    EXPECT_EQ(output, c.lines);
    EXPECT_EQ(functionsCalled(), c.functions) << c.lines;
    // A failed task answers with a zero pose. For the refused poses this also shows that the input
    // is not echoed back in the result.
    EXPECT_EQ(result.pose.x, 0.0);
    EXPECT_EQ(result.pose.yaw, 0.0);
  }
  EXPECT_TRUE(host.positions.empty());
  EXPECT_TRUE(host.orientations.empty());
}

// Each executeNextTask stands for one host message and may run only one of the three waiting
// tasks.
TEST_F(TaskQueueTest, OneTaskPerMessageInPostingOrder) {
  answer(1);
  postTask(task(START));
  postTask(task(LOADPROJECT, "a.json"));
  postTask(task(PAUSE));
  const char* lines[] = {" - Task::Starting Simulation\n",
                         " - Task::Loading Project: a.json\n -- ret = 1\n",
                         " - Task::Pausing Simulation\n"};
  // The lists are cumulative, because the call log is not cleared between messages.
  const std::vector<std::string> calls[] = {{"simStartSimulation"}, {"simStartSimulation", "simLoadScene a.json"},
                                            {"simStartSimulation", "simLoadScene a.json", "simPauseSimulation"}};
  for (int message = 0; message < 3; ++message) {
    servicetest::CapturedStdout captured;
    executeNextTask();
    EXPECT_EQ(captured.text(), lines[message]);
    // The load's error-report mode calls aside.
    std::vector<std::string> made = fakehost::callTexts();
    // Matches both the get and the set call for parameter 0, which the load makes around
    // simLoadScene.
    const auto modeCall = [](const std::string& call) { return call.find("IntegerParameter 0") != std::string::npos; };
    made.erase(std::remove_if(made.begin(), made.end(), modeCall), made.end());
    EXPECT_EQ(made, calls[message]);
  }
  // Codes are worked out when a task runs. With the host now answering 0, a start evaluated only
  // on retrieval would give -2 instead of the 0 expected below.
  answer(0);
  // The results wait in the result queue in execution order.
  postMarker();
  EXPECT_EQ(waitResult().code, 0);
  EXPECT_EQ(waitResult().code, 0);
  EXPECT_EQ(waitResult().code, 0);
  EXPECT_EQ(waitResult().code, kMarker);
}

// The three tasks are identical, so only the answer set just before each run tells the results
// apart: 1, 0 and -1 become 0, -2 and -3, taken in that order.
TEST_F(TaskQueueTest, ResultsLeaveInExecutionOrder) {
  const int answers[] = {1, 0, -1};
  for (int i = 0; i < 3; ++i) postTask(task(START));
  for (int result : answers) {
    answer(result);
    executeNextTask();
  }
  EXPECT_EQ(waitResult().code, 0);
  EXPECT_EQ(waitResult().code, -2);
  EXPECT_EQ(waitResult().code, -3);
}

// An empty list counts as success: code 0 with no names.
TEST_F(TaskQueueTest, SynchronisingListWithNothingSynchronised) {
  std::string output;
  TaskResult result = runOne(task(GETSYNCRTC), &output);
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.names.empty());
  EXPECT_EQ(output, " - Task::GETSYNCRTC\n");
}

// Only the start of the output is fixed, as the kill may print more about the name it did not
// find.
TEST_F(TaskQueueTest, KillOfAnUnknownNameFails) {
  std::string output;
  TaskResult result = runOne(task(KILLRTC, "NoSuchRTC0"), &output);
  EXPECT_EQ(result.code, -3);
  EXPECT_EQ(output.rfind(" - Task::KillRTC\n", 0), 0u) << output;
}

// The value comes back as the float the host gave, hence the exact comparisons. SetUp sets only
// the time; the step of 0.05 is the fake state's own default.
TEST_F(TaskQueueTest, TimeQueriesCarryTheHostValue) {
  std::string output;
  TaskResult time = runOne(task(GETSIMTIME), &output);
  EXPECT_EQ(time.code, 0);
  EXPECT_EQ(time.value, 12.375f);
  EXPECT_EQ(output, " - Task::GETSIMTIME\n");
  TaskResult step = runOne(task(GETSIMSTEP), &output);
  EXPECT_EQ(step.code, 0);
  EXPECT_EQ(step.value, 0.05f);
  EXPECT_EQ(output, " - Task::GETSIMSTEP\n");
}

// The exception must not leave executeNextTask, and a result still has to be posted or whoever
// waits for this task would get no answer. The marker at the end shows that the failure is
// answered once, not twice.
TEST_F(TaskQueueTest, AThrowingActionStillAnswersAsFailure) {
  simStartSimulation = throwingStart;
  std::string output;
  TaskResult result = runOne(task(START), &output);
  EXPECT_EQ(result.code, -3);
  EXPECT_NE(output.find("host exploded"), std::string::npos) << output;
  postMarker();
  EXPECT_EQ(waitResult().code, kMarker);
}

}  // namespace
