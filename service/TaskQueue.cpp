#include "service/TaskQueue.h"

#include <omniORB4/CORBA.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>

#include "plugin/HostApi.h"
#include "runtime/RTCHolder.h"
#include "runtime/Spawn.h"
#include "runtime/SyncRTC.h"

namespace {

std::mutex taskLock;
std::deque<Task> taskQueue;

std::mutex resultLock;
std::condition_variable resultPosted;
std::deque<TaskResult> resultQueue;

// Held by one request from its post to the take of its result.
std::mutex requestLock;

// Prints the kind's first line, runs its action and sets the code by the
// kind's rule. Kinds 10 and 11 do nothing and succeed.
void perform(const Task& task, TaskResult& result) {
  using quillon::codeByHostRule;
  using quillon::codeByNegativeRule;
  switch (task.kind) {
    case START:
      std::cout << " - Task::Starting Simulation" << std::endl;
      result.code = codeByHostRule(simStartSimulation());
      break;
    case STOP:
      std::cout << " - Task::Stopping Simulation" << std::endl;
      result.code = codeByHostRule(simStopSimulation());
      break;
    case SPAWNROBOT:
      std::cout << " - Task::SpawnRobot" << std::endl;
      result.code = codeByNegativeRule(spawnRobot(task.subject, task.argument));
      break;
    case SPAWNRANGE:
      std::cout << " - Task::Spawnrange" << std::endl;
      result.code = codeByNegativeRule(spawnRange(task.subject, task.argument));
      break;
    case SPAWNCAMERA:
      std::cout << " - Task::SpawnCamera" << std::endl;
      result.code = codeByNegativeRule(spawnCamera(task.subject, task.argument));
      break;
    case LOADPROJECT: {
      std::cout << " - Task::Loading Project: " << task.subject << std::endl;
      int ret = simLoadScene(task.subject.c_str());
      std::cout << " -- ret = " << ret << std::endl;
      result.code = codeByNegativeRule(ret);
      break;
    }
    case PAUSE:
      std::cout << " - Task::Pausing Simulation" << std::endl;
      result.code = codeByHostRule(simPauseSimulation());
      break;
    case KILLRTC:
      std::cout << " - Task::KillRTC" << std::endl;
      result.code = codeByNegativeRule(rtcHolder().kill(task.subject));
      break;
    case KILLALLRTC:
      std::cout << " - Task::KillAllRTC" << std::endl;
      result.code = codeByNegativeRule(rtcHolder().killall());
      break;
    case SYNCRTC:
      std::cout << " - Task::SYNCRTC" << std::endl;
      result.code = codeByNegativeRule(syncRTC(task.subject));
      break;
    case GETSYNCRTC:
      std::cout << " - Task::GETSYNCRTC" << std::endl;
      result.names = rtcHolder().synchronizingNames();
      for (const std::string& name : result.names) std::cout << " - Task: " << name << std::endl;
      break;
    case GETSIMTIME:
      std::cout << " - Task::GETSIMTIME" << std::endl;
      result.value = simGetSimulationTime();
      break;
    case GETSIMSTEP:
      std::cout << " - Task::GETSIMSTEP" << std::endl;
      result.value = simGetSimulationTimeStep();
      break;
    case SPAWNACCEL:
      std::cout << " - Task::Spawnaccel" << std::endl;
      result.code = codeByNegativeRule(spawnAccelerometer(task.subject, task.argument));
      break;
    case SPAWNGYRO:
      std::cout << " - Task::Spawngyro" << std::endl;
      result.code = codeByNegativeRule(spawnGyro(task.subject, task.argument));
      break;
    case SPAWNDEPTH:
      std::cout << " - Task::Spawndepth" << std::endl;
      result.code = codeByNegativeRule(spawnDepth(task.subject, task.argument));
      break;
    case SPAWNOBJECT:
      std::cout << " - Task::SpawnObject" << std::endl;
      result.code = codeByNegativeRule(spawnObject(task.subject, task.argument));
      break;
    default:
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

bool isExecutableKind(std::int32_t kind) { return kind >= START && kind <= SPAWNOBJECT; }

}  // namespace quillon

void postTask(const Task& task) {
  std::lock_guard<std::mutex> lock(taskLock);
  taskQueue.push_back(task);
}

Task takeTask() {
  std::lock_guard<std::mutex> lock(taskLock);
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

TaskResult waitResult() {
  std::unique_lock<std::mutex> lock(resultLock);
  resultPosted.wait(lock, [] { return !resultQueue.empty(); });
  TaskResult result = resultQueue.front();
  resultQueue.pop_front();
  return result;
}

TaskResult requestTask(const Task& task) {
  std::lock_guard<std::mutex> request(requestLock);
  postTask(task);
  return waitResult();
}

void executeNextTask() {
  Task task = takeTask();
  if (!quillon::isExecutableKind(task.kind)) return;
  TaskResult result;
  // The poster waits for exactly one result without a time-out, so a failing
  // action still answers, as a failure.
  try {
    perform(task, result);
  } catch (const CORBA::Exception& e) {
    std::cout << " --- Task failed: CORBA exception " << e._name() << std::endl;
    result = TaskResult();
    result.code = -3;
  } catch (const std::exception& e) {
    std::cout << " --- Task failed: " << e.what() << std::endl;
    result = TaskResult();
    result.code = -3;
  } catch (...) {
    std::cout << " --- Task failed: unknown exception" << std::endl;
    result = TaskResult();
    result.code = -3;
  }
  postResult(result);
}
