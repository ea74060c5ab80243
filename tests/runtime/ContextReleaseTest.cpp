// Releasing the execution contexts a test or the plug-in makes: each kind,
// started or not, goes at once, and one with a call still running in it
// goes when that call returns.
#include "runtime/ContextRelease.h"

#include <gtest/gtest.h>

#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/OpenHRPExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "runtime/ThrowSpec.h"
#include "tests/runtime/ProbeRTC.h"
#include "tests/runtime/TestManager.h"

namespace {

std::atomic<int> deletions{0};

// A context of kind Base that counts its deletions; get_kind() can be held
// in progress until open() is called.
template <class Base>
class Counted : public Base {
 public:
  // The thread of a ticked context ends at once, that of an externally
  // triggered one at the tick after its stop: joined before the base classes
  // go, which the thread's start still reads. A periodic one's ends only
  // with its base class.
  ~Counted() override {
    if (!std::is_same<Base, RTC::PeriodicExecutionContext>::value) Base::wait();
    ++deletions;
  }
  RTC::ExecutionKind get_kind() QUILLON_THROW_SPEC override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_ || !hold_; });
    return Base::get_kind();
  }
  void hold() { hold_ = true; }
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool entered_ = false;
  bool open_ = false;
};

struct Kind {
  const char* name;
  std::function<RTC::ExecutionContextBase*()> make;
};

const Kind kinds[] = {
    {"periodic", [] { return new Counted<RTC::PeriodicExecutionContext>(); }},
    {"externally triggered", [] { return new Counted<RTC::ExtTrigExecutionContext>(); }},
    {"ticked", [] { return new Counted<RTC::OpenHRPExecutionContext>(); }},
};

TEST(ContextRelease, EveryKindGoesAtOnceStartedOrNotAndLeavesThePoa) {
  PortableServer::POA_ptr poa = testmanager::manager().getPOA();
  for (const Kind& kind : kinds) {
    for (bool started : {false, true}) {
      SCOPED_TRACE(testing::Message() << kind.name << (started ? ", started" : ""));
      RTC::ExecutionContextBase* context = kind.make();
      RTC::ExecutionContextService_var ref = RTC::ExecutionContextService::_duplicate(context->getObjRef());
      if (started) {
        ASSERT_EQ(context->start(), RTC::RTC_OK);
      }
      const int before = deletions;
      quillon::releaseContext(context, poa);
      EXPECT_EQ(deletions, before + 1);
      EXPECT_THROW(ref->get_rate(), CORBA::OBJECT_NOT_EXIST);
    }
  }
}

TEST(ContextRelease, AContextGoesWhenTheCallRunningInItReturns) {
  PortableServer::POA_ptr poa = testmanager::manager().getPOA();
  auto* context = new Counted<RTC::OpenHRPExecutionContext>();
  RTC::ExecutionContextService_var ref = RTC::ExecutionContextService::_duplicate(context->getObjRef());
  context->hold();
  std::thread caller([&ref] { EXPECT_EQ(ref->get_kind(), RTC::PERIODIC); });
  context->waitEntered();
  const int before = deletions;
  quillon::releaseContext(context, poa);
  EXPECT_EQ(deletions, before);
  context->open();
  caller.join();
  EXPECT_EQ(deletions, before + 1);
}

TEST(ContextRelease, TheComponentsAddedToAContextAreTakenOutAsItGoes) {
  PortableServer::POA_ptr poa = testmanager::manager().getPOA();
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "a component that answers" : "a component that no longer answers");
    probe::clearLog();
    RTC::RTObject_impl* component = testmanager::createProbe();
    ASSERT_NE(component, nullptr);
    const std::string instance = component->getInstanceName();
    RTC::RTObject_var ref = RTC::RTObject::_duplicate(component->getObjRef());
    auto* context = new Counted<RTC::OpenHRPExecutionContext>();
    ASSERT_EQ(context->add_component(ref.in()), RTC::RTC_OK);
    ASSERT_EQ(context->start(), RTC::RTC_OK);
    PortableServer::ObjectId_var id = poa->reference_to_id(ref.in());
    if (!answers) poa->deactivate_object(id.in());
    const RTC::UniqueId handle = component->get_context_handle(context->getObjRef());
    const int before = deletions;
    quillon::releaseContext(context, poa);
    EXPECT_EQ(deletions, before + 1);
    if (!answers) {
      // It could not be taken out: it forgets the context and is exited in
      // place, as the manager's shutdown would. Its own context's stop()
      // tells it on_shutdown through its deactivated servant: the first
      // exit() raises OBJECT_NOT_EXIST, the second finds that context
      // stopped and ends it.
      component->detach_context(handle);
      EXPECT_THROW(component->exit(), CORBA::OBJECT_NOT_EXIST);
      EXPECT_EQ(component->exit(), RTC::RTC_OK);
      continue;
    }
    // Told as its own exit would tell it, and left with no reference to it.
    EXPECT_EQ(probe::logOf(instance), (std::vector<std::string>{"onInitialize", "onShutdown"}));
    RTC::ExecutionContextList_var participating = ref->get_participating_contexts();
    EXPECT_EQ(participating->length(), 0u);
    EXPECT_EQ(ref->exit(), RTC::RTC_OK);
  }
}

}  // namespace
