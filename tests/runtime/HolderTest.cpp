// RTCHolder against real components (test probes) in tick-driven contexts
// of this process's manager.
#include "runtime/RTCHolder.h"

#include <gtest/gtest.h>

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/OpenHRPExecutionContext.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/CachedTime.h"
#include "runtime/ConcurrentDeactivation.h"
#include "runtime/ContextRelease.h"
#include "runtime/HolderTiming.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/runtime/TestManager.h"

namespace {

std::string capture(const std::function<void()>& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

struct Probe {
  RTC::RTObject_impl* impl;
  std::string instance;
  RTC::RTObject_ptr ref() const { return impl->getObjRef(); }
};

Probe makeProbe(const std::string& extra = "") {
  RTC::RTObject_impl* impl = testmanager::createProbe(extra);
  EXPECT_NE(impl, nullptr);
  return Probe{impl, impl->getInstanceName()};
}

int deletedContexts = 0;

// A tick-driven context that counts its deletions; told so, it answers no
// object reference of its own.
class CountedContext : public RTC::OpenHRPExecutionContext {
 public:
  explicit CountedContext(bool nilReference = false) : nilReference_(nilReference) {}
  // Its thread ends at once; joined before the base classes go, which the
  // thread's start still reads.
  ~CountedContext() override {
    wait();
    ++deletedContexts;
  }
  RTC::ExecutionContextService_ptr getObjRef() override {
    return nilReference_ ? RTC::ExecutionContextService::_nil() : RTC::OpenHRPExecutionContext::getObjRef();
  }

 private:
  bool nilReference_;
};

// A context made for a component as its synchronisation makes one: at the
// component's rate, with the component added, started.
CountedContext* contextFor(RTC::RTObject_ptr component, double rate) {
  CountedContext* context = new CountedContext;
  EXPECT_EQ(context->set_rate(rate), RTC::RTC_OK);
  EXPECT_EQ(context->add_component(component), RTC::RTC_OK);
  EXPECT_EQ(context->start(), RTC::RTC_OK);
  return context;
}

class HolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmanager::manager();
    probe::clearLog();
    // No step known: registrations say nothing of it unless a test sets one.
    cachedTimeStep = 0.0f;
  }
  void TearDown() override { holder.clear(); }
  RTCHolder holder;
};

TEST_F(HolderTest, RegistersSpawnedComponentWithItsOwnContextAndPeriod) {
  Probe p = makeProbe("exec_cxt.periodic.rate=10");
  bool added = false;
  EXPECT_EQ(capture([&] { added = holder.add(p.ref(), "cam1", nullptr); }),
            " - Registering RTC(cam1) in RTCHolder\n -- ExtraEC is nil. Default EC[0] is used.\n");
  EXPECT_TRUE(added);
  ASSERT_EQ(holder.entries().size(), 1u);
  const HolderEntry& e = holder.entries()[0];
  EXPECT_TRUE(e.ownContext);
  EXPECT_EQ(e.name, "cam1");
  EXPECT_TRUE(e.rtc->_is_equivalent(p.ref()));
  EXPECT_EQ(e.extraContext, nullptr);
  EXPECT_EQ(e.period, quillon::periodOfRate(10.0));
  EXPECT_EQ(e.elapsed, 0.0f);
  EXPECT_TRUE(holder.synchronizingNames().empty());
  // Registration neither activates nor ticks.
  EXPECT_TRUE(probe::logOf(p.instance) == std::vector<std::string>{"onInitialize"});
}

TEST_F(HolderTest, RegistrationSaysWhenTheStepOrARunningSimulationHoldsTheComponentBack) {
  cachedTimeStep = 0.05f;
  const std::string registered = " -- ExtraEC is nil. Default EC[0] is used.\n";
  Probe fast = makeProbe();
  Probe spawnedFast = makeProbe("exec_cxt.periodic.rate=1000");
  Probe slow = makeProbe("exec_cxt.periodic.rate=15");
  Probe exact = makeProbe("exec_cxt.periodic.rate=20");
  // Said of a synchronised component, which may take its time from its
  // rate; a spawned one runs once per step by design.
  EXPECT_EQ(capture([&] { holder.add(fast.ref(), "ns/fast", quillon::OwnedContext(contextFor(fast.ref(), 1000.0))); }),
            " - Registering RTC(ns/fast) in RTCHolder\n"
            " -- EC period 0.001 s is below the simulation step 0.05 s: RTC(ns/fast) executes once per step, at 20 "
            "Hz.\n");
  EXPECT_EQ(capture([&] { holder.add(spawnedFast.ref(), "spawnedFast", nullptr); }),
            " - Registering RTC(spawnedFast) in RTCHolder\n" + registered);
  capture([&] { holder.startAll(); });
  EXPECT_EQ(capture([&] { holder.add(slow.ref(), "slow", nullptr); }),
            " - Registering RTC(slow) in RTCHolder\n" + registered +
                " -- The simulation runs: RTC(slow) is activated at its next start.\n");
  capture([&] { holder.stopAll(); });
  EXPECT_EQ(capture([&] { holder.add(exact.ref(), "exact", nullptr); }),
            " - Registering RTC(exact) in RTCHolder\n" + registered);
  // As it said: not activated before the next start.
  holder.stepAll(0.05f);
  holder.stepAll(0.05f);
  EXPECT_EQ(probe::countOf(slow.instance, "onActivated"), 0);
}

