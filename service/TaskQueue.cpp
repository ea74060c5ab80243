#include "service/TaskQueue.h"

#include <omniORB4/CORBA.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "base/HostApi.h"
#include "base/HostErrorReports.h"
#include "base/Output.h"
#include "runtime/ManagerRunner.h"
#include "runtime/RTCHolder.h"
#include "runtime/Spawn.h"
#include "runtime/SyncRTC.h"

namespace {

std::mutex taskLock;
std::deque<Task> taskQueue;
// Set when the plug-in ends, cleared by the next host message.
bool closed = false;
// Counts the ends; changed under the task lock, read by waiters under the
// result lock. A request whose count changed is failed by that end.
std::atomic<unsigned> ends{0};

std::mutex resultLock;
std::condition_variable resultPosted;
std::deque<TaskResult> resultQueue;

// Held by one request from its post to the take of its result.
std::mutex requestLock;

// Host thread only.
bool aRunIsInProgress = false;

// A spawn needs the runner's manager, which binds DEDIRED a moment before it
// takes spawns: a spawn asked for in between is left for a later message.
bool spawnIsNext() {
  std::lock_guard<std::mutex> lock(taskLock);
  return !taskQueue.empty() && quillon::componentKindOfTask(taskQueue.front().kind) != nullptr;
}

TaskResult failure() {
  TaskResult result;
  result.code = -3;
  return result;
}

// Appends the task unless the plug-in has ended; gives the count of ends at
// that moment.
bool postOpen(const Task& task, unsigned& endsAtPost) {
  std::lock_guard<std::mutex> lock(taskLock);
  if (closed) return false;
  endsAtPost = ends;
  taskQueue.push_back(task);
  return true;
}

// The next result, or a failure once the plug-in ended after endsAtPost.
TaskResult waitResultSince(unsigned endsAtPost) {
  std::unique_lock<std::mutex> lock(resultLock);
  resultPosted.wait(lock, [endsAtPost] { return !resultQueue.empty() || ends != endsAtPost; });
  if (resultQueue.empty()) return failure();
  TaskResult result = resultQueue.front();
  resultQueue.pop_front();
  return result;
}

// The code of a pose task's outcome.
std::int32_t codeOfPose(quillon::PoseOutcome outcome) {
  switch (outcome) {
    case quillon::PoseOutcome::done:
      return 0;
    case quillon::PoseOutcome::noSuchObject:
      return -4;
    case quillon::PoseOutcome::failed:
      break;
  }
  return -3;
}

// Prints the kind's first line, runs its action and sets the code by the
// kind's rule. Kinds 10 and 11 do nothing and succeed. Each line is one write:
// the servant prints its own lines on ORB threads meanwhile.
void perform(const Task& task, TaskResult& result) {
  using quillon::codeByHostRule;
  using quillon::codeByNegativeRule;
  using quillon::printLine;
  switch (task.kind) {
    case START:
      printLine(" - Task::Starting Simulation");
      if (task.resume && !aRunIsInProgress) {
        printLine(" -- Not resumed: the simulation is stopped, not paused (start begins a new run).");
        result.code = -2;
        break;
      }
      result.code = codeByHostRule(simStartSimulation());
      // Started or resumed: the run's message may come only after the next task.
      if (result.code == 0) aRunIsInProgress = true;
      break;
    case STOP:
      printLine(" - Task::Stopping Simulation");
      result.code = codeByHostRule(simStopSimulation());
      break;
    case LOADPROJECT: {
      printLine(" - Task::Loading Project: " + task.subject);
      // Reports are off while the plug-in works; the host keeps this one
      // failure's reason for the line after the result.
      std::string why;
      int ret = quillon::callKeepingHostError([&task] { return simLoadScene(task.subject.c_str()); }, why);
      printLine(" -- ret = " + std::to_string(ret));
      if (!why.empty()) printLine(" --- " + why);
      result.code = codeByNegativeRule(ret);
      break;
    }
    case PAUSE:
      printLine(" - Task::Pausing Simulation");
      result.code = codeByHostRule(simPauseSimulation());
      break;
    case KILLRTC:
      printLine(" - Task::KillRTC");
      result.code = codeByNegativeRule(rtcHolder().kill(task.subject));
      break;
    case KILLALLRTC:
      printLine(" - Task::KillAllRTC");
      result.code = codeByNegativeRule(rtcHolder().killall());
      break;
    case SYNCRTC:
      printLine(" - Task::SYNCRTC");
      result.code = codeByNegativeRule(syncRTC(task.subject));
      break;
    case UNSYNCRTC:
      printLine(" - Task::UNSYNCRTC");
      result.code = codeByNegativeRule(rtcHolder().unsync(task.subject));
      break;
    case GETSYNCRTC:
      printLine(" - Task::GETSYNCRTC");
      result.names = rtcHolder().synchronizingNames();
      for (const std::string& name : result.names) printLine(" - Task: " + name);
      break;
    case GETSIMTIME:
      printLine(" - Task::GETSIMTIME");
      result.value = simGetSimulationTime();
      break;
    case GETSIMSTEP:
      printLine(" - Task::GETSIMSTEP");
      result.value = simGetSimulationTimeStep();
      break;
    case GETOBJECTPOSE:
      printLine(" - Task::GETOBJECTPOSE: " + task.subject);
      result.code = codeOfPose(quillon::readObjectPose(task.subject, result.pose));
      break;
    case SETOBJECTPOSE:
      printLine(" - Task::SETOBJECTPOSE: " + task.subject);
      result.code = codeOfPose(quillon::writeObjectPose(task.subject, task.pose));
      break;
    default:
      // The spawn kinds, one per component kind.
      if (const quillon::ComponentKind* kind = quillon::componentKindOfTask(task.kind)) {
        printLine(kind->taskLine);
        result.code = codeByNegativeRule(spawnComponent(*kind, task.subject, task.argument));
      }
      break;
  }
}

}  // namespace

