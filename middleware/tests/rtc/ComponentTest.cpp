// Components and execution contexts inside one manager: creation, naming of
// instances, property precedence, the member state machine, exit and the
// deletion that follows, configuration timing and the SDO answers.
#include "Recorder.h"

#include <rtm/RTC.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OpenHRPExecutionContext.h>
#include <rtm/OutPort.h>

#include "runtime/ContextRelease.h"
#include "runtime/ManagerGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using mwtest::Recorder;
using Clock = std::chrono::steady_clock;

// Checks a live manager that all tests of the program share, from creating components to their
// deletion. main writes the configuration, registers the factories and starts serving before the
// first test runs. Most components get a context that makes a pass only inside tick(), so a test
// decides when callbacks run and compares the events its Recorder noted with an exact list. Where
// a context has a thread of its own, the test polls with a time limit instead. Names, indexes,
// configuration keys and contexts outlive a test unless it gives them back, which is why tests end
// with exit() and releaseContext().
qtest::TempDir* confDir = nullptr;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Components driven by hand: one SynchExtTriggerEC pass per tick, and a
// deactivation stall of 1002 x 10 / 100000 s.
const char* const ticked = "exec_cxt.periodic.type=SynchExtTriggerEC&exec_cxt.periodic.rate=100000";

// Later entries of the argument string win, so extra can replace what ticked sets: with
// "exec_cxt.periodic.rate=1000" the context runs at 1000 and not at 100000. The result is null
// when the creation fails or yields something other than a Recorder.
Recorder* create(const std::string& name, const std::string& extra = "") {
  std::string args = std::string("Recorder?instance_name=") + name + "&" + ticked;
  if (!extra.empty()) args += "&" + extra;
  return dynamic_cast<Recorder*>(RTC::Manager::instance().createComponent(args.c_str()));
}

