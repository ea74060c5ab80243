// The servant called directly on several threads while a thread of the test
// plays the host, running the executor once per "message".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/CachedTime.h"
#include "base/HostApi.h"
#include "service/PoseAngles.h"
#include "service/SimulatorSVC_impl.h"
#include "service/TaskQueue.h"
#include "tests/service/ServiceChecks.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

// Touched by the host thread only while it runs; read by the test after it stopped.
std::vector<std::string> loaded;

// "ok..." loads, anything else fails, so every answer tells whose request it was.
int fakeLoad(const char* path) {
  loaded.push_back(path);
  return std::string(path).compare(0, 2, "ok") == 0 ? 0 : -1;
}

// Runs the executor once per simulated host message on its own thread.
class FakeHostThread {
 public:
  FakeHostThread() : thread_([this] {
      while (!done_) {
        executeNextTask();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }) {}
  ~FakeHostThread() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ServantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loaded.clear();
    simLoadScene = fakeLoad;
    noteRunInProgress(false);
  }
  void TearDown() override { noteRunInProgress(false); }

  // How often the host was asked to start; read while no task runs.
  std::size_t starts() const { return fakehost::callsStartingWith("simStartSimulation").size(); }

  fakehost::Scope fakeHost;
  SimulatorSVC_impl servant_;
};

