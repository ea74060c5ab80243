/*
 * Keeps a log of the callbacks a component receives, so that tests can check which ones ran and in
 * what order. Each callback appends its event through record(), which also passes it to an
 * optional printer, and several then return a result the test has set beforehand. The log belongs
 * to one instance under its own mutex, while the names of destroyed instances sit in a file-wide
 * set, since they must outlive the object. registerRecorder() has to run before the manager can
 * create an instance by type name.
 */
#include "Recorder.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace mwtest {

namespace {
std::mutex deletedMutex;
std::set<std::string> deleted;
// Set while EC threads of other components run.
std::atomic<void (*)(const std::string&)> eventPrinter{nullptr};

const char* recorderSpec[] = {"implementation_id", "Recorder",
                              "type_name", "Recorder",
                              "description", "recording component",
                              "version", "1.0",
                              "vendor", "Quillon",
                              "category", "Test",
                              "max_instance", "1",
                              "language", "C++",
                              "exec_cxt.periodic.rate", "30",
                              "conf.default.gain", "2.5",
                              "conf.other.gain", "7",
                              ""};
}  // namespace

Recorder::Recorder(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}

Recorder::~Recorder() {
  std::lock_guard<std::mutex> guard(deletedMutex);
  deleted.insert(getInstanceName());
}

void Recorder::record(const std::string& event, RTC::UniqueId id) {
  // A negative id means the callback has none: -1 gives "onInitialize", while id 1000 gives
  // "onExecute:1000".
  std::string text = id < 0 ? event : event + ":" + std::to_string(id);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(text);
  }
  // Read once into a local, so a concurrent reset to null cannot fall between the test and the
  // call. The call is made outside mutex_, so a printer that reads events() does not deadlock.
  void (*printer)(const std::string&) = eventPrinter;
  if (printer != nullptr) printer(std::string(getInstanceName()) + " " + text);
}

std::vector<std::string> Recorder::events() {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

void Recorder::clearEvents() {
  std::lock_guard<std::mutex> guard(mutex_);
  events_.clear();
}

bool Recorder::has(const std::string& event) {
  for (const std::string& e : events()) {
    if (e == event) return true;
  }
  return false;
}

RTC::ReturnCode_t Recorder::onInitialize() {
  bindParameter("gain", gain, "1.5");
  gainInInitialize = gain;
  record("onInitialize", -1);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onFinalize() {
  record("onFinalize", -1);
  return static_cast<RTC::ReturnCode_t>(finalizeResult.load());
}
RTC::ReturnCode_t Recorder::onStartup(RTC::UniqueId id) {
  gainInStartup = gain;
  record("onStartup", id);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onShutdown(RTC::UniqueId id) {
  record("onShutdown", id);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onActivated(RTC::UniqueId id) {
  record("onActivated", id);
  return static_cast<RTC::ReturnCode_t>(activatedResult.load());
}
RTC::ReturnCode_t Recorder::onDeactivated(RTC::UniqueId id) {
  record("onDeactivated", id);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onExecute(RTC::UniqueId id) {
  record("onExecute", id);
  // The event is logged before the throw, so it stays visible to the test. An int is thrown, which
  // a handler for std::exception does not catch.
  if (throwInExecute) throw 42;
  return static_cast<RTC::ReturnCode_t>(executeResult.load());
}
RTC::ReturnCode_t Recorder::onAborting(RTC::UniqueId id) {
  record("onAborting", id);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onError(RTC::UniqueId id) {
  record("onError", id);
  return RTC::RTC_OK;
}
RTC::ReturnCode_t Recorder::onReset(RTC::UniqueId id) {
  record("onReset", id);
  return static_cast<RTC::ReturnCode_t>(resetResult.load());
}
RTC::ReturnCode_t Recorder::onStateUpdate(RTC::UniqueId id) {
  record("onStateUpdate", id);
  return static_cast<RTC::ReturnCode_t>(stateUpdateResult.load());
}
RTC::ReturnCode_t Recorder::onRateChanged(RTC::UniqueId id) {
  record("onRateChanged", id);
  return RTC::RTC_OK;
}

void registerRecorder(RTC::Manager* manager) {
  coil::Properties profile(recorderSpec);
  manager->registerFactory(profile, RTC::Create<Recorder>, RTC::Delete<Recorder>);
}

std::set<std::string> deletedRecorders() {
  std::lock_guard<std::mutex> guard(deletedMutex);
  return deleted;
}

// Polls a copy of the set every 20 ms, so destructors can take the lock between looks. With
// seconds at 0 or below it returns false without looking.
bool waitDeleted(const std::string& name, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (deletedRecorders().count(name) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void setEventPrinter(void (*printer)(const std::string& line)) { eventPrinter = printer; }

}  // namespace mwtest