// From another thread, after firstMs, ticks ec every 5 ms until ref is
// INACTIVE in it (at most 20 s): a simulator that keeps stepping while a
// deactivation waits, however late either thread gets to run.
template <class Context>
std::thread keepTicking(Context ec, RTC::LightweightRTObject_ptr ref, int firstMs) {
  // Context may be a plain pointer or a _var, and either is copied into the thread. The object
  // reference is not duplicated, so the caller must join the thread before the component goes
  // away.
  return std::thread([ec, ref, firstMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(firstMs));
    Clock::time_point t0 = Clock::now();
    // The state is looked at before each tick, so the component has to be ACTIVE when the first
    // wait ends. If it is INACTIVE by then, the thread ends without a single tick.
    while (ec->get_component_state(ref) != RTC::INACTIVE_STATE && since(t0) < 20.0) {
      ec->tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

// Handle 0 is the context the component owns. The narrowing is needed because tick() belongs to
// the external trigger interface, not to the plain execution context. The caller owns the returned
// reference.
OpenRTM::ExtTrigExecutionContextService_var ownContext(RTC::RTObject_impl* comp) {
  RTC::ExecutionContext_var ec = comp->get_context(0);
  return OpenRTM::ExtTrigExecutionContextService::_narrow(ec.in());
}

// Created with a NULL new function, one that throws, or one whose component
// fails onInitialize (and so is leaked).
RTC::RTObject_impl* nullNew(RTC::Manager*) { return nullptr; }
// An int is thrown on purpose: it is no std::exception, so only a handler for everything can turn
// it into a null result.
RTC::RTObject_impl* throwingNew(RTC::Manager*) { throw 1; }

class FailingInit : public RTC::DataFlowComponentBase {
 public:
  explicit FailingInit(RTC::Manager* m) : RTC::DataFlowComponentBase(m) {}
  // Raw pointers to every instance whose initialisation has run. They stay usable after the failed
  // creation because the manager does not delete such a component.
  static std::vector<FailingInit*> made;
  bool finalized = false;

 protected:
  RTC::ReturnCode_t onInitialize() override {
    made.push_back(this);
    return RTC::RTC_ERROR;
  }
  RTC::ReturnCode_t onFinalize() override {
    finalized = true;
    return RTC::RTC_OK;
  }
};
std::vector<FailingInit*> FailingInit::made;

// Throws from onInitialize after binding a parameter.
class ThrowingInit : public RTC::DataFlowComponentBase {
 public:
  explicit ThrowingInit(RTC::Manager* m) : RTC::DataFlowComponentBase(m) {}
  // The way to reach the object after createComponent() has returned null for it.
  static ThrowingInit* last;
  double gain = 0.0;

 protected:
  RTC::ReturnCode_t onInitialize() override {
    // Stored before the throw, or the test could not look at the component at all.
    last = this;
    // The gain can take three values, which tells how far the set-up went: 0 before this line, 1
    // from the default given here, and 5 once the profile's conf.default.gain is applied.
    bindParameter("gain", gain, "1");
    throw 1;
  }
};
ThrowingInit* ThrowingInit::last = nullptr;

// Data ports added in onInitialize, once the instance name is known.
class Ported : public RTC::DataFlowComponentBase {
 public:
  explicit Ported(RTC::Manager* m)
      : RTC::DataFlowComponentBase(m), in_("in", inData_), out_("out", outData_) {}
  // Each flag starts as the opposite of what the test expects, so a flag that onInitialize never
  // reached shows up as a failure.
  bool addedIn = false, addedOut = false, addedAgain = true;

 protected:
  RTC::ReturnCode_t onInitialize() override {
    addedIn = addInPort("in", in_);
    addedOut = addOutPort("out", out_);
    addedAgain = addInPort("in", in_);
    return RTC::RTC_OK;
  }

 private:
  // The data members come before the ports, which are constructed on them, so they exist first and
  // are destroyed last.
  RTC::TimedDoubleSeq inData_, outData_;
  RTC::InPort<RTC::TimedDoubleSeq> in_;
  RTC::OutPort<RTC::TimedDoubleSeq> out_;
};

// Puts the count of its onExecute calls into its sample; the unconnected
// port "extra" is added first, so its failing write comes first.
class Relay : public RTC::DataFlowComponentBase {
 public:
  explicit Relay(RTC::Manager* m)
      : RTC::DataFlowComponentBase(m), in("in", inData), extra("extra", extraData), out("out", outData) {}
  RTC::TimedDoubleSeq inData, extraData, outData;
  // The ports refer to the data members above: a read fills inData, and a write sends what
  // extraData or outData holds at that moment.
  RTC::InPort<RTC::TimedDoubleSeq> in;
  RTC::OutPort<RTC::TimedDoubleSeq> extra;
  RTC::OutPort<RTC::TimedDoubleSeq> out;

 protected:
  RTC::ReturnCode_t onInitialize() override {
    inData.data.length(0);
    outData.tm.sec = outData.tm.nsec = 0;
    outData.data.length(1);
    outData.data[0] = 0.0;
    extraData = outData;
    addInPort("in", in);
    addOutPort("extra", extra);
    addOutPort("out", out);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    // Starting from 0, the n-th onExecute leaves n in the sample, so a value that arrives tells
    // which pass sent it and how many went unsent before.
    outData.data[0] += 1.0;
    return RTC::RTC_OK;
  }
};

void registerSpecials(RTC::Manager* m) {
  const char* nullSpec[] = {"implementation_id", "NullNew", "type_name", "NullNew", ""};
  const char* throwSpec[] = {"implementation_id", "Throwing", "type_name", "Throwing", ""};
  const char* failSpec[] = {"implementation_id", "FailingInit", "type_name", "FailingInit", ""};
  const char* portedSpec[] = {"implementation_id", "Ported", "type_name", "Ported", ""};
  const char* relaySpec[] = {"implementation_id", "Relay", "type_name", "Relay", ""};
  const char* throwInitSpec[] = {"implementation_id", "ThrowingInit", "type_name", "ThrowingInit",
                                 "conf.default.gain", "5", ""};
  coil::Properties a(nullSpec), b(throwSpec), c(failSpec), d(portedSpec), e(relaySpec), f(throwInitSpec);
  m->registerFactory(f, RTC::Create<ThrowingInit>, RTC::Delete<ThrowingInit>);
  m->registerFactory(d, RTC::Create<Ported>, RTC::Delete<Ported>);
  m->registerFactory(e, RTC::Create<Relay>, RTC::Delete<Relay>);
  // This factory and the next never produce an object, so a deleter for the base class is enough
  // to complete the registration.
  m->registerFactory(a, nullNew, RTC::Delete<RTC::RTObject_impl>);
  m->registerFactory(b, throwingNew, RTC::Delete<RTC::RTObject_impl>);
  m->registerFactory(c, RTC::Create<FailingInit>, RTC::Delete<FailingInit>);
}

//---------------------------------------------------------------------------
// createComponent

TEST(CreateComponent, NullCases) {
  RTC::Manager& m = RTC::Manager::instance();
  // The cases fail at different stages: an argument that cannot be split, an identifier with a
  // field too few or the wrong prefix, a type or vendor with no factory, a factory that returns
  // null or throws, and a context that cannot be made. Each must end in a null pointer and not in
  // an exception.
  const char* cases[] = {"Recorder?a=1?b=2", "RTC:Quillon:Recorder:1.0", "XYZ:Quillon:Test:Recorder:1.0",
                         "NoSuchType", "", "RTC:Other:Test:Recorder:", "NullNew", "Throwing",
                         "Recorder?exec_cxt.periodic.type=NoSuchEC",
                         "Recorder?exec_cxt.periodic.type="};
  for (const char* args : cases) {
    EXPECT_EQ(nullptr, m.createComponent(args)) << args;
  }
  // The argument is made a std::string first.
  EXPECT_THROW(m.createComponent(nullptr), std::logic_error);
}

TEST(CreateComponent, FailedInitializeLeaksAndBurnsTheIndex) {
  RTC::Manager& m = RTC::Manager::instance();
  // The list is static, so entries of an earlier run would spoil the count and the indexes below.
  FailingInit::made.clear();
  EXPECT_EQ(nullptr, m.createComponent("FailingInit"));
  EXPECT_EQ(nullptr, m.createComponent("FailingInit"));
  ASSERT_EQ(2u, FailingInit::made.size());
  // A failed component keeps its number. The second attempt therefore becomes FailingInit1 and
  // does not reuse 0.
  EXPECT_STREQ("FailingInit0", FailingInit::made[0]->getInstanceName());
  EXPECT_STREQ("FailingInit1", FailingInit::made[1]->getInstanceName());
  // Never left CREATED: exit refuses and nothing is finalised or deleted.
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, FailingInit::made[0]->exit());
  EXPECT_FALSE(FailingInit::made[0]->finalized);
  // The name is taken although the manager's table does not know the component.
  EXPECT_EQ(nullptr, m.getComponent("FailingInit0"));
  // The servant is still active.
  CORBA::String_var id = FailingInit::made[0]->getObjRef()->get_sdo_id();
  EXPECT_STREQ("FailingInit0", id.in());
  // A throwing onInitialize fails the same way; the active set is applied all the same.
  EXPECT_EQ(nullptr, m.createComponent("ThrowingInit"));
  ASSERT_NE(nullptr, ThrowingInit::last);
  EXPECT_DOUBLE_EQ(5.0, ThrowingInit::last->gain);
}

TEST(CreateComponent, InstanceNamesUseTheLowestFreeIndex) {
  RTC::Manager& m = RTC::Manager::instance();
  RTC::RTObject_impl* a = m.createComponent("Recorder");
  RTC::RTObject_impl* b = m.createComponent("Recorder");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  std::string nameA = a->getInstanceName(), nameB = b->getInstanceName();
  ASSERT_EQ(0u, nameA.find("Recorder"));
  // Skips the eight letters of "Recorder", so "Recorder3" gives 3. The indexes are compared with
  // each other and not with fixed numbers, because other components may hold some of them.
  int indexA = std::atoi(nameA.c_str() + 8), indexB = std::atoi(nameB.c_str() + 8);
  EXPECT_GT(indexB, indexA);  // max_instance=1 is not enforced
  EXPECT_EQ(a, m.getComponent(nameA.c_str()));
  EXPECT_EQ(RTC::RTC_OK, a->exit());
  // exit() returns before the object is deleted. The index becomes free only with the deletion, so
  // creating the next component without this wait could yield another name.
  ASSERT_TRUE(mwtest::waitDeleted(nameA, 10.0));
  EXPECT_EQ(nullptr, m.getComponent(nameA.c_str()));
  RTC::RTObject_impl* c = m.createComponent("Recorder");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(nameA, c->getInstanceName());  // the freed slot
  EXPECT_EQ(RTC::RTC_OK, b->exit());
  EXPECT_EQ(RTC::RTC_OK, c->exit());
}

TEST(CreateComponent, InstanceNameArgumentRenamesWithoutUniquenessCheck) {
  RTC::Manager& m = RTC::Manager::instance();
  Recorder* first = create("Renamed");
  Recorder* second = create("Renamed");
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_STREQ("Renamed", second->getInstanceName());
  EXPECT_EQ(first, m.getComponent("Renamed"));  // the table keeps the first
  std::vector<std::string> names = first->getNamingNames();
  ASSERT_EQ(1u, names.size());
  // The configured format "%h.host_cxt/%n.rtc" with the host name and the instance name filled in:
  // the name given as an argument reaches the naming service too, not the generated one.
  EXPECT_EQ(m.getConfig().getProperty("os.hostname") + ".host_cxt/Renamed.rtc", names[0]);
  EXPECT_EQ(RTC::RTC_OK, second->exit());
  EXPECT_EQ(RTC::RTC_OK, first->exit());
}

TEST(CreateComponent, PropertyPrecedence) {
  RTC::Manager& m = RTC::Manager::instance();
  // <category>.<instance>.* uses the generated name, whatever slot it gets;
  // the instance_name argument does not select these keys.
  for (int k = 0; k < 64; ++k) {
    // The index the component will get is not known here, so the key is set for all from 0 to 63.
    // The keys stay in the shared configuration for later tests.
    m.getConfig().setProperty("Test.Recorder" + std::to_string(k) + ".both", "instance");
  }
  Recorder* comp = dynamic_cast<Recorder*>(m.createComponent(
      "Recorder?instance_name=Precedence&vendor=ArgVendor&fromarg= x &typekey=arg&foo.bar=1"));
  ASSERT_NE(nullptr, comp);
  coil::Properties& p = comp->getProperties();
  EXPECT_EQ("ArgVendor", p.getProperty("vendor"));   // argument beats module profile
  EXPECT_STREQ("ArgVendor", comp->getVendor());
  // The argument had a blank on each side of the x; both are cut off.
  EXPECT_EQ("x", p.getProperty("fromarg"));
  EXPECT_EQ("1", p.getProperty("foo.bar"));
  // Three sources could supply the rate. The argument is silent here, and the manager's 1000 wins
  // over the 30 of the module profile, which the next test brings to light.
  EXPECT_EQ("1000", p.getProperty("exec_cxt.periodic.rate"));  // manager config beats profile
  EXPECT_EQ("PeriodicExecutionContext", p.getProperty("exec_cxt.periodic.type"));
  EXPECT_EQ("type", p.getProperty("typekey"));        // rtc.conf <category>.<type> beats argument
  // Three values compete for this key: "type" for the component type, "renamed" for the instance
  // name given as an argument, and "instance" for the generated name. Getting "instance" shows
  // both that the instance key is the strongest and that the generated name selects it.
  EXPECT_EQ("instance", p.getProperty("both"));       // <category>.<instance> beats type
  EXPECT_EQ("file", p.getProperty("filekey"));        // from <category>.<type>.config_file
  EXPECT_EQ("node", p.getProperty("overridden"));     // node keys beat the file
  EXPECT_EQ(confDir->file("type.conf"), p.getProperty("config_file"));
  EXPECT_EQ("%h.host_cxt/%n.rtc", p.getProperty("naming.formats"));
  EXPECT_EQ("recording component", p.getProperty("description"));  // profile
  RTC::ExecutionContext_var ec = comp->get_context(0);
  EXPECT_DOUBLE_EQ(1000.0, ec->get_rate());
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

// The profile's entries are defaults, and an empty value counts as unset:
// an argument "key=" leaves the profile's value in force, even for a key the
// manager configuration otherwise decides. A key the profile lacks is empty.
TEST(CreateComponent, AnEmptyArgumentValueLeavesTheProfilesValue) {
  // create() has already put a rate of 100000 into the string. The empty entry comes later and
  // replaces it, and the result is the profile's 30, neither 100000 nor the manager's 1000.
  Recorder* comp = create("EmptyValues", "exec_cxt.periodic.rate=&conf.default.gain=&description=&fromarg=");
  ASSERT_NE(nullptr, comp);
  coil::Properties& p = comp->getProperties();
  EXPECT_EQ("30", p.getProperty("exec_cxt.periodic.rate"));
  RTC::ExecutionContext_var ec = comp->get_context(0);
  EXPECT_DOUBLE_EQ(30.0, ec->get_rate());
  EXPECT_EQ("2.5", p.getProperty("conf.default.gain"));
  EXPECT_DOUBLE_EQ(2.5, comp->gainInStartup);
  EXPECT_EQ("recording component", p.getProperty("description"));
  // The empty entry still creates its node: the key exists, it just has no value.
  EXPECT_NE(nullptr, p.findNode("fromarg"));
  EXPECT_EQ("", p.getProperty("fromarg"));
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(CreateComponent, ManagerConfigEditsAffectLaterCreations) {
  RTC::Manager& m = RTC::Manager::instance();
  m.getConfig()["naming.formats"] = "a/%n.rtc,b/%n.rtc,a/%n.rtc";
  Recorder* comp = create("Formats");
  // Put back before the pointer is checked, because a failed assertion leaves the test at once and
  // later components would be named by the changed formats.
  m.getConfig()["naming.formats"] = "%h.host_cxt/%n.rtc";
  ASSERT_NE(nullptr, comp);
  // The third format repeats the first and is dropped, and the list is joined again with a comma
  // and a blank. Changing the configuration back does not touch a component that already exists.
  EXPECT_EQ("a/%n.rtc, b/%n.rtc", comp->getProperties().getProperty("naming.formats"));
  EXPECT_EQ((std::vector<std::string>{"a/Formats.rtc", "b/Formats.rtc"}), comp->getNamingNames());
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(CreateComponent, OrderOfCallbacksAndConfigurationTiming) {
  Recorder* comp = create("Timing");
  ASSERT_NE(nullptr, comp);
  EXPECT_EQ((std::vector<std::string>{"onInitialize", "onStartup:0"}), comp->events());
  // The gain shows when the active set is applied: during onInitialize it still has the bound
  // default of 1.5, and by onStartup it has 2.5. Code in onInitialize therefore cannot rely on
  // configured values.
  EXPECT_DOUBLE_EQ(1.5, comp->gainInInitialize);  // bindParameter's default
  EXPECT_DOUBLE_EQ(2.5, comp->gainInStartup);     // conf.default from the profile
  EXPECT_EQ(RTC::RTC_OK, comp->exit());

  Recorder* other = create("Timing2", "configuration.active_config=other");
  ASSERT_NE(nullptr, other);
  EXPECT_DOUBLE_EQ(7.0, other->gainInStartup);
  // The sets stay available after the start, so one that was not active at creation can still be
  // applied by name.
  other->updateParameters("default");
  EXPECT_DOUBLE_EQ(2.5, other->gain);
  EXPECT_EQ(RTC::RTC_OK, other->exit());

  Recorder* arg = create("Timing3", "conf.default.gain=4");
  ASSERT_NE(nullptr, arg);
  // An argument replaces a value inside the set: the profile's 2.5 gives way to 4 before the set
  // is applied.
  EXPECT_DOUBLE_EQ(4.0, arg->gainInStartup);
  EXPECT_EQ(RTC::RTC_OK, arg->exit());
}

TEST(Factories, RegistrationRules) {
  RTC::Manager& m = RTC::Manager::instance();
  const char* same[] = {"implementation_id", "Recorder", "vendor", "Quillon", ""};
  const char* otherVersion[] = {"implementation_id", "Recorder", "version", "2.0", ""};
  const char* noId[] = {"type_name", "Anonymous", ""};
  coil::Properties a(same), b(otherVersion), c(noId), d(noId);
  // A description that matches a registered factory in the fields it has is refused, even though
  // it leaves others out. A different version makes it a new factory, which then stays registered;
  // later tests still expect "Recorder" to give version 1.0.
  EXPECT_FALSE(m.registerFactory(a, RTC::Create<Recorder>, RTC::Delete<Recorder>));
  EXPECT_TRUE(m.registerFactory(b, RTC::Create<Recorder>, RTC::Delete<Recorder>));
  EXPECT_TRUE(m.registerFactory(c, RTC::Create<Recorder>, RTC::Delete<Recorder>));
  // Without an implementation_id two equal descriptions are both accepted, and neither can be
  // found by its type name.
  EXPECT_TRUE(m.registerFactory(d, RTC::Create<Recorder>, RTC::Delete<Recorder>));
  EXPECT_EQ(nullptr, m.createComponent("Anonymous"));
  EXPECT_FALSE(m.registerECFactory("SynchExtTriggerEC", RTC::ECCreate<RTC::OpenHRPExecutionContext>,
                                   RTC::ECDelete<RTC::OpenHRPExecutionContext>));
}

TEST(Contexts, CreateContextIgnoresItsArguments) {
  RTC::Manager& m = RTC::Manager::instance();
  EXPECT_EQ(nullptr, m.createContext("A?x=1?y=2"));
  EXPECT_EQ(nullptr, m.createContext("?rate=1"));
  EXPECT_EQ(nullptr, m.createContext("NoSuchEC"));
  for (const char* name : {"PeriodicExecutionContext", "ExtTrigExecutionContext", "SynchExtTriggerEC"}) {
    RTC::ExecutionContextBase* ec = m.createContext((std::string(name) + "?rate=30").c_str());
    ASSERT_NE(nullptr, ec) << name;
    // The "?rate=30" of the request has no effect; the context has its default of one million
    // passes per second. Code that needs another rate has to call set_rate().
    EXPECT_DOUBLE_EQ(1000000.0, ec->get_rate()) << name;
    EXPECT_EQ(RTC::PERIODIC, ec->get_kind());
    OpenRTM::ExtTrigExecutionContextService_var s =
        OpenRTM::ExtTrigExecutionContextService::_narrow(ec->getObjRef());
    EXPECT_FALSE(CORBA::is_nil(s.in())) << name;
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->set_rate(0.0));
    EXPECT_EQ(RTC::BAD_PARAMETER, ec->set_rate(-5.0));
    EXPECT_EQ(RTC::RTC_OK, ec->set_rate(30.0));
    // The rate was set on the C++ object and is read through its object reference, so both have to
    // lead to the same context.
    EXPECT_DOUBLE_EQ(30.0, s->get_rate());
    RTC::ExecutionContextProfile_var prof = s->get_profile();
    EXPECT_TRUE(CORBA::is_nil(prof->owner.in()));
    EXPECT_EQ(0u, prof->participants.length());
    // A new context is stopped, so stop() is refused until start() has been called, and a second
    // start() is refused as well.
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->stop());
    EXPECT_EQ(RTC::RTC_OK, ec->start());
    EXPECT_TRUE(ec->is_running());
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->start());
    EXPECT_EQ(RTC::RTC_OK, ec->stop());
    // A context made by createContext() belongs to no component, so no exit() disposes of it and
    // the test has to release it.
    quillon::releaseContext(ec, m.getPOA());
  }
}

TEST(Contexts, TickByContextType) {
  RTC::Manager& m = RTC::Manager::instance();
  Recorder* comp = create("TickTypes");
  ASSERT_NE(nullptr, comp);
  RTC::RTObject_ptr ref = comp->getObjRef();
  // Periodic: tick() does nothing, and nothing runs while it is stopped.
  RTC::ExecutionContextBase* periodic = m.createContext("PeriodicExecutionContext");
  ASSERT_EQ(RTC::RTC_OK, periodic->add_component(ref));
  ASSERT_EQ(RTC::RTC_OK, periodic->activate_component(ref));
  periodic->tick();
  // At a million passes per second even a fraction of this pause would be enough for an unwanted
  // pass to activate the component.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RTC::INACTIVE_STATE, periodic->get_component_state(ref));
  // Leaving the context gives handle 1000 back, and the next context the component joins gets it.
  ASSERT_EQ(RTC::RTC_OK, periodic->remove_component(ref));
  quillon::releaseContext(periodic, m.getPOA());
  // ExtTrig: tick() wakes its thread, which makes the pass.
  RTC::ExecutionContextBase* exttrig = m.createContext("ExtTrigExecutionContext");
  ASSERT_EQ(RTC::RTC_OK, exttrig->add_component(ref));
  ASSERT_EQ(RTC::RTC_OK, exttrig->start());
  ASSERT_EQ(RTC::RTC_OK, exttrig->activate_component(ref));
  // The context is running and an activation is pending, yet without a tick nothing may happen.
  // The pause gives a wrong pass the time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RTC::INACTIVE_STATE, exttrig->get_component_state(ref));
  exttrig->tick();
  Clock::time_point t0 = Clock::now();
  // The pass is made by the context's own thread after tick() has returned, so the state has to be
  // polled. The synchronous context further down needs no such loop.
  while (exttrig->get_component_state(ref) != RTC::ACTIVE_STATE && since(t0) < 5.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(comp->has("onActivated:1000"));  // the slot the periodic one freed
  // SynchExtTriggerEC: the pass runs inside tick(), started or not.
  RTC::ExecutionContextBase* synch = m.createContext("SynchExtTriggerEC");
  ASSERT_EQ(RTC::RTC_OK, synch->add_component(ref));
  ASSERT_EQ(RTC::RTC_OK, synch->activate_component(ref));
  synch->tick();
  EXPECT_EQ(RTC::ACTIVE_STATE, synch->get_component_state(ref));
  // The ExtTrig context still holds handle 1000 at this point, so this one gets 1001.
  EXPECT_TRUE(comp->has("onActivated:1001"));
  synch->tick();
  EXPECT_TRUE(comp->has("onExecute:1001"));
  ASSERT_EQ(RTC::RTC_OK, synch->remove_component(ref));
  // A deactivation polls about 1002 times, each time after 10 / rate seconds. At the default rate
  // of 1000000 that is over in some 10 ms, before the ticker makes its first tick at 20 ms; at
  // 1000 it lasts about 10 s.
  ASSERT_EQ(RTC::RTC_OK, exttrig->set_rate(1000.0));  // a stall of up to 10 s
  std::thread ticker = keepTicking(exttrig, ref, 20);
  EXPECT_EQ(RTC::RTC_OK, exttrig->deactivate_component(ref));
  // The ticker uses the component's reference and has to end before exit() below.
  ticker.join();
  EXPECT_EQ(RTC::RTC_OK, comp->exit());  // stops the ExtTrig context and leaves it
  quillon::releaseContext(exttrig, m.getPOA());
  quillon::releaseContext(synch, m.getPOA());
}

std::mutex orderMutex;
std::vector<std::string> orderLines;
void recordOrder(const std::string& line) {
  // Callbacks of other components arrive on the threads of their contexts while this test runs, so
  // every access to the list is locked.
  std::lock_guard<std::mutex> guard(orderMutex);
  orderLines.push_back(line);
}
// The lines of this test's components (the precreated one runs meanwhile).
std::vector<std::string> takeOrder() {
  std::lock_guard<std::mutex> guard(orderMutex);
  std::vector<std::string> lines;
  for (const std::string& line : orderLines) {
    // A line starts with the instance name. "OrderThird onExecute:1000" is kept, while one that
    // starts with "Pre " is left out.
    if (line.compare(0, 5, "Order") == 0) lines.push_back(line);
  }
  // The lines left out are dropped too, so each call returns just what has happened since the call
  // before.
  orderLines.clear();
  return lines;
}

TEST(Contexts, TickRunsOwnerFirstThenMembersInOrderStartedOrNot) {
  Recorder* owner = create("OrderOwner");
  Recorder* second = create("OrderSecond");
  Recorder* third = create("OrderThird");
  ASSERT_NE(nullptr, owner);
  ASSERT_NE(nullptr, second);
  ASSERT_NE(nullptr, third);
  auto ec = ownContext(owner);
  ASSERT_EQ(RTC::RTC_OK, ec->add_component(second->getObjRef()));
  ASSERT_EQ(RTC::RTC_OK, ec->add_component(third->getObjRef()));
  // Activated in reverse order: the pass order is the member order.
  for (Recorder* comp : {third, second, owner}) {
    ASSERT_EQ(RTC::RTC_OK, ec->activate_component(comp->getObjRef()));
  }
  mwtest::setEventPrinter(recordOrder);
  ec->tick();
  // Handles count per component and not per context. For the owner it is context 0, while both
  // members call the same context 1000 because it is the first foreign one each of them joined.
  EXPECT_EQ((std::vector<std::string>{"OrderOwner onActivated:0", "OrderSecond onActivated:1000",
                                      "OrderThird onActivated:1000"}),
            takeOrder());
  ASSERT_EQ(RTC::RTC_OK, ec->stop());
  EXPECT_FALSE(ec->is_running());
  // Discards what the components reported when the context stopped, so that the next comparison
  // sees the tick alone.
  takeOrder();
  ec->tick();  // stopped: the pass runs all the same
  // Unhooked before the comparison, because a failing check does not end the test and the printer
  // would otherwise stay in place for the tests that follow.
  mwtest::setEventPrinter(nullptr);
  EXPECT_EQ((std::vector<std::string>{"OrderOwner onExecute:0", "OrderOwner onStateUpdate:0",
                                      "OrderSecond onExecute:1000", "OrderSecond onStateUpdate:1000",
                                      "OrderThird onExecute:1000", "OrderThird onStateUpdate:1000"}),
            takeOrder());
  // Members first: each leaves the owner's context before it goes.
  EXPECT_EQ(RTC::RTC_OK, second->exit());
  EXPECT_EQ(RTC::RTC_OK, third->exit());
  EXPECT_EQ(RTC::RTC_OK, owner->exit());
}

TEST(Manager, PrecreatedAndPreactivatedComponent) {
  RTC::RTObject_impl* pre = RTC::Manager::instance().getComponent("Pre");
  ASSERT_NE(nullptr, pre);
  RTC::ExecutionContext_var ec = pre->get_context(0);
  Clock::time_point t0 = Clock::now();
  // The component was created and activated by the configuration when the manager started, and its
  // periodic thread completes the activation at some later moment, so the test has to wait for it.
  while (ec->get_component_state(pre->getObjRef()) != RTC::ACTIVE_STATE && since(t0) < 5.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(pre->getObjRef()));
  // The rate in the precreate entry is an argument like any other and beats the 1000 of the
  // manager's configuration.
  EXPECT_DOUBLE_EQ(50.0, ec->get_rate());
}

TEST(Contexts, HandlesOfOwnedAndParticipatingContexts) {
  RTC::Manager& m = RTC::Manager::instance();
  Recorder* comp = create("Handles");
  ASSERT_NE(nullptr, comp);
  RTC::ExecutionContextList_var owned = comp->get_owned_contexts();
  EXPECT_EQ(1u, owned->length());
  EXPECT_FALSE(CORBA::is_nil(ownContext(comp).in()));
  // Handles 1 and 1000 are both free here. An unknown handle gives a nil reference in either range
  // and raises nothing.
  RTC::ExecutionContext_var none = comp->get_context(1);
  EXPECT_TRUE(CORBA::is_nil(none.in()));
  none = comp->get_context(1000);
  EXPECT_TRUE(CORBA::is_nil(none.in()));

  RTC::ExecutionContextBase* ec1 = m.createContext("SynchExtTriggerEC");
  RTC::ExecutionContextBase* ec2 = m.createContext("SynchExtTriggerEC");
  RTC::ExecutionContextBase* ec3 = m.createContext("SynchExtTriggerEC");
  EXPECT_EQ(RTC::BAD_PARAMETER, ec1->add_component(RTC::LightweightRTObject::_nil()));
  EXPECT_EQ(RTC::RTC_OK, ec1->add_component(comp->getObjRef()));
  EXPECT_EQ(RTC::RTC_OK, ec2->add_component(comp->getObjRef()));
  // Handles of joined contexts start at 1000 in the order of joining, apart from the owned ones at
  // 0. A context the component is not in gives -1, which callers must not use as a handle.
  EXPECT_EQ(1000, comp->get_context_handle(ec1->getObjRef()));
  EXPECT_EQ(1001, comp->get_context_handle(ec2->getObjRef()));
  EXPECT_EQ(0, comp->get_context_handle(ownContext(comp).in()));
  EXPECT_EQ(-1, comp->get_context_handle(ec3->getObjRef()));
  EXPECT_TRUE(comp->is_alive(ec1->getObjRef()));
  EXPECT_FALSE(comp->is_alive(ec3->getObjRef()));

  RTC::ExecutionContextProfile_var prof = ec1->get_profile();
  ASSERT_EQ(1u, prof->participants.length());
  EXPECT_TRUE(prof->participants[0]->_is_equivalent(comp->getObjRef()));
  EXPECT_TRUE(CORBA::is_nil(prof->owner.in()));
  // The owner appears as the owner and not among the participants, so the number of participants
  // of a context does not include it.
  prof = ownContext(comp)->get_profile();
  EXPECT_TRUE(prof->owner->_is_equivalent(comp->getObjRef()));
  EXPECT_EQ(0u, prof->participants.length());

  EXPECT_EQ(RTC::RTC_OK, ec1->remove_component(comp->getObjRef()));
  // The first removal took effect at once, so the second finds no such member.
  EXPECT_EQ(RTC::BAD_PARAMETER, ec1->remove_component(comp->getObjRef()));
  RTC::ExecutionContext_var gone = comp->get_context(1000);
  EXPECT_TRUE(CORBA::is_nil(gone.in()));
  RTC::ExecutionContextList_var parts = comp->get_participating_contexts();
  // Of the two joined contexts ec2 is left, with its handle 1001 unchanged: a removal does not
  // move the handles behind it.
  EXPECT_EQ(1u, parts->length());
  EXPECT_EQ(RTC::RTC_OK, ec3->add_component(comp->getObjRef()));
  EXPECT_EQ(1000, comp->get_context_handle(ec3->getObjRef()));  // the freed slot
  // An owned context cannot be detached, not even with a valid handle; the call below it fails
  // because nothing has handle 1005.
  EXPECT_EQ(RTC::BAD_PARAMETER, comp->detach_context(0));
  EXPECT_EQ(RTC::BAD_PARAMETER, comp->detach_context(1005));

  EXPECT_EQ(RTC::RTC_OK, comp->exit());
  // A profile is a snapshot, so it has to be fetched again to see what exit() changed.
  prof = ec2->get_profile();
  EXPECT_EQ(0u, prof->participants.length());  // exit removed it
  for (RTC::ExecutionContextBase* ec : {ec1, ec2, ec3}) quillon::releaseContext(ec, m.getPOA());
}

//---------------------------------------------------------------------------
// The member state machine

TEST(StateMachine, ActivationHappensAtTheNextTick) {
  Recorder* comp = create("Activation");
  ASSERT_NE(nullptr, comp);
  auto ec = ownContext(comp);
  RTC::RTObject_ptr ref = comp->getObjRef();
  comp->clearEvents();
  EXPECT_EQ(RTC::RTC_OK, ec->activate_component(ref));
  // activate_component() merely leaves a request. Until the next pass the state is INACTIVE, which
  // is why a second activation is accepted and a deactivation is refused.
  EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));
  EXPECT_EQ(RTC::RTC_OK, ec->activate_component(ref));   // still INACTIVE
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->deactivate_component(ref));  // not yet ACTIVE
  EXPECT_TRUE(comp->events().empty());
  ec->tick();
  // The pass that activates the component does no more than that; onExecute follows with the pass
  // after it.
  EXPECT_EQ((std::vector<std::string>{"onActivated:0"}), comp->events());
  EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
  ec->tick();
  ec->tick();
  // Each pass of an ACTIVE component is one onExecute followed by one onStateUpdate, so two ticks
  // add two pairs.
  EXPECT_EQ((std::vector<std::string>{"onActivated:0", "onExecute:0", "onStateUpdate:0",
                                      "onExecute:0", "onStateUpdate:0"}),
            comp->events());
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->activate_component(ref));
  EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->reset_component(ref));

  // Deactivation nobody completes: ~1002 polls of 10/rate s, then RTC_ERROR
  // with the transition still pending.
  comp->clearEvents();
  Clock::time_point t0 = Clock::now();
  EXPECT_EQ(RTC::RTC_ERROR, ec->deactivate_component(ref));
  double stalled = since(t0);
  // 1002 polls of 10 / 100000 s make 0.1002 s. The factor 0.95 lowers the bound to about 0.095 s,
  // to allow for inexact sleeping.
  EXPECT_GE(stalled, 1002 * 10.0 / 100000.0 * 0.95);
  EXPECT_TRUE(comp->events().empty());
  EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
  // The call gave up, but the request is still there: this tick completes it. A caller that gets
  // RTC_ERROR must therefore not conclude that the component stays ACTIVE.
  ec->tick();
  EXPECT_EQ((std::vector<std::string>{"onDeactivated:0"}), comp->events());
  EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));
  ec->tick();
  EXPECT_EQ(1u, comp->events().size());  // INACTIVE: nothing
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(StateMachine, NonMembers) {
  Recorder* comp = create("NonMember");
  ASSERT_NE(nullptr, comp);
  RTC::ExecutionContextBase* ec = RTC::Manager::instance().createContext("SynchExtTriggerEC");
  RTC::RTObject_ptr ref = comp->getObjRef();
  EXPECT_EQ(RTC::BAD_PARAMETER, ec->activate_component(ref));
  EXPECT_EQ(RTC::BAD_PARAMETER, ec->deactivate_component(ref));
  EXPECT_EQ(RTC::BAD_PARAMETER, ec->reset_component(ref));
  // Asking for the state of a stranger is not an error: it is reported as CREATED, while the three
  // requests above are refused.
  EXPECT_EQ(RTC::CREATED_STATE, ec->get_component_state(ref));
  quillon::releaseContext(ec, RTC::Manager::instance().getPOA());
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(StateMachine, DeactivationCompletedByAnotherThreadAtTheNextPoll) {
  Recorder* comp = create("Completed", "exec_cxt.periodic.rate=1000");
  ASSERT_NE(nullptr, comp);
  auto ec = ownContext(comp);
  ASSERT_DOUBLE_EQ(1000.0, ec->get_rate());
  RTC::RTObject_ptr ref = comp->getObjRef();
  ec->activate_component(ref);
  ec->tick();
  ASSERT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
  Clock::time_point t0 = Clock::now();
  // The first tick comes 35 ms after the start. With a poll every 10 ms the deactivation can be
  // noticed at about 40 ms at the earliest, so the call has to outlast at least three polls that
  // find nothing.
  std::thread ticker = keepTicking(ec, ref, 35);
  EXPECT_EQ(RTC::RTC_OK, ec->deactivate_component(ref));
  double elapsed = since(t0);
  ticker.join();
  // Polls every 10 ms at 1000 Hz: the call returns at the first poll after
  // the tick, never before it.
  EXPECT_GE(elapsed, 0.035);
  // Far below the 10 s the call takes when nobody completes the transition, yet wide enough for a
  // busy machine.
  EXPECT_LT(elapsed, 2.0);
  EXPECT_TRUE(comp->has("onDeactivated:0"));
  EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(StateMachine, RaisingTheRateDoesNotShortenABlockedDeactivation) {
  // 1002 polls of 1 ms at 10 kHz: long enough for the raise to come well
  // within the call even on a loaded machine, short enough for the suite.
  Recorder* comp = create("RateChange", "exec_cxt.periodic.rate=10000");
  ASSERT_NE(nullptr, comp);
  auto ec = ownContext(comp);
  RTC::RTObject_ptr ref = comp->getObjRef();
  ec->activate_component(ref);
  ec->tick();
  std::atomic<bool> returned{false};
  std::atomic<bool> raisedDuringTheCall{false};
  Clock::time_point t0 = Clock::now();
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ec->set_rate(1.0e9);
    // Noted after the new rate is set: if the call had returned by then, the test would pass
    // without having tried anything, so this is checked as well.
    raisedDuringTheCall = !returned;
  });
  EXPECT_EQ(RTC::RTC_ERROR, ec->deactivate_component(ref));
  returned = true;
  double elapsed = since(t0);
  raiser.join();
  // The sleep was worked out at the start of the call: every one of the
  // 1002 polls still sleeps 1 ms.
  EXPECT_TRUE(raisedDuringTheCall);
  // 1002 polls of 1 ms make 1.002 s. Had the pause been worked out again after the raise to 1.0e9,
  // the rest of the polls would have taken next to no time and the call would have returned after
  // little more than 20 ms.
  EXPECT_GE(elapsed, 1002 * 10.0 / 10000.0);
  EXPECT_TRUE(comp->has("onRateChanged:0"));
  EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
  ec->tick();
  EXPECT_TRUE(comp->has("onDeactivated:0"));
  EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

// The events expected from three successive ticks after the fault is set. The text in what also
// selects the fault, by comparison in the test, so both places have to be changed together.
struct ErrorCase {
  const char* what;
  std::vector<std::string> tick1, tick2, tick3;
};

TEST(StateMachine, ErrorTransitions) {
  const std::vector<ErrorCase> cases = {
      {"onActivated fails", {"onActivated:0"}, {"onDeactivated:0", "onAborting:0"}, {"onError:0"}},
      {"onExecute fails", {"onExecute:0"}, {"onDeactivated:0", "onAborting:0"}, {"onError:0"}},
      {"onStateUpdate fails", {"onExecute:0", "onStateUpdate:0"}, {"onDeactivated:0", "onAborting:0"},
       {"onError:0"}},
      {"onExecute throws", {"onExecute:0"}, {"onDeactivated:0", "onAborting:0"}, {"onError:0"}},
  };
  int n = 0;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a component of its own, Error0 to Error3, so no state or pending request is
    // carried over.
    Recorder* comp = create("Error" + std::to_string(n++));
    ASSERT_NE(nullptr, comp);
    auto ec = ownContext(comp);
    RTC::RTObject_ptr ref = comp->getObjRef();
    const std::string what = c.what;
    // This fault has to be in place before the first tick, which runs onActivated. The others need
    // a component that has become ACTIVE without trouble, so they are set after that tick.
    if (what == "onActivated fails") comp->activatedResult = RTC::RTC_ERROR;
    ec->activate_component(ref);
    if (what != "onActivated fails") {
      ec->tick();
      ASSERT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
      if (what == "onExecute fails") comp->executeResult = RTC::RTC_ERROR;
      if (what == "onStateUpdate fails") comp->stateUpdateResult = RTC::RTC_ERROR;
      if (what == "onExecute throws") comp->throwInExecute = true;
    }
    comp->clearEvents();
    ec->tick();
    EXPECT_EQ(c.tick1, comp->events());
    // The failing pass itself still ends in ACTIVE. The next one makes the change to ERROR and
    // calls onDeactivated and onAborting, and onError comes with the one after that.
    EXPECT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));
    comp->clearEvents();
    ec->tick();
    EXPECT_EQ(c.tick2, comp->events());
    EXPECT_EQ(RTC::ERROR_STATE, ec->get_component_state(ref));
    comp->clearEvents();
    ec->tick();
    EXPECT_EQ(c.tick3, comp->events());
    // From ERROR neither activation nor deactivation is possible; a reset is the way back.
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->activate_component(ref));
    EXPECT_EQ(RTC::PRECONDITION_NOT_MET, ec->deactivate_component(ref));

    // A failing reset keeps ERROR; a good one returns to INACTIVE.
    comp->resetResult = RTC::RTC_ERROR;
    // RTC_OK means that the request was accepted. Whether onReset succeeds is decided at the tick,
    // and the caller learns it from the state.
    EXPECT_EQ(RTC::RTC_OK, ec->reset_component(ref));
    comp->clearEvents();
    ec->tick();
    EXPECT_EQ((std::vector<std::string>{"onReset:0"}), comp->events());
    EXPECT_EQ(RTC::ERROR_STATE, ec->get_component_state(ref));
    comp->resetResult = RTC::RTC_OK;
    EXPECT_EQ(RTC::RTC_OK, ec->reset_component(ref));
    comp->clearEvents();
    ec->tick();
    EXPECT_EQ((std::vector<std::string>{"onReset:0"}), comp->events());
    EXPECT_EQ(RTC::INACTIVE_STATE, ec->get_component_state(ref));
    EXPECT_EQ(RTC::RTC_OK, comp->exit());
  }
}