namespace quillon {

std::int32_t codeByHostRule(int hostResult) {
  if (hostResult > 0) return 0;
  return hostResult == 0 ? -2 : -3;
}

std::int32_t codeByNegativeRule(int result) { return result < 0 ? -3 : 0; }

bool isExecutableKind(std::int32_t kind) { return kind >= START && kind <= lastTaskKind; }

}  // namespace quillon

void postTask(const Task& task) {
  std::lock_guard<std::mutex> lock(taskLock);
  taskQueue.push_back(task);
}

Task takeTask() {
  std::lock_guard<std::mutex> lock(taskLock);
  closed = false;
  if (taskQueue.empty()) return Task();
  Task task = taskQueue.front();
  taskQueue.pop_front();
  return task;
}

void postResult(const TaskResult& result) {
  {
    std::lock_guard<std::mutex> lock(resultLock);
    resultQueue.push_back(result);
  }
  resultPosted.notify_all();
}

TaskResult waitResult() { return waitResultSince(ends); }

TaskResult requestTask(const Task& task) {
  if (!quillon::isExecutableKind(task.kind)) return failure();
  std::lock_guard<std::mutex> request(requestLock);
  unsigned endsAtPost = 0;
  if (!postOpen(task, endsAtPost)) return failure();
  return waitResultSince(endsAtPost);
}

void abandonRequests() {
  {
    std::lock_guard<std::mutex> lock(taskLock);
    closed = true;
    ++ends;
    // Never executed now: a later host message must not answer a request
    // that has already been failed.
    taskQueue.clear();
  }
  // Taking the result lock orders the change before any waiter's next look.
  { std::lock_guard<std::mutex> lock(resultLock); }
  resultPosted.notify_all();
}

void noteRunInProgress(bool inProgress) { aRunIsInProgress = inProgress; }

void executeNextTask() {
  if (quillon::managerStarting() && spawnIsNext()) return;
  Task task = takeTask();
  if (!quillon::isExecutableKind(task.kind)) return;
  using quillon::printLine;
  TaskResult result;
  // The poster waits for exactly one result without a time-out, so a failing
  // action still answers, as a failure.
  try {
    perform(task, result);
  } catch (const CORBA::Exception& e) {
    printLine(std::string(" --- Task failed: CORBA exception ") + e._name());
    result = failure();
  } catch (const std::exception& e) {
    printLine(std::string(" --- Task failed: ") + e.what());
    result = failure();
  } catch (...) {
    printLine(" --- Task failed: unknown exception");
    result = failure();
  }
  postResult(result);
}