TEST_F(HolderTest, DuplicateNameIsRefusedSilentlyAndTheFirstEntryStays) {
  Probe first = makeProbe("exec_cxt.periodic.rate=10");
  Probe second = makeProbe("exec_cxt.periodic.rate=20");
  capture([&] { holder.add(first.ref(), "obj", nullptr); });
  bool added = true;
  EXPECT_EQ(capture([&] { added = holder.add(second.ref(), "obj", nullptr); }), "");
  EXPECT_FALSE(added);
  ASSERT_EQ(holder.entries().size(), 1u);
  EXPECT_TRUE(holder.entries()[0].rtc->_is_equivalent(first.ref()));
  EXPECT_EQ(holder.entries()[0].period, quillon::periodOfRate(10.0));
  // Names compare exactly and case-sensitively.
  capture([&] { EXPECT_TRUE(holder.add(second.ref(), "Obj", nullptr)); });
}

TEST_F(HolderTest, RefusesAComponentWhoseContextZeroIsNotTickDriven) {
  Probe p = makeProbe("test.noContext=1");
  bool added = true;
  EXPECT_EQ(capture([&] { added = holder.add(p.ref(), "n", nullptr); }),
            " - Registering RTC(n) in RTCHolder\n -- ExtraEC is nil. Default EC[0] is used.\n"
            " -- Execution Context [0] is not ExtTrigExecutionContext. Failed.\n");
  EXPECT_FALSE(added);
  EXPECT_TRUE(holder.entries().empty());
}

TEST_F(HolderTest, RefusesAGivenContextThatIsNotTickDriven) {
  Probe p = makeProbe();
  CountedContext* context = new CountedContext(true);
  const int before = deletedContexts;
  bool added = true;
  EXPECT_EQ(capture([&] { added = holder.add(p.ref(), "n", quillon::OwnedContext(context)); }),
            " - Registering RTC(n) in RTCHolder\n"
            " -- Given Extra Execution Context is not ExtTrigExecutionContext. Failed.\n");
  EXPECT_FALSE(added);
  EXPECT_TRUE(holder.entries().empty());
  // Given to the holder, the context goes with the refusal.
  EXPECT_EQ(deletedContexts, before + 1);
}

TEST_F(HolderTest, ARefusedSynchronisationReleasesItsContextAndLeavesTheComponentOutOfIt) {
  Probe held = makeProbe("exec_cxt.periodic.rate=10");
  Probe second = makeProbe("exec_cxt.periodic.rate=20");
  capture([&] { ASSERT_TRUE(holder.add(held.ref(), "x", quillon::OwnedContext(contextFor(held.ref(), 10.0)))); });
  CountedContext* refused = contextFor(second.ref(), 20.0);
  OpenRTM::ExtTrigExecutionContextService_var ref =
      OpenRTM::ExtTrigExecutionContextService::_narrow(refused->getObjRef());
  const int before = deletedContexts;
  EXPECT_FALSE(holder.add(second.ref(), "x", quillon::OwnedContext(refused)));
  EXPECT_EQ(deletedContexts, before + 1);
  EXPECT_THROW(ref->get_rate(), CORBA::OBJECT_NOT_EXIST);
  // Stopped and taken out: the component was told, holds no reference to
  // the context, and exits without calling it.
  EXPECT_EQ(probe::logOf(second.instance), (std::vector<std::string>{"onInitialize", "onShutdown"}));
  RTC::ExecutionContextList_var participating = second.ref()->get_participating_contexts();
  EXPECT_EQ(participating->length(), 0u);
  EXPECT_EQ(second.ref()->exit(), RTC::RTC_OK);
  // The first entry is as it was.
  ASSERT_EQ(holder.entries().size(), 1u);
  EXPECT_TRUE(holder.entries()[0].rtc->_is_equivalent(held.ref()));
  EXPECT_EQ(holder.entries()[0].ecService->get_rate(), 10.0);
}

struct TimingCase {
  double rate;
  float step;
  std::vector<int> ticks;       // ticks at steps 1..4
  std::vector<float> elapsed;   // elapsed after steps 1..4
};