TEST(StateMachine, PeriodicContextRunsOnItsOwnThread) {
  // Created without the ticked arguments, so it gets the manager's periodic context at 1000 Hz and
  // nobody calls tick().
  RTC::RTObject_impl* base =
      RTC::Manager::instance().createComponent("Recorder?instance_name=Periodic");
  Recorder* comp = dynamic_cast<Recorder*>(base);
  ASSERT_NE(nullptr, comp);
  RTC::ExecutionContext_var ec = comp->get_context(0);
  RTC::RTObject_ptr ref = comp->getObjRef();
  EXPECT_TRUE(ec->is_running());
  EXPECT_EQ(RTC::RTC_OK, ec->activate_component(ref));
  Clock::time_point t0 = Clock::now();
  while (!comp->has("onExecute:0") && since(t0) < 5.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(comp->has("onActivated:0"));
  EXPECT_TRUE(comp->has("onExecute:0"));
  EXPECT_EQ(RTC::RTC_OK, ec->deactivate_component(ref));  // the EC thread completes it
  EXPECT_TRUE(comp->has("onDeactivated:0"));
  EXPECT_EQ(RTC::RTC_OK, ec->activate_component(ref));
  // t0 is not set again, so both waiting loops share the same 5 s.
  while (ec->get_component_state(ref) != RTC::ACTIVE_STATE && since(t0) < 5.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  comp->clearEvents();
  // exit of an ACTIVE component: the thread runs onDeactivated within a poll.
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
  std::vector<std::string> ev = comp->events();
  ASSERT_GE(ev.size(), 3u);
  // Counted from the end, because the running context may have added any number of onExecute and
  // onStateUpdate events since the list was cleared.
  EXPECT_EQ("onDeactivated:0", ev[ev.size() - 3]);
  EXPECT_EQ("onShutdown:0", ev[ev.size() - 2]);
  EXPECT_EQ("onFinalize", ev[ev.size() - 1]);
}

TEST(ManagerJoin, ReturnsOnlyWhenASecondJoinerArrives) {
  std::atomic<bool> returned{false};
  std::thread first([&] {
    RTC::Manager::instance().join();
    returned = true;
  });
  // Gives the first thread time to reach join(). It must still be waiting there, and the join() on
  // this thread is what lets both go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(returned);
  RTC::Manager::instance().join();
  first.join();
  EXPECT_TRUE(returned);
}

//---------------------------------------------------------------------------
// exit()

TEST(Exit, ActiveComponentInAnUntickedContext) {
  RTC::Manager& m = RTC::Manager::instance();
  Recorder* comp = create("ExitActive");
  ASSERT_NE(nullptr, comp);
  auto ec = ownContext(comp);
  RTC::RTObject_ptr ref = comp->getObjRef();
  ec->activate_component(ref);
  ec->tick();
  ASSERT_EQ(RTC::ACTIVE_STATE, ec->get_component_state(ref));

  Recorder* other = create("ExitPeer");
  ASSERT_NE(nullptr, other);
  // The context belongs to the test and has two members, to show what the exit of one does to the
  // other.
  RTC::ExecutionContextBase* shared = m.createContext("SynchExtTriggerEC");
  ASSERT_EQ(RTC::RTC_OK, shared->add_component(ref));
  ASSERT_EQ(RTC::RTC_OK, shared->add_component(other->getObjRef()));
  ASSERT_EQ(RTC::RTC_OK, shared->start());
  other->clearEvents();
  comp->clearEvents();

  // The error from onFinalize is passed on as the result of exit(), but it does not stop the
  // component from being taken down and deleted.
  comp->finalizeResult = RTC::RTC_ERROR;
  Clock::time_point t0 = Clock::now();
  EXPECT_EQ(RTC::RTC_ERROR, comp->exit());  // onFinalize's result
  // exit() first tries to deactivate the component. Nobody ticks its context, so the attempt lasts
  // the full 0.1002 s before the exit goes on without it.
  EXPECT_GE(since(t0), 1002 * 10.0 / 100000.0 * 0.95);
  // No onDeactivated; both contexts are stopped, the shared one removes it.
  EXPECT_EQ((std::vector<std::string>{"onShutdown:0", "onShutdown:1000", "onFinalize"}), comp->events());
  // The peer did not exit, yet it is told of the shutdown, because the exiting component stops the
  // whole shared context and not just its own part in it.
  EXPECT_EQ((std::vector<std::string>{"onShutdown:1000"}), other->events());
  EXPECT_FALSE(shared->is_running());
  RTC::ExecutionContextProfile_var prof = shared->get_profile();
  // The peer remains a member of the stopped context; just the exiting component was taken out.
  ASSERT_EQ(1u, prof->participants.length());
  EXPECT_TRUE(prof->participants[0]->_is_equivalent(other->getObjRef()));

  // Already exiting; the object lives until the manager's clean-up.
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
  EXPECT_TRUE(mwtest::waitDeleted("ExitActive", 10.0));
  EXPECT_EQ(nullptr, m.getComponent("ExitActive"));
  EXPECT_EQ(RTC::RTC_OK, other->exit());
  quillon::releaseContext(shared, m.getPOA());
  // The real manager's shutdown deadlocks with a clean-up still deleting a
  // component: the test ends once there is none left to delete.
  EXPECT_TRUE(mwtest::waitDeleted("ExitPeer", 10.0));
}

TEST(Exit, InactiveComponentFinalisesAtOnce) {
  // At 1000 Hz a deactivation stall would last ~10 s.
  Recorder* comp = create("ExitInactive", "exec_cxt.periodic.rate=1000");
  ASSERT_NE(nullptr, comp);
  comp->clearEvents();
  Clock::time_point t0 = Clock::now();
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
  // An INACTIVE component needs no deactivation, so none of the stall may appear here; the 5 s are
  // half of it.
  EXPECT_LT(since(t0), 5.0);
  EXPECT_EQ((std::vector<std::string>{"onShutdown:0", "onFinalize"}), comp->events());
  EXPECT_TRUE(mwtest::waitDeleted("ExitInactive", 10.0));
}

TEST(Exit, ThroughTheObjectReference) {
  Recorder* comp = create("ExitRemote");
  ASSERT_NE(nullptr, comp);
  // A duplicate of its own, so that the reference can still be used after the component has been
  // deleted.
  RTC::RTObject_var ref = RTC::RTObject::_duplicate(comp->getObjRef());
  EXPECT_EQ(RTC::RTC_OK, ref->exit());
  EXPECT_TRUE(mwtest::waitDeleted("ExitRemote", 10.0));
  // The deleted component no longer answers under its reference, so the call ends in a system
  // exception.
  EXPECT_THROW(ref->get_sdo_id(), CORBA::SystemException);
}

// Two exits on two threads that nothing orders but the component itself:
// the one that comes once the other has marked it exiting returns at once.
TEST(Exit, ALaterExitOnAnotherThreadFindsItExiting) {
  Recorder* comp = create("ExitTwice", "exec_cxt.periodic.rate=1000");
  ASSERT_NE(nullptr, comp);
  // Relaxed: it tells the second thread when to go, and orders nothing.
  std::atomic<bool> firstDone(false);
  // Plain variables are enough: each is written by one thread and read after that thread has been
  // joined.
  RTC::ReturnCode_t first = RTC::RTC_ERROR, second = RTC::RTC_ERROR;
  std::thread one([&] {
    first = comp->exit();
    firstDone.store(true, std::memory_order_relaxed);
  });
  std::thread two([&] {
    while (!firstDone.load(std::memory_order_relaxed)) std::this_thread::yield();
    second = comp->exit();
  });
  one.join();
  two.join();
  EXPECT_EQ(RTC::RTC_OK, first);
  EXPECT_EQ(RTC::RTC_OK, second);
  const std::vector<std::string> events = comp->events();
  // Both calls report RTC_OK, so the event list has to show that the clean-up ran once and not
  // twice.
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "onFinalize"));
  EXPECT_TRUE(mwtest::waitDeleted("ExitTwice", 10.0));
}