TEST_F(ServantTest, ReturnCheckPrintsOneLine) {
  struct Case { std::int32_t code; qlv::RETURN_VALUE value; const char* line; };
  const Case cases[] = {
      {0, qlv::RETVAL_OK, " -- SimulatorSVC_impl::returnCheck: ... OK\n"},
      {-2, qlv::RETVAL_UNKNOWN_ERROR, " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {-3, qlv::RETVAL_UNKNOWN_ERROR, " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {-4, qlv::RETVAL_OBJECT_NOT_FOUND, " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
  };
  for (const Case& c : cases) {
    servicetest::CapturedStdout captured;
    TaskResult result;
    result.code = c.code;
    EXPECT_EQ(servant_.returnCheck(result), c.value);
    EXPECT_EQ(captured.text(), c.line);
  }
}

// No host thread runs here: a query that posted a task would never return.
TEST_F(ServantTest, TimeQueriesAnswerFromTheCachedValues) {
  servicetest::CapturedStdout captured;
  cachedSimulationTime = 7.25f;
  cachedTimeStep = 0.025f;
  CORBA::Float time = -1, step = -1;
  EXPECT_EQ(servant_.getSimulationTime(time), qlv::RETVAL_OK);
  EXPECT_EQ(servant_.getSimulationTimeStep(step), qlv::RETVAL_OK);
  EXPECT_EQ(time, 7.25f);
  EXPECT_EQ(step, 0.025f);
  cachedSimulationTime = 0.0f;
  cachedTimeStep = 0.05f;
  EXPECT_EQ(captured.text(), "");
}

// What is set is what is read, also at the pole of roll-pitch-yaw, where
// only yaw - roll is defined and comes back in yaw.
TEST_F(ServantTest, PosesSetAreThePosesRead) {
  servicetest::CapturedStdout captured;
  FakeHostThread host;
  fakehost::addObject(12, "Cuboid", 0);
  const double halfPi = 1.5707963267948966;
  struct Case { RTC::Pose3D set; RTC::Pose3D read; };
  const Case cases[] = {
      {servicetest::pose(1.5, 0, 0.92, 0, 0, 0), servicetest::pose(1.5, 0, 0.92, 0, 0, 0)},
      {servicetest::pose(-2, 3, 0.5, 0.1, -0.2, 0.3), servicetest::pose(-2, 3, 0.5, 0.1, -0.2, 0.3)},
      {servicetest::pose(0, 0, 0, -3, 1.4, 2.5), servicetest::pose(0, 0, 0, -3, 1.4, 2.5)},
      {servicetest::pose(0, 0, 1, 0.3, halfPi, 0.2), servicetest::pose(0, 0, 1, 0, halfPi, -0.1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(servant_.setObjectPose("Cuboid", c.set), qlv::RETVAL_OK);
    // Each field went where it belongs.
    const quillon::HostEulerAngles e = quillon::hostAnglesFromRollPitchYaw(
        quillon::RollPitchYaw{c.set.orientation.r, c.set.orientation.p, c.set.orientation.y});
    EXPECT_EQ(fakeHost.host().orientations[12], (std::vector<float>{static_cast<float>(e.alpha),
                                                                    static_cast<float>(e.beta),
                                                                    static_cast<float>(e.gamma)}));
    EXPECT_EQ(fakeHost.host().positions[12], (std::vector<float>{static_cast<float>(c.set.position.x),
                                                                 static_cast<float>(c.set.position.y),
                                                                 static_cast<float>(c.set.position.z)}));
    RTC::Pose3D pose = servicetest::filledPose(9.0);
    EXPECT_EQ(servant_.getObjectPose("Cuboid", pose), qlv::RETVAL_OK);
    servicetest::expectPoseNear(pose, c.read, 1e-6);
  }
  const std::string out = captured.text();
  EXPECT_EQ(qtest::countOf(out, " - Task::SETOBJECTPOSE: Cuboid\n -- SimulatorSVC_impl::returnCheck: ... OK\n"), 4)
      << out;
  EXPECT_EQ(qtest::countOf(out, " - Task::GETOBJECTPOSE: Cuboid\n -- SimulatorSVC_impl::returnCheck: ... OK\n"), 4);
}

TEST_F(ServantTest, PosesOfAnUnknownObjectAreNotFound) {
  servicetest::CapturedStdout captured;
  FakeHostThread host;
  RTC::Pose3D pose = servicetest::filledPose(9.0);
  EXPECT_EQ(servant_.getObjectPose("Cuboid", pose), qlv::RETVAL_OBJECT_NOT_FOUND);
  servicetest::expectZeroPose(pose);
  EXPECT_EQ(servant_.setObjectPose("Cuboid", servicetest::filledPose(9.0)), qlv::RETVAL_OBJECT_NOT_FOUND);
  EXPECT_EQ(captured.text(),
            " - Task::GETOBJECTPOSE: Cuboid\n --- Failed to get object handle.\n"
            " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"
            " - Task::SETOBJECTPOSE: Cuboid\n --- Failed to get object handle.\n"
            " -- SimulatorSVC_impl::returnCheck: ... FAILED\n");
  EXPECT_TRUE(fakeHost.host().positions.empty());
  EXPECT_TRUE(fakeHost.host().orientations.empty());
}

// A paused run (one the host announced, not yet ended) is continued by a start.
TEST_F(ServantTest, ResumeAsksTheHostToStart) {
  noteRunInProgress(true);
  servicetest::CapturedStdout captured;
  FakeHostThread host;
  EXPECT_EQ(servant_.resume(), qlv::RETVAL_OK);
  EXPECT_EQ(starts(), 1u);
  EXPECT_EQ(captured.text(),
            " - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... OK\n");
  fakeHost.host().startResult = 0;
  EXPECT_EQ(servant_.start(), qlv::RETVAL_UNKNOWN_ERROR);
  EXPECT_EQ(starts(), 2u);
}

// Only a paused run resumes. On a stopped simulation the host would begin a
// new run: the host is not asked, and the refusal is told apart from a
// failure; so is a resume the host refuses (the run is not paused).
TEST_F(ServantTest, AResumeThatIsNoResumeIsRefusedAsSuch) {
  const struct {
    const char* what;
    bool inProgress;
    int hostAnswer;
    qlv::RETURN_VALUE value;
    std::size_t starts;
    const char* lines;
  } cases[] = {
      {"stopped", false, 1, qlv::RETVAL_INVALID_PRECONDITION, 0,
       " - Task::Starting Simulation\n -- Not resumed: the simulation is stopped, not paused (start begins a new "
       "run).\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {"running", true, 0, qlv::RETVAL_INVALID_PRECONDITION, 1,
       " - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
      {"host error", true, -1, qlv::RETVAL_UNKNOWN_ERROR, 1,
       " - Task::Starting Simulation\n -- SimulatorSVC_impl::returnCheck: ... FAILED\n"},
  };
  FakeHostThread host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    noteRunInProgress(c.inProgress);
    fakeHost.host().startResult = c.hostAnswer;
    fakeHost.host().calls.clear();
    servicetest::CapturedStdout captured;
    EXPECT_EQ(servant_.resume(), c.value);
    EXPECT_EQ(starts(), c.starts);
    EXPECT_EQ(captured.text(), c.lines);
  }
  // A start begins the run at once, before the host's message says so.
  noteRunInProgress(false);
  fakeHost.host().startResult = 1;
  servicetest::CapturedStdout captured;
  EXPECT_EQ(servant_.start(), qlv::RETVAL_OK);
  EXPECT_EQ(servant_.resume(), qlv::RETVAL_OK);
}

TEST_F(ServantTest, SynchronisingListIsEmptyWhenNothingIsSynchronised) {
  FakeHostThread host;
  qlv::StringSeq_var paths;
  EXPECT_EQ(servant_.getSynchronizingRTCs(paths.out()), qlv::RETVAL_OK);
  EXPECT_EQ(paths->length(), 0u);
}

// The plug-in ends while a request waits or before it is made: no host message
// will answer it, so it fails, its task is never run, and the next host
// message serves requests again.
TEST_F(ServantTest, RequestsFailOnceThePluginEnds) {
  servicetest::CapturedStdout captured;
  std::atomic<int> waiting{-1};
  std::thread caller([&] { waiting = servant_.start(); });
  abandonRequests();
  caller.join();
  EXPECT_EQ(waiting, qlv::RETVAL_UNKNOWN_ERROR);
  EXPECT_EQ(servant_.loadProject("ok/late"), qlv::RETVAL_UNKNOWN_ERROR);
  executeNextTask();
  EXPECT_EQ(starts(), 0u);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(captured.text(), " -- SimulatorSVC_impl::returnCheck: ... FAILED\n"
                             " -- SimulatorSVC_impl::returnCheck: ... FAILED\n");
  FakeHostThread host;
  EXPECT_EQ(servant_.start(), qlv::RETVAL_OK);
  EXPECT_EQ(starts(), 1u);
}

// Many callers at once, each answer checked against its own request: a load
// of an "ok" path succeeds, every other load and every kill of an unknown name
// fails, the synchronising list succeeds empty.
TEST_F(ServantTest, ConcurrentCallersGetTheirOwnResults) {
  servicetest::CapturedStdout captured;
  FakeHostThread host;
  const int threads = 12, rounds = 40;
  std::atomic<int> wrong{0}, oks{0}, fails{0};
  std::set<std::string> requested;
  std::mutex requestedLock;
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        const std::string tag = std::to_string(t) + "-" + std::to_string(i);
        qlv::RETURN_VALUE expected, got;
        switch ((t + i) % 4) {
          case 0: {
            std::string path = "ok/" + tag;
            { std::lock_guard<std::mutex> lock(requestedLock); requested.insert(path); }
            expected = qlv::RETVAL_OK;
            got = servant_.loadProject(path.c_str());
            break;
          }
          case 1: {
            std::string path = "bad/" + tag;
            { std::lock_guard<std::mutex> lock(requestedLock); requested.insert(path); }
            expected = qlv::RETVAL_UNKNOWN_ERROR;
            got = servant_.loadProject(path.c_str());
            break;
          }
          case 2:
            expected = qlv::RETVAL_UNKNOWN_ERROR;
            got = servant_.killRobotRTC(("Nobody" + tag).c_str());
            break;
          default: {
            qlv::StringSeq_var paths;
            expected = qlv::RETVAL_OK;
            got = servant_.getSynchronizingRTCs(paths.out());
            if (paths->length() != 0) ++wrong;
            break;
          }
        }
        if (got != expected) ++wrong;
        ++(got == qlv::RETVAL_OK ? oks : fails);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(oks + fails, threads * rounds);
  // Every load ran exactly once on the host thread.
  std::multiset<std::string> ran(loaded.begin(), loaded.end());
  EXPECT_EQ(ran.size(), requested.size());
  EXPECT_EQ(std::set<std::string>(loaded.begin(), loaded.end()), requested);
  const std::string out = captured.text();
  EXPECT_EQ(qtest::countOf(out, "returnCheck: ... OK\n"), oks.load());
  EXPECT_EQ(qtest::countOf(out, "returnCheck: ... FAILED\n"), fails.load());
}

}  // namespace