TEST_F(HolderTest, StepsTickAnEntryWhenItsPeriodHasElapsed) {
  const TimingCase cases[] = {
      {10.0, 0.05f, {0, 1, 0, 1}, {0.05f, 0.0f, 0.05f, 0.0f}},
      {20.0, 0.05f, {1, 1, 1, 1}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {1000.0, 0.05f, {1, 1, 1, 1}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.rate);
    RTCHolder local;
    Probe p = makeProbe("exec_cxt.periodic.rate=" + std::to_string(c.rate));
    capture([&] {
      local.add(p.ref(), p.instance, nullptr);
      local.startAll();
    });
    int callbacks = 0;
    for (size_t step = 0; step < c.ticks.size(); ++step) {
      local.stepAll(c.step);
      int now = static_cast<int>(probe::logOf(p.instance).size()) - 1;  // minus onInitialize
      EXPECT_EQ(now - callbacks, c.ticks[step]) << "step " << step + 1;
      callbacks = now;
      EXPECT_EQ(local.entries()[0].elapsed, c.elapsed[step]) << "step " << step + 1;
    }
    std::vector<std::string> expected = {"onInitialize", "onActivated"};
    while (expected.size() < static_cast<size_t>(callbacks) + 1) expected.push_back("onExecute");
    EXPECT_EQ(probe::logOf(p.instance), expected);
    capture([&] { local.killall(); });
  }
}

// A run of 62 steps of 0.05 s: the first tick only activates, every later
// one executes; a rate that is not a whole number of steps keeps its average
// (15 Hz: 3.1 s × 15 = 46 ticks), a rate above the step rate runs once per step.
TEST_F(HolderTest, ExecutionsPerRunFollowTheContextsRateUpToTheStepRate) {
  const struct {
    double rate;
    int executions;
  } cases[] = {{1000.0, 61}, {30.0, 61}, {15.0, 45}, {7.0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    RTCHolder local;
    Probe p = makeProbe("exec_cxt.periodic.rate=" + std::to_string(c.rate));
    capture([&] {
      local.add(p.ref(), p.instance, nullptr);
      local.startAll();
    });
    for (int step = 0; step < 62; ++step) local.stepAll(0.05f);
    EXPECT_EQ(probe::countOf(p.instance, "onActivated"), 1);
    EXPECT_EQ(probe::countOf(p.instance, "onExecute"), c.executions);
    capture([&] { local.killall(); });
  }
}

TEST_F(HolderTest, AStartResetsAComponentLeftInErrorByTheLastRun) {
  Probe p = makeProbe("exec_cxt.periodic.rate=20");
  capture([&] {
    holder.add(p.ref(), "p", nullptr);
    holder.startAll();
  });
  holder.stepAll(0.05f);  // onActivated
  p.impl->getProperties()["test.failExecute"] = "1";
  holder.stepAll(0.05f);  // onExecute fails
  holder.stepAll(0.05f);  // into the error state
  const HolderEntry& e = holder.entries()[0];
  ASSERT_EQ(e.ecService->get_component_state(p.ref()), RTC::ERROR_STATE);
  capture([&] { holder.stopAll(); });
  EXPECT_EQ(e.ecService->get_component_state(p.ref()), RTC::ERROR_STATE);

  p.impl->getProperties()["test.failExecute"] = "0";
  probe::clearLog();
  EXPECT_EQ(capture([&] { holder.startAll(); }),
            " - Starting RobotRTC(p)\n -- EC interval = 0.05\n -- Resetting RTC(p) from its error state.\n"
            " -- Succeeded.\n");
  holder.stepAll(0.05f);
  holder.stepAll(0.05f);
  EXPECT_EQ(probe::logOf(p.instance), (std::vector<std::string>{"onReset", "onActivated", "onExecute"}));
  EXPECT_EQ(e.ecService->get_component_state(p.ref()), RTC::ACTIVE_STATE);
  // A healthy component is not reset.
  capture([&] { holder.stopAll(); });
  EXPECT_EQ(capture([&] { holder.startAll(); }), " - Starting RobotRTC(p)\n -- EC interval = 0.05\n -- Succeeded.\n");
  EXPECT_EQ(probe::countOf(p.instance, "onReset"), 1);
}

TEST_F(HolderTest, StartTicksBeforeActivatingAndReportsARefusedActivation) {
  Probe p = makeProbe("exec_cxt.periodic.rate=10");
  capture([&] { holder.add(p.ref(), "p", nullptr); });
  EXPECT_EQ(capture([&] { holder.startAll(); }),
            " - Starting RobotRTC(p)\n -- EC interval = 0.1\n -- Succeeded.\n");
  // Ticked first, then activated: the activation waits for the next tick.
  EXPECT_EQ(probe::countOf(p.instance, "onActivated"), 0);
  holder.stepAll(0.1f);
  EXPECT_EQ(probe::countOf(p.instance, "onActivated"), 1);

  // Started again while active: the tick executes it, the activation is refused.
  EXPECT_EQ(capture([&] { holder.startAll(); }),
            " - Starting RobotRTC(p)\n -- EC interval = 0.1\n -- Failed.\n -- ActivatingComponent returns " +
                std::to_string(static_cast<int>(RTC::PRECONDITION_NOT_MET)) + "\n");
  EXPECT_EQ(probe::countOf(p.instance, "onExecute"), 1);
  EXPECT_EQ(holder.entries().size(), 1u);
}

TEST_F(HolderTest, StopDeactivatesThenTicksAndKeepsTheRate) {
  Probe p = makeProbe("exec_cxt.periodic.rate=10");
  capture([&] {
    holder.add(p.ref(), "p", nullptr);
    holder.startAll();
  });
  holder.stepAll(0.1f);   // onActivated
  holder.stepAll(0.05f);  // not due: elapsed 0.05
  probe::clearLog();
  EXPECT_EQ(capture([&] { holder.stopAll(); }), " - Stopping RobotRTC(p)\n");
  EXPECT_EQ(probe::logOf(p.instance), std::vector<std::string>{"onDeactivated"});
  EXPECT_EQ(holder.entries()[0].elapsed, 0.0f);
  EXPECT_EQ(holder.entries()[0].ecService->get_rate(), 10.0);
  EXPECT_EQ(holder.entries()[0].ecService->get_component_state(p.ref()), RTC::INACTIVE_STATE);
  // Stopped entries are still ticked by steps, and start again at the next start.
  capture([&] { holder.startAll(); });
  holder.stepAll(0.1f);
  EXPECT_EQ(probe::countOf(p.instance, "onActivated"), 1);
}

TEST_F(HolderTest, KillResults) {
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.kill("absent"), -1); }), "");

  Probe active = makeProbe("exec_cxt.periodic.rate=10");
  Probe failing = makeProbe("test.failFinalize=1");
  capture([&] {
    holder.add(active.ref(), "active", nullptr);
    holder.add(failing.ref(), "failing", nullptr);
    holder.startAll();
  });
  holder.stepAll(0.1f);
  ASSERT_EQ(probe::countOf(active.instance, "onActivated"), 1);

  probe::clearLog();
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.kill("active"), 0); }), "");
  // Deactivated by a tick from this thread before its exit, which then has
  // nothing to wait for; no execution in between.
  EXPECT_EQ(probe::logOf(active.instance), (std::vector<std::string>{"onDeactivated", "onShutdown", "onFinalize"}));
  EXPECT_EQ(probe::callbackThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
  ASSERT_EQ(holder.entries().size(), 1u);
  EXPECT_EQ(holder.entries()[0].name, "failing");

  EXPECT_EQ(holder.kill("failing"), -1);
  EXPECT_EQ(probe::countOf(failing.instance, "onFinalize"), 1);
  EXPECT_TRUE(holder.entries().empty());
  EXPECT_EQ(holder.kill("failing"), -1);
}