TEST(Ports, AddedPortsAreNamedAfterTheInstanceAndListed) {
  Ported* comp = dynamic_cast<Ported*>(
      RTC::Manager::instance().createComponent("Ported?port.inport.in.buffer.length=4"));
  ASSERT_NE(nullptr, comp);
  EXPECT_TRUE(comp->addedIn);
  EXPECT_TRUE(comp->addedOut);
  EXPECT_FALSE(comp->addedAgain);  // same full name
  const std::string inst = comp->getInstanceName();
  RTC::PortServiceList_var ports = comp->get_ports();
  // Three ports were offered in onInitialize; the refused one must not be listed.
  ASSERT_EQ(2u, ports->length());
  RTC::ComponentProfile_var prof = comp->get_component_profile();
  ASSERT_EQ(2u, prof->port_profiles.length());
  EXPECT_EQ(inst + ".in", std::string(prof->port_profiles[0].name.in()));
  EXPECT_EQ(inst + ".out", std::string(prof->port_profiles[1].name.in()));
  EXPECT_TRUE(prof->port_profiles[0].owner->_is_equivalent(comp->getObjRef()));
  // The output port has its node although no argument mentions it: adding a port creates the node,
  // and what an argument had put there, such as the buffer length of 4, is kept.
  EXPECT_NE(nullptr, comp->getProperties().findNode("port.outport.out"));
  EXPECT_EQ("4", comp->getProperties().getProperty("port.inport.in.buffer.length"));
  // Taken before exit(), because the ports can no longer be looked up through the component
  // afterwards.
  RTC::PortService_var in = RTC::PortService::_duplicate(ports[0].in());
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
  // Finalisation deactivates the ports.
  EXPECT_THROW(RTC::PortProfile_var(in->get_port_profile()), CORBA::SystemException);
}

