/*
 * Backs the probes with one process-wide log and one set of thread ids, both filled by the
 * callbacks and read by the tests through free functions. registerType() hands the manager a
 * factory; the components it creates report through note(), or through noteThread() alone for a
 * rate change. The test switches are read from the instance's own properties at each call, so two
 * probes of one type can behave differently. State outlives the instances until clearLog() empties
 * it.
 */
#include "tests/runtime/ProbeRTC.h"

#include <rtm/RTC.h>
#include <rtm/Factory.h>

#include "base/Output.h"

namespace probe {

namespace {
// Guards both theLog and theThreads. It is not recursive, so a function that holds it must not
// call another that takes it.
std::mutex logMutex;
std::vector<std::string> theLog;
std::set<std::thread::id> theThreads;

RTC::RTObject_impl* create(RTC::Manager* manager) { return new ProbeRTC(manager); }
void destroy(RTC::RTObject_impl* rtc) { delete rtc; }
}  // namespace

void registerType(RTC::Manager* manager, const char* typeName) {
  coil::Properties profile;
  profile["implementation_id"] = typeName;
  profile["type_name"] = typeName;
  profile["description"] = "test probe";
  profile["version"] = "1.0";
  profile["vendor"] = "test";
  profile["category"] = "test";
  profile["activity_type"] = "PERIODIC";
  profile["max_instance"] = "100";
  profile["language"] = "C++";
  profile["lang_type"] = "compile";
  manager->registerFactory(profile, create, destroy);
}

// Returns a copy made under the lock, so a test can walk it while callbacks go on appending.
std::vector<std::string> log() {
  std::lock_guard<std::mutex> lock(logMutex);
  return theLog;
}

void clearLog() {
  std::lock_guard<std::mutex> lock(logMutex);
  theLog.clear();
  theThreads.clear();
}

std::set<std::thread::id> callbackThreads() {
  std::lock_guard<std::mutex> lock(logMutex);
  return theThreads;
}

// The colon is part of the compared prefix: "Probe1" takes "Probe1:onExecute" but not
// "Probe10:onExecute". What is returned is the callback name alone.
std::vector<std::string> logOf(const std::string& instance) {
  std::vector<std::string> lines;
  for (const std::string& line : log()) {
    if (line.compare(0, instance.size() + 1, instance + ":") == 0) lines.push_back(line.substr(instance.size() + 1));
  }
  return lines;
}

int countOf(const std::string& instance, const std::string& callback) {
  int n = 0;
  for (const std::string& line : logOf(instance)) n += line == callback ? 1 : 0;
  return n;
}

ProbeRTC::ProbeRTC(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}

RTC::ExecutionContext_ptr ProbeRTC::get_context(RTC::UniqueId exec_handle) QUILLON_THROW_SPEC {
  if (flag("test.noContext")) return RTC::ExecutionContext::_nil();
  return RTC::DataFlowComponentBase::get_context(exec_handle);
}

RTC::ExecutionContextList* ProbeRTC::get_owned_contexts() QUILLON_THROW_SPEC {
  // The caller owns the returned sequence, so "no contexts" is a new empty list and not a null
  // pointer.
  if (flag("test.noContext")) return new RTC::ExecutionContextList;
  return RTC::DataFlowComponentBase::get_owned_contexts();
}

RTC::UniqueId ProbeRTC::attach_context(RTC::ExecutionContext_ptr exec_context) QUILLON_THROW_SPEC {
  // Raised before the base class is reached, so a refused context is not attached.
  if (flag("test.refuseAttach")) throw CORBA::BAD_OPERATION();
  return RTC::DataFlowComponentBase::attach_context(exec_context);
}

RTC::ReturnCode_t ProbeRTC::onInitialize() {
  note("onInitialize");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onFinalize() {
  note("onFinalize");
  return flag("test.failFinalize") ? RTC::RTC_ERROR : RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onActivated(RTC::UniqueId) {
  note("onActivated");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onDeactivated(RTC::UniqueId) {
  note("onDeactivated");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onExecute(RTC::UniqueId) {
  note("onExecute");
  return flag("test.failExecute") ? RTC::RTC_ERROR : RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onReset(RTC::UniqueId) {
  note("onReset");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onShutdown(RTC::UniqueId) {
  note("onShutdown");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t ProbeRTC::onRateChanged(RTC::UniqueId) {
  noteThread();
  return RTC::RTC_OK;
}

void ProbeRTC::note(const char* callback) {
  const std::string line = std::string(getInstanceName()) + ":" + callback;
  if (flag("test.print")) quillon::printLine(line);
  // Must come before the lock below: noteThread() takes logMutex itself.
  noteThread();
  std::lock_guard<std::mutex> lock(logMutex);
  theLog.push_back(line);
}

void ProbeRTC::noteThread() {
  std::lock_guard<std::mutex> lock(logMutex);
  theThreads.insert(std::this_thread::get_id());
}

// Just the exact value "1" switches a flag on; "true" or "YES" leaves it off.
bool ProbeRTC::flag(const char* key) { return getProperties().getProperty(key) == "1"; }

}  // namespace probe