TEST_F(HolderTest, KillallOnAnEmptyHolder) {
  int result = -1;
  EXPECT_EQ(capture([&] { result = holder.killall(); }), "container::killall\nsize - zero.\n");
  EXPECT_EQ(result, 0);
}

TEST_F(HolderTest, KillallStopsAtTheFirstFailedExit) {
  Probe first = makeProbe();
  Probe failing = makeProbe("test.failFinalize=1");
  Probe last = makeProbe();
  capture([&] {
    holder.add(first.ref(), "first", nullptr);
    holder.add(failing.ref(), "failing", nullptr);
    holder.add(last.ref(), "last", nullptr);
    holder.startAll();
  });
  holder.stepAll(1.0f);
  int result = 0;
  EXPECT_EQ(capture([&] { result = holder.killall(); }), "container::killall\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(probe::countOf(first.instance, "onFinalize"), 1);
  EXPECT_EQ(probe::countOf(failing.instance, "onFinalize"), 1);
  EXPECT_EQ(probe::countOf(last.instance, "onFinalize"), 0);
  // The exited entries are gone, so nothing is sent to them again. The one
  // after the failure is neither exited nor removed, but it was deactivated
  // with the others before the exits began: it runs again from the next start.
  ASSERT_EQ(holder.entries().size(), 1u);
  EXPECT_EQ(holder.entries()[0].name, "last");
  EXPECT_EQ(probe::logOf(last.instance), (std::vector<std::string>{"onInitialize", "onActivated", "onDeactivated"}));
  probe::clearLog();
  holder.stepAll(1.0f);
  EXPECT_EQ(probe::logOf(first.instance).size(), 0u);
  EXPECT_EQ(probe::logOf(last.instance).size(), 0u);
  capture([&] { holder.startAll(); });
  holder.stepAll(1.0f);
  holder.stepAll(1.0f);
  EXPECT_EQ(probe::logOf(last.instance), (std::vector<std::string>{"onActivated", "onExecute"}));

  EXPECT_EQ(capture([&] { result = holder.killall(); }), "container::killall\ncleared.\n");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(holder.entries().empty());
  EXPECT_EQ(probe::countOf(last.instance, "onFinalize"), 1);
}

TEST_F(HolderTest, ManyActiveEntriesStopAndKillOnThisThreadInHolderOrder) {
  std::vector<Probe> probes;
  capture([&] {
    for (int i = 0; i < 10; ++i) probes.push_back(makeProbe("test.print=1"));
  });
  std::string expectedStop, expectedKill = "container::killall\n", exits;
  capture([&] {
    for (int i = 0; i < 10; ++i) holder.add(probes[i].ref(), "e" + std::to_string(i), nullptr);
    holder.startAll();
    holder.stepAll(0.05f);
  });
  for (int i = 0; i < 10; ++i) {
    const std::string& instance = probes[i].instance;
    expectedStop += " - Stopping RobotRTC(e" + std::to_string(i) + ")\n" + instance + ":onDeactivated\n";
    expectedKill += instance + ":onDeactivated\n";
    exits += instance + ":onShutdown\n" + instance + ":onFinalize\n";
  }
  expectedKill += exits + "cleared.\n";
  probe::clearLog();
  // Each deactivation runs in the tick that follows its line, on this thread.
  EXPECT_EQ(capture([&] { holder.stopAll(); }), expectedStop);
  for (const Probe& p : probes) EXPECT_EQ(probe::countOf(p.instance, "onDeactivated"), 1) << p.instance;
  EXPECT_EQ(probe::callbackThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
  // The rate is back.
  for (const HolderEntry& entry : holder.entries()) EXPECT_EQ(entry.ecService->get_rate(), 1000.0) << entry.name;

  capture([&] {
    holder.startAll();
    holder.stepAll(0.05f);
  });
  probe::clearLog();
  // All deactivated first, then exited in holder order, each with nothing to
  // wait for; nothing executes in between.
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.killall(), 0); }), expectedKill);
  for (const Probe& p : probes) EXPECT_EQ(probe::countOf(p.instance, "onFinalize"), 1) << p.instance;
  EXPECT_EQ(probe::callbackThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(HolderTest, StopDeactivatesThenTicksEveryEntryWhateverItsState) {
  Probe active = makeProbe("exec_cxt.periodic.rate=10");
  Probe pending = makeProbe("exec_cxt.periodic.rate=10");
  Probe idle = makeProbe("exec_cxt.periodic.rate=10");
  capture([&] {
    holder.add(active.ref(), "active", nullptr);
    holder.startAll();
    holder.stepAll(0.1f);  // active: onActivated
    holder.add(pending.ref(), "pending", nullptr);
    holder.add(idle.ref(), "idle", nullptr);
  });
  // Started but not yet ticked: its activation is still pending.
  ASSERT_EQ(holder.entries()[1].ecService->activate_component(pending.ref()), RTC::RTC_OK);
  probe::clearLog();
  EXPECT_EQ(capture([&] { holder.stopAll(); }),
            " - Stopping RobotRTC(active)\n - Stopping RobotRTC(pending)\n - Stopping RobotRTC(idle)\n");
  // The deactivation finds nothing to do for the pending one, and the tick
  // that follows completes its activation.
  EXPECT_EQ(probe::logOf(active.instance), std::vector<std::string>{"onDeactivated"});
  EXPECT_EQ(probe::logOf(pending.instance), std::vector<std::string>{"onActivated"});
  EXPECT_TRUE(probe::logOf(idle.instance).empty());
  for (const HolderEntry& entry : holder.entries()) {
    EXPECT_EQ(entry.ecService->get_rate(), 10.0) << entry.name;
    EXPECT_EQ(entry.elapsed, 0.0f) << entry.name;
  }
}

TEST_F(HolderTest, AComponentHeldUnderTwoNamesGetsItsRateBack) {
  Probe p = makeProbe("exec_cxt.periodic.rate=10");
  capture([&] {
    holder.add(p.ref(), "a", nullptr);
    holder.add(p.ref(), "b", nullptr);
    holder.startAll();
  });
  holder.stepAll(0.1f);
  ASSERT_EQ(probe::countOf(p.instance, "onActivated"), 1);
  capture([&] { holder.stopAll(); });
  EXPECT_EQ(probe::countOf(p.instance, "onDeactivated"), 1);
  EXPECT_EQ(holder.entries()[0].ecService->get_rate(), 10.0);
  capture([&] { holder.startAll(); });
  EXPECT_EQ(holder.entries()[1].period, quillon::periodOfRate(10.0));
}

// The component's own first context, which a release hands it back to.
OpenRTM::ExtTrigExecutionContextService_var ownContextOf(const Probe& p) {
  RTC::ExecutionContext_var context = p.impl->get_context(0);
  return OpenRTM::ExtTrigExecutionContextService::_narrow(context.in());
}

TEST_F(HolderTest, UnsyncLetsASynchronisedComponentGoOnInItsOwnContext) {
  Probe running = makeProbe("exec_cxt.periodic.rate=20");
  Probe idle = makeProbe("exec_cxt.periodic.rate=20");
  Probe spawned = makeProbe();
  Probe homeless = makeProbe("test.noContext=1");
  capture([&] {
    holder.add(spawned.ref(), "spawned", nullptr);
    holder.add(running.ref(), "ns/running.rtc", quillon::OwnedContext(contextFor(running.ref(), 20.0)));
    holder.add(homeless.ref(), "ns/homeless.rtc", quillon::OwnedContext(contextFor(homeless.ref(), 20.0)));
    holder.startAll();
    holder.add(idle.ref(), "ns/idle.rtc", quillon::OwnedContext(contextFor(idle.ref(), 20.0)));
  });
  holder.stepAll(0.05f);
  holder.stepAll(0.05f);
  ASSERT_EQ(probe::countOf(running.instance, "onExecute"), 1);

  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.unsync("absent"), -1); }), "");
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.unsync("spawned"), -1); }),
            " -- RTC(spawned) was spawned for a scene object, not synchronised. Not released.\n");
  EXPECT_EQ(holder.entries().size(), 4u);

  // One that owns no context of its own is released all the same, and the
  // failure to go on says so.
  int before = deletedContexts;
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.unsync("ns/homeless.rtc"), -1); }),
            " - Releasing RTC(ns/homeless.rtc) from the simulation\n"
            " -- Removed from the simulation's ExecutionContext.\n"
            " -- It owns no ExecutionContext to go on in. Left inactive.\n");
  EXPECT_EQ(deletedContexts, before + 1);
  EXPECT_EQ(holder.find("ns/homeless.rtc"), nullptr);

  before = deletedContexts;
  probe::clearLog();
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.unsync("ns/running.rtc"), 0); }),
            " - Releasing RTC(ns/running.rtc) from the simulation\n"
            " -- Removed from the simulation's ExecutionContext.\n"
            " -- Activated in its own ExecutionContext (EC[0], 20 Hz).\n");
  EXPECT_EQ(capture([&] { EXPECT_EQ(holder.unsync("ns/idle.rtc"), 0); }),
            " - Releasing RTC(ns/idle.rtc) from the simulation\n"
            " -- Removed from the simulation's ExecutionContext.\n"
            " -- Inactive; left so in its own ExecutionContext.\n");
  EXPECT_EQ(deletedContexts, before + 2);
  EXPECT_TRUE(holder.synchronizingNames().empty());
  ASSERT_EQ(holder.entries().size(), 1u);
  EXPECT_EQ(holder.entries()[0].name, "spawned");
  EXPECT_EQ(holder.unsync("ns/running.rtc"), -1);

  // Deactivated in the simulation's context (which told it of its stop):
  // simulation steps reach neither any more; its own context runs the one
  // that was running.
  EXPECT_EQ(probe::logOf(running.instance), (std::vector<std::string>{"onDeactivated", "onShutdown"}));
  holder.stepAll(0.05f);
  EXPECT_EQ(probe::countOf(running.instance, "onExecute"), 0);
  for (const Probe* p : {&running, &idle}) {
    OpenRTM::ExtTrigExecutionContextService_var own = ownContextOf(*p);
    own->tick();
    own->tick();
  }
  EXPECT_EQ(ownContextOf(running)->get_component_state(running.ref()), RTC::ACTIVE_STATE);
  EXPECT_EQ(probe::countOf(running.instance, "onExecute"), 1);
  EXPECT_EQ(ownContextOf(idle)->get_component_state(idle.ref()), RTC::INACTIVE_STATE);
  EXPECT_EQ(probe::countOf(idle.instance, "onExecute"), 0);
  // Ending them is now their own affair; the active one is deactivated first,
  // as its own exit would wait for a tick that only this thread gives.
  OpenRTM::ExtTrigExecutionContextService_var own = ownContextOf(running);
  std::vector<quillon::Deactivation> calls{quillon::deactivationOf(own.in(), running.ref())};
  quillon::deactivateConcurrently(calls);
  own->tick();
  EXPECT_EQ(running.impl->exit(), RTC::RTC_OK);
  EXPECT_EQ(idle.impl->exit(), RTC::RTC_OK);
  EXPECT_EQ(homeless.impl->exit(), RTC::RTC_OK);
}