TEST(Ports, ReadAllAndWriteAllAroundOnExecute) {
  RTC::Manager& m = RTC::Manager::instance();
  const std::string args = std::string("Relay?") + ticked;
  Relay* writer = dynamic_cast<Relay*>(m.createComponent(args.c_str()));
  Relay* reader = dynamic_cast<Relay*>(m.createComponent(args.c_str()));
  ASSERT_NE(nullptr, writer);
  ASSERT_NE(nullptr, reader);
  RTC::ConnectorProfile prof;
  prof.name = CORBA::string_dup("relay");
  prof.connector_id = CORBA::string_dup("");
  prof.ports.length(2);
  prof.ports[0] = RTC::PortService::_duplicate(writer->out.getPortRef());
  prof.ports[1] = RTC::PortService::_duplicate(reader->in.getPortRef());
  // With "flush" a sample is delivered within the write itself, so the reader can be checked right
  // after the writer's tick without waiting.
  const char* const props[][2] = {{"dataport.interface_type", "corba_cdr"},
                                  {"dataport.dataflow_type", "push"},
                                  {"dataport.subscription_type", "flush"}};
  prof.properties.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    prof.properties[i].name = CORBA::string_dup(props[i][0]);
    prof.properties[i].value <<= props[i][1];
  }
  ASSERT_EQ(RTC::RTC_OK, writer->out.getPortRef()->connect(prof));
  auto wec = ownContext(writer), rec = ownContext(reader);
  ASSERT_EQ(RTC::RTC_OK, wec->activate_component(writer->getObjRef()));
  ASSERT_EQ(RTC::RTC_OK, rec->activate_component(reader->getObjRef()));
  // These two ticks carry out the activations. onExecute does not run in them, so the writer's
  // counter is still 0.
  wec->tick();
  rec->tick();

  wec->tick();  // not enabled: nothing is sent
  EXPECT_FALSE(reader->in.isNew());
  writer->setWriteAll(true);
  wec->tick();  // "extra" fails first and ends it
  EXPECT_FALSE(reader->in.isNew());
  writer->setWriteAll(true, true);
  // The third onExecute of the writer. The samples 1 and 2 of the ticks before were not sent, so
  // the reader's first value is 3.
  wec->tick();  // with completion "out" is written all the same
  EXPECT_TRUE(reader->in.isNew());

  reader->setReadAll(true);
  // Reading is done as part of the pass, so one tick is enough to move the waiting sample into
  // inData and leave the buffer with nothing new.
  rec->tick();
  ASSERT_EQ(1u, reader->inData.data.length());
  EXPECT_DOUBLE_EQ(3.0, reader->inData.data[0]);  // the third onExecute's sample
  EXPECT_FALSE(reader->in.isNew());
  // The result covers all ports together: it is false because "extra" has no connection, although
  // the sample did go out through "out".
  EXPECT_FALSE(writer->writeAll());  // called directly: "extra" fails, "out" is sent
  EXPECT_TRUE(reader->in.isNew());

  EXPECT_TRUE(writer->removeOutPort(writer->extra));
  EXPECT_FALSE(writer->removeOutPort(writer->extra));
  EXPECT_TRUE(writer->writeAll());  // only the connected "out" is left
  EXPECT_TRUE(reader->removeInPort(reader->in));  // and disconnects it
  // Taking the reader's port away also ended the connection, so "out" has nobody to send to and
  // the write fails.
  EXPECT_FALSE(writer->writeAll());
  RTC::PortServiceList_var left = reader->get_ports();
  // "extra" and "out" of the reader are still there; just "in" was removed.
  EXPECT_EQ(2u, left->length());
  EXPECT_EQ(RTC::RTC_OK, writer->exit());
  EXPECT_EQ(RTC::RTC_OK, reader->exit());
}