TEST_F(HolderTest, SynchronisedEntryIsDrivenThroughItsGivenContext) {
  Probe p = makeProbe();
  CountedContext* context = contextFor(p.ref(), 10.0);
  OpenRTM::ExtTrigExecutionContextService_var service =
      OpenRTM::ExtTrigExecutionContextService::_narrow(context->getObjRef());

  Probe spawned = makeProbe();
  EXPECT_EQ(capture([&] {
              EXPECT_TRUE(holder.add(spawned.ref(), "spawned", nullptr));
              EXPECT_TRUE(holder.add(p.ref(), "127.0.0.1:2809/x.rtc", quillon::OwnedContext(context)));
            }),
            " - Registering RTC(spawned) in RTCHolder\n -- ExtraEC is nil. Default EC[0] is used.\n"
            " - Registering RTC(127.0.0.1:2809/x.rtc) in RTCHolder\n");
  const HolderEntry& e = holder.entries()[1];
  EXPECT_FALSE(e.ownContext);
  EXPECT_EQ(e.extraContext.get(), context);
  EXPECT_EQ(e.period, quillon::periodOfRate(10.0));
  EXPECT_EQ(holder.synchronizingNames(), std::vector<std::string>{"127.0.0.1:2809/x.rtc"});
  EXPECT_EQ(holder.find("127.0.0.1:2809/x.rtc"), &e);
  EXPECT_EQ(holder.find(p.ref()), &e);
  EXPECT_EQ(holder.find(spawned.ref()), &holder.entries()[0]);
  EXPECT_EQ(holder.find("x.rtc"), nullptr);

  capture([&] { holder.startAll(); });
  holder.stepAll(0.1f);
  EXPECT_EQ(service->get_component_state(p.ref()), RTC::ACTIVE_STATE);
  probe::clearLog();
  const int before = deletedContexts;
  EXPECT_EQ(holder.kill("127.0.0.1:2809/x.rtc"), 0);
  // Deactivated through the given context by a tick from this thread, then
  // exited: both its contexts are stopped.
  EXPECT_EQ(probe::logOf(p.instance),
            (std::vector<std::string>{"onDeactivated", "onShutdown", "onShutdown", "onFinalize"}));
  EXPECT_EQ(probe::callbackThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
  // The context made for it goes with the entry.
  EXPECT_EQ(deletedContexts, before + 1);
  EXPECT_THROW(service->get_rate(), CORBA::OBJECT_NOT_EXIST);
  EXPECT_TRUE(holder.synchronizingNames().empty());
}

TEST_F(HolderTest, EveryWayOutOfTheHolderReleasesTheContextOfASynchronisedEntry) {
  const struct {
    const char* way;
    std::function<void(RTCHolder&)> run;
  } ways[] = {
      {"kill", [](RTCHolder& h) { EXPECT_EQ(h.kill("s"), 0); }},
      {"killall", [](RTCHolder& h) { EXPECT_EQ(h.killall(), 0); }},
      {"clear", [](RTCHolder& h) { h.clear(); }},
      {"a failed exit", [](RTCHolder& h) { EXPECT_EQ(h.kill("s"), -1); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    RTCHolder local;
    Probe p = makeProbe(std::string(way.way) == "a failed exit" ? "test.failFinalize=1" : "");
    CountedContext* context = contextFor(p.ref(), 100.0);
    capture([&] {
      ASSERT_TRUE(local.add(p.ref(), "s", quillon::OwnedContext(context)));
      local.startAll();
    });
    local.stepAll(0.01f);
    ASSERT_EQ(local.entries()[0].ecService->get_component_state(p.ref()), RTC::ACTIVE_STATE);
    const int before = deletedContexts;
    capture([&] { way.run(local); });
    EXPECT_TRUE(local.entries().empty());
    EXPECT_EQ(deletedContexts, before + 1);
    if (std::string(way.way) != "clear") continue;
    // Left alive, the component is no longer in the context, and exits
    // without calling it.
    RTC::ExecutionContextList_var participating = p.ref()->get_participating_contexts();
    EXPECT_EQ(participating->length(), 0u);
    EXPECT_EQ(p.ref()->exit(), RTC::RTC_OK);
  }
}

TEST_F(HolderTest, AComponentThatNoLongerAnswersIsDropped) {
  const struct {
    const char* operation;  // as the report names it
    const char* before;     // what is printed before the report
    std::function<void(RTCHolder&)> run;
  } cases[] = {
      {"tick", "", [](RTCHolder& h) { h.stepAll(1.0f); }},
      {"stop", " - Stopping RobotRTC(gone)\n", [](RTCHolder& h) { h.stopAll(); }},
      {"exit", "", [](RTCHolder& h) { EXPECT_EQ(h.kill("gone"), -1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + std::string(c.operation));
    probe::clearLog();
    RTCHolder local;
    Probe gone = makeProbe();
    Probe healthy = makeProbe();
    capture([&] {
      local.add(gone.ref(), "gone", nullptr);
      local.add(healthy.ref(), "healthy", nullptr);
    });
    // Only the healthy one is active: an active one would wait in its exit.
    ASSERT_EQ(local.entries()[1].ecService->activate_component(healthy.ref()), RTC::RTC_OK);
    local.entries()[1].ecService->tick();
    ASSERT_EQ(probe::countOf(healthy.instance, "onActivated"), 1);
    // Exited behind the holder's back: its own context is gone with it.
    ASSERT_EQ(gone.impl->getObjRef()->exit(), RTC::RTC_OK);
    std::string out = capture([&] { c.run(local); });
    EXPECT_EQ(out.find(c.before + std::string(" -- RTC(gone) does not answer (") + c.operation + ": "), 0u) << out;
    EXPECT_NE(out.find("). Removed from RTCHolder.\n"), std::string::npos) << out;
    ASSERT_EQ(local.entries().size(), 1u);
    EXPECT_EQ(local.entries()[0].name, "healthy");
    // The other one is neither exited nor stuck: it runs from the next start.
    EXPECT_EQ(probe::countOf(healthy.instance, "onFinalize"), 0);
    capture([&] { local.startAll(); });
    local.stepAll(1.0f);
    local.stepAll(1.0f);
    EXPECT_EQ(probe::logOf(healthy.instance).back(), "onExecute");
    capture([&] { local.killall(); });
  }
}

TEST_F(HolderTest, KillallGoesOnPastAnEntryThatDoesNotAnswer) {
  const struct {
    const char* after;      // the finalize rule of the entry after the one that does not answer
    int result;
    const char* lastLine;   // after the report
    size_t left;            // entries left
  } cases[] = {
      {"", 0, "cleared.\n", 0},
      // An exit that answers with a failure still ends the call there.
      {"test.failFinalize=1", -1, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    RTCHolder local;
    Probe first = makeProbe();
    Probe gone = makeProbe();
    Probe after = makeProbe(c.after);
    Probe last = makeProbe();
    capture([&] {
      local.add(first.ref(), "first", nullptr);
      local.add(gone.ref(), "gone", nullptr);
      local.add(after.ref(), "after", nullptr);
      local.add(last.ref(), "last", nullptr);
    });
    ASSERT_EQ(gone.ref()->exit(), RTC::RTC_OK);
    int result = 1;
    EXPECT_EQ(capture([&] { result = local.killall(); }),
              "container::killall\n -- RTC(gone) does not answer (exit: OBJECT_NOT_EXIST). Removed from RTCHolder.\n" +
                  std::string(c.lastLine));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(probe::countOf(first.instance, "onFinalize"), 1);
    EXPECT_EQ(probe::countOf(after.instance, "onFinalize"), 1);
    EXPECT_EQ(probe::countOf(last.instance, "onFinalize"), c.left == 0 ? 1 : 0);
    ASSERT_EQ(local.entries().size(), c.left);
    if (c.left == 1) {
      EXPECT_EQ(local.entries()[0].name, "last");
      capture([&] { EXPECT_EQ(local.killall(), 0); });
    }
  }
}

TEST_F(HolderTest, ASynchronisedComponentThatIsGoneIsDroppedAtTheTickThatFindsIt) {
  PortableServer::POA_ptr poa = testmanager::manager().getPOA();
  const struct {
    const char* how;
    std::function<void(Probe&)> end;
  } endings[] = {
      // Its exit takes it out of the context (a program that ends cleanly).
      {"exited", [](Probe& p) { EXPECT_EQ(p.ref()->exit(), RTC::RTC_OK); }},
      // It no longer answers at all (a process that is gone): the context's
      // calls fail and put it in the error state.
      {"vanished",
       [poa](Probe& p) {
         PortableServer::ObjectId_var id = poa->reference_to_id(p.ref());
         poa->deactivate_object(id.in());
       }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.how);
    RTCHolder local;
    Probe healthy = makeProbe("exec_cxt.periodic.rate=20");
    Probe synced = makeProbe();
    // At a rate so high that its exit's deactivation poll, which nobody
    // completes here, is short.
    CountedContext* context = contextFor(synced.ref(), 1.0e9);
    capture([&] {
      local.add(healthy.ref(), "healthy", nullptr);
      local.add(synced.ref(), "s", quillon::OwnedContext(context));
      local.startAll();
    });
    local.stepAll(0.05f);
    ASSERT_EQ(local.entries()[1].ecService->get_component_state(synced.ref()), RTC::ACTIVE_STATE);
    const RTC::UniqueId handle = synced.impl->get_context_handle(context->getObjRef());
    const int before = deletedContexts;
    ending.end(synced);
    std::string out;
    int steps = 0;
    while (local.entries().size() == 2 && steps < 5) {
      out += capture([&] { local.stepAll(0.05f); });
      ++steps;
    }
    // Found at the first tick where its context tells, at most one tick after
    // the first call that failed.
    EXPECT_LE(steps, 2);
    EXPECT_EQ(out, " -- RTC(s) does not answer (tick: OBJECT_NOT_EXIST). Removed from RTCHolder.\n");
    ASSERT_EQ(local.entries().size(), 1u);
    EXPECT_TRUE(local.synchronizingNames().empty());
    EXPECT_EQ(deletedContexts, before + 1);
    // The other entry goes on as before.
    probe::clearLog();
    local.stepAll(0.05f);
    EXPECT_EQ(probe::logOf(healthy.instance), std::vector<std::string>{"onExecute"});
    capture([&] { local.killall(); });
    // The vanished one could not be taken out of the context that went: it
    // forgets it and is exited in place, as the manager's shutdown would.
    // Its own context's stop() tells it on_shutdown through its deactivated
    // servant: the first exit() raises OBJECT_NOT_EXIST, the second finds
    // that context stopped and ends it.
    if (std::string(ending.how) != "vanished") continue;
    synced.impl->detach_context(handle);
    EXPECT_THROW(synced.impl->exit(), CORBA::OBJECT_NOT_EXIST);
    EXPECT_EQ(synced.impl->exit(), RTC::RTC_OK);
  }
}

TEST_F(HolderTest, ClearDeactivatesActiveComponentsSoThatTheirExitHasNothingToWaitFor) {
  Probe active = makeProbe();
  Probe idle = makeProbe();
  capture([&] {
    holder.add(active.ref(), "active", nullptr);
    holder.startAll();
    holder.add(idle.ref(), "idle", nullptr);
  });
  holder.stepAll(0.05f);
  ASSERT_EQ(probe::countOf(active.instance, "onActivated"), 1);
  RTC::ExecutionContext_var context = active.ref()->get_context(0);
  probe::clearLog();
  EXPECT_EQ(capture([&] { holder.clear(); }), "");
  EXPECT_TRUE(holder.entries().empty());
  EXPECT_EQ(probe::logOf(active.instance), std::vector<std::string>{"onDeactivated"});
  EXPECT_TRUE(probe::logOf(idle.instance).empty());
  EXPECT_EQ(probe::callbackThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(context->get_component_state(active.ref()), RTC::INACTIVE_STATE);
  EXPECT_EQ(context->get_rate(), 1000.0);
  // As the manager's shutdown does at unload: nobody ticks any more.
  EXPECT_EQ(active.ref()->exit(), RTC::RTC_OK);
  EXPECT_EQ(probe::logOf(active.instance), (std::vector<std::string>{"onDeactivated", "onShutdown", "onFinalize"}));
  EXPECT_EQ(idle.ref()->exit(), RTC::RTC_OK);
}

}  // namespace