//---------------------------------------------------------------------------
// Wrappers and SDO answers

TEST(Wrappers, ExceptionsBecomeErrors) {
  Recorder* comp = create("Wrapper");
  ASSERT_NE(nullptr, comp);
  OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(comp->getObjRef());
  comp->throwInExecute = true;
  // Called straight through the object reference, without a context or an activation. The
  // exception must not reach the caller, who gets RTC_ERROR instead.
  EXPECT_EQ(RTC::RTC_ERROR, dfc->on_execute(0));
  comp->throwInExecute = false;
  EXPECT_EQ(RTC::RTC_OK, dfc->on_execute(7));
  // The handle is passed to the callback as it came, although the component has no context 7.
  EXPECT_TRUE(comp->has("onExecute:7"));
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

TEST(Sdo, AnswersOfTheComponent) {
  Recorder* comp = create("Sdo");
  ASSERT_NE(nullptr, comp);
  RTC::RTObject_ptr ref = comp->getObjRef();
  CORBA::String_var id = ref->get_sdo_id();
  EXPECT_STREQ("Sdo", id.in());
  CORBA::String_var type = ref->get_sdo_type();
  // The SDO type is the description from the module profile and not the type name.
  EXPECT_STREQ("recording component", type.in());
  SDOPackage::DeviceProfile_var dev = ref->get_device_profile();
  EXPECT_STREQ("", dev->device_type.in());
  SDOPackage::ServiceProfileList_var services = ref->get_service_profiles();
  EXPECT_EQ(0u, services->length());
  // The refusals differ by operation, and a caller that catches just one kind will miss the
  // others: InternalError for services, InterfaceNotImplemented for monitoring and
  // InvalidParameter for an unknown status.
  EXPECT_THROW(ref->get_service_profile("x"), SDOPackage::InternalError);
  EXPECT_THROW(ref->get_sdo_service("x"), SDOPackage::InternalError);
  EXPECT_THROW(ref->get_monitoring(), SDOPackage::InterfaceNotImplemented);
  EXPECT_THROW(ref->get_status("x"), SDOPackage::InvalidParameter);
  SDOPackage::OrganizationList_var orgs = ref->get_organizations();
  EXPECT_EQ(0u, orgs->length());
  orgs = ref->get_owned_organizations();
  EXPECT_EQ(0u, orgs->length());
  SDOPackage::NVList_var status = ref->get_status_list();
  EXPECT_EQ(0u, status->length());

  RTC::ComponentProfile_var prof = ref->get_component_profile();
  EXPECT_STREQ("Sdo", prof->instance_name.in());
  EXPECT_STREQ("Recorder", prof->type_name.in());
  EXPECT_STREQ("1.0", prof->version.in());
  EXPECT_STREQ("Quillon", prof->vendor.in());
  EXPECT_STREQ("Test", prof->category.in());
  EXPECT_TRUE(CORBA::is_nil(prof->parent.in()));
  EXPECT_EQ(0u, prof->port_profiles.length());
  // Also the SDO service lists 1.1.2's components carry, empty.
  std::map<std::string, std::string> expected = {{"instance_name", "Sdo"},
                                                 {"sdo.service.consumer.available_services", ""},
                                                 {"sdo.service.consumer.enabled_services", ""},
                                                 {"sdo.service.provider.available_services", ""},
                                                 {"sdo.service.provider.enabled_services", ""}};
  std::map<std::string, std::string> listed;
  for (CORBA::ULong i = 0; i < prof->properties.length(); ++i) {
    const std::string name(prof->properties[i].name.in());
    const char* v = nullptr;
    // Properties that are not expected are passed over, so new ones do not break the test. One
    // that is missing or holds no string is absent from listed and makes the maps differ.
    if (expected.count(name) != 0 && (prof->properties[i].value >>= v)) listed[name] = v;
  }
  EXPECT_EQ(expected, listed);
  RTC::PortServiceList_var ports = ref->get_ports();
  EXPECT_EQ(0u, ports->length());
  OpenRTM::DataFlowComponent_var dfc = OpenRTM::DataFlowComponent::_narrow(ref);
  EXPECT_FALSE(CORBA::is_nil(dfc.in()));
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

std::string setValue(const SDOPackage::ConfigurationSet& set, const char* name) {
  for (CORBA::ULong i = 0; i < set.configuration_data.length(); ++i) {
    const char* v = nullptr;
    if (std::string(set.configuration_data[i].name.in()) == name &&
        (set.configuration_data[i].value >>= v)) {
      return v;
    }
  }
  return "<none>";
}

TEST(Sdo, ToolsReadChangeAndActivateConfigurationSets) {
  Recorder* comp = create("SdoConf");
  ASSERT_NE(nullptr, comp);
  SDOPackage::Configuration_var conf = comp->getObjRef()->get_configuration();
  ASSERT_FALSE(CORBA::is_nil(conf.in()));
  SDOPackage::ConfigurationSetList_var sets = conf->get_configuration_sets();
  ASSERT_EQ(2u, sets->length());
  EXPECT_STREQ("default", sets[0].id.in());
  EXPECT_EQ("2.5", setValue(sets[0], "gain"));
  EXPECT_STREQ("other", sets[1].id.in());
  EXPECT_EQ("7", setValue(sets[1], "gain"));
  SDOPackage::ConfigurationSet_var active = conf->get_active_configuration_set();
  EXPECT_STREQ("default", active->id.in());
  SDOPackage::ConfigurationSet_var other = conf->get_configuration_set("other");
  EXPECT_EQ("7", setValue(other.in(), "gain"));
  // Refused; which exception reaches the tool is the ORB's business (the
  // operation may raise no InvalidParameter).
  EXPECT_THROW(conf->get_configuration_set("missing"), CORBA::Exception);

  // Changed values wait for an activation, and then for the next pass.
  SDOPackage::ConfigurationSet change;
  // A plain char* given to a string member is taken over and released by it, so it has to be a
  // copy made with string_dup.
  change.id = CORBA::string_dup("other");
  change.description = CORBA::string_dup("");
  change.configuration_data.length(1);
  change.configuration_data[0].name = CORBA::string_dup("gain");
  change.configuration_data[0].value <<= "9";
  EXPECT_TRUE(conf->set_configuration_set_values(change));
  other = conf->get_configuration_set("other");
  EXPECT_EQ("9", setValue(other.in(), "gain"));
  // The change reaches the component's properties at once, while the bound variable still has its
  // old value.
  EXPECT_EQ("9", comp->getProperties().getProperty("conf.other.gain"));
  // After a change no set counts as active until one is activated again, even if the changed set
  // was not the active one.
  EXPECT_THROW(conf->get_active_configuration_set(), SDOPackage::NotAvailable);
  change.id = CORBA::string_dup("");
  EXPECT_THROW(conf->set_configuration_set_values(change), SDOPackage::InvalidParameter);

  // Never false: an empty, unknown or hidden set raises InvalidParameter
  // (rtconf -s __innerparam act fails with exit 1).
  for (const char* id : {"", "unknown", "_hidden", "__innerparam"}) {
    EXPECT_THROW(conf->activate_configuration_set(id), SDOPackage::InvalidParameter) << id;
  }
  // Values for a set that does not exist make it, and it can be activated.
  change.id = CORBA::string_dup("missing");
  EXPECT_TRUE(conf->set_configuration_set_values(change));
  SDOPackage::ConfigurationSet_var made = conf->get_configuration_set("missing");
  EXPECT_EQ("9", setValue(made.in(), "gain"));
  sets = conf->get_configuration_sets();
  // The new set joins "default" and "other", so a mistyped name creates a third set instead of
  // failing.
  EXPECT_EQ(3u, sets->length());
  EXPECT_TRUE(conf->activate_configuration_set("missing"));
  active = conf->get_active_configuration_set();
  EXPECT_STREQ("missing", active->id.in());
  EXPECT_TRUE(conf->activate_configuration_set("other"));
  active = conf->get_active_configuration_set();
  EXPECT_STREQ("other", active->id.in());
  // Two activations have succeeded, but the variable is untouched: an activation leaves the values
  // to be applied by the next pass.
  EXPECT_DOUBLE_EQ(2.5, comp->gain);
  auto ec = ownContext(comp);
  ASSERT_EQ(RTC::RTC_OK, ec->activate_component(comp->getObjRef()));
  ec->tick();  // on_activated applies the pending change
  EXPECT_DOUBLE_EQ(9.0, comp->gain);
  change.id = CORBA::string_dup("other");
  // The same steps on an ACTIVE component. Its next pass runs onExecute before the update, so that
  // onExecute still works with the old gain of 9.
  change.configuration_data[0].value <<= "11";
  EXPECT_TRUE(conf->set_configuration_set_values(change));
  EXPECT_TRUE(conf->activate_configuration_set("other"));
  ec->tick();  // on_state_update applies it
  EXPECT_DOUBLE_EQ(11.0, comp->gain);
  EXPECT_EQ(RTC::RTC_OK, comp->exit());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Global because a test asks it for the path of type.conf, and on the heap so that main can
  // delete it after the manager has shut down.
  confDir = new qtest::TempDir();
  // Both keys are read through config_file. "overridden" is also set directly for the type below,
  // which lets a test see which of the two wins.
  qtest::writeFile(confDir->file("type.conf"), "filekey: file\noverridden: file\n");
  std::string conf = qtest::writeRtcConf(*confDir, "",
                                         "Test.Recorder.typekey: type\n"
                                         "Test.Recorder.both: type\n"
                                         "Test.Recorder.overridden: node\n"
                                         "Test.Recorder.config_file: " + confDir->file("type.conf") + "\n"
                                         "Test.Precedence.both: renamed\n"
                                         "manager.components.precreate: "
                                         "Recorder?instance_name=Pre&exec_cxt.periodic.rate=50\n"
                                         "manager.components.preactivation: Pre\n");
  // Set before the manager is initialised, since that is when the file is read. The 1 replaces a
  // value the environment may already have.
  setenv("RTC_MANAGER_CONFIG", conf.c_str(), 1);
  RTC::Manager* manager = quillon::ManagerGuard::init({"mw_rtc_component_test"});
  // The factories have to be known before activateManager(), which creates the precreated Recorder
  // named Pre.
  mwtest::registerRecorder(manager);
  registerSpecials(manager);
  manager->activateManager();
  quillon::ManagerGuard guard;
  // The ORB has to be served before the tests start, because some call components through their
  // object references.
  guard.serve(*manager);
  int result = RUN_ALL_TESTS();
  // The manager goes down after the last test and before the directory with its configuration is
  // deleted; the test result is kept until then.
  guard.shutdown();
  delete confDir;
  return result;
}
